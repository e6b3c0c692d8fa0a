// The site's generators, built by the web toolchain with the site's flags and run under node (V8,
// the engine of Chromium): the song on one thread and on four, and the picture, must be the
// desktop's files byte for byte, since the site makes them and carries no copy.
import { strict as assert } from 'node:assert';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, describe, it } from 'node:test';

const kRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
const kWebTools = process.env.QZ_WEB_NODE_DIR || join(kRoot, 'build/web/node');
// The files the web build's own host generators made, as the desktop builds make them.
const kDesktopFiles = process.env.QZ_RESOURCES_DIR || join(kRoot, 'build/web/resources/host');

const scratch = mkdtempSync(join(tmpdir(), 'qz-web-generators-'));
after(() => rmSync(scratch, { recursive: true, force: true }));

function run(program, args) {
    const done = spawnSync('node', [join(kWebTools, program), ...args], { encoding: 'utf8', timeout: 120000 });
    assert.equal(done.status, 0, `${program} ${args.join(' ')}: ${done.error || done.stderr}`);
}

function sameBytes(made, desktop) {
    const a = readFileSync(made);
    const b = readFileSync(join(kDesktopFiles, desktop));
    assert.equal(a.length, b.length, `${desktop}: ${a.length} bytes made, ${b.length} on the desktop`);
    const first = a.findIndex((byte, i) => byte !== b[i]);
    assert.equal(first, -1, `${desktop}: the first byte that differs is at ${first}`);
}

describe("the site's generators under node", () => {
    for (const threads of [1, 4]) {
        it(`make the desktop's song on ${threads} thread${threads === 1 ? '' : 's'}`, { timeout: 120000 }, () => {
            const file = join(scratch, `song-${threads}.raw`);
            run('qz-gen-song.js', ['--threads', String(threads), file]);
            sameBytes(file, 'song.raw');
        });
    }

    it("make the desktop's picture", () => {
        const file = join(scratch, 'background.bmp');
        run('qz-gen-picture.js', [file]);
        sameBytes(file, 'background.bmp');
    });
});
