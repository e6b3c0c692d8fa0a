// The site's renderer, built by the web toolchain with the site's flags and run under node (V8,
// the engine of Chromium), against the desktop's: frame-step of both builds on the same states
// must give the same fields and frame, bit for bit. And the web build runs the vector versions,
// so that this holds of them and not only of the portable loops; its vector sines and cosines
// give its C library's bits (sine-cosine-check).
import { strict as assert } from 'node:assert';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, describe, it } from 'node:test';

const kRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
const kDesktopFrameStep = process.env.QZ_FRAME_STEP || join(kRoot, 'build/release/tools/frame-step');
const kWebTools = process.env.QZ_WEB_NODE_DIR || join(kRoot, 'build/web/node');

const kHistory = 16384;
const kFieldEntries = 416 * 656;
const kFrameEntries = 400 * 640;
const kFrameWidth = 640;

// Integers only, so that the states are the same bytes wherever they are made.
function noise(seed) {
    let state = seed >>> 0;
    return () => {
        state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
        return state;
    };
}

// A bass triangle, a square lead and hiss; or, loud, a square wave at both extremes.
function history(kind, seed) {
    const samples = new Int16Array(kHistory);
    const next = noise(seed);
    for (let n = 0; n < kHistory; ++n) {
        if (kind === 'extremes') {
            samples[n] = n % 300 < 150 ? 32767 : -32768;
        } else if (kind === 'music') {
            const bass = (n % 400 < 200 ? n % 200 : 200 - (n % 200)) * 90 - 9000;
            const lead = n % 147 < 73 ? 6000 : -6000;
            samples[n] = bass + (lead * ((n >> 11) % 3)) / 2 + ((next() >>> 20) - 2048);
        }
    }
    return samples;
}

function encode(c) {
    const bytes = Buffer.alloc(8 + 8 + 4 + 2 * kHistory + 4 * kFieldEntries + kFrameEntries);
    let at = bytes.writeDoubleLE(c.time, 0);
    at = bytes.writeDoubleLE(c.offset, at);
    at = bytes.writeUInt32LE(c.counter, at);
    for (const sample of history(c.history, 21)) at = bytes.writeInt16LE(sample, at);
    const fields = noise(22);
    for (let i = 0; i < kFieldEntries; ++i) at = bytes.writeUInt16LE(c.noisyFields ? fields() >>> 16 : 0, at);
    for (let i = 0; i < kFieldEntries; ++i) at = bytes.writeInt16LE(c.noisyFields ? (fields() >>> 16) - 32768 : 0, at);
    // Bright tiles beside nearly black ones, so that both of the composite's far rules show.
    for (let i = 0; i < kFrameEntries; ++i) {
        const x = i % kFrameWidth;
        const y = (i - x) / kFrameWidth;
        bytes[at++] = ((x / 40 | 0) + (y / 40 | 0)) % 2 !== 0 ? (x + 3 * y) % 128 : (x * y) % 9;
    }
    return bytes;
}

const kStates = [
    { name: 'the silent fly-in', time: 0, offset: 0, counter: 0, history: 'silence', noisyFields: false, repeat: 1 },
    { name: 'music arriving, the counter about to wrap', time: 700, offset: 0, counter: 0xFFFFF000, history: 'music',
      noisyFields: false, repeat: 1 },
    { name: 'music turning over fields of noise', time: 5000, offset: 0, counter: 123456789, history: 'music',
      noisyFields: true, repeat: 1 },
    { name: 'many frames of music', time: 2500, offset: 0, counter: 4242, history: 'music', noisyFields: false, repeat: 20 },
    { name: 'the loudest samples', time: 6000, offset: 0, counter: 77, history: 'extremes', noisyFields: false, repeat: 2 },
    { name: 'the exit receding', time: 9000, offset: -2100, counter: 99, history: 'music', noisyFields: true, repeat: 3 },
    { name: 'eleven days in', time: 1e9 + 0.25, offset: 0, counter: 31337, history: 'music', noisyFields: false, repeat: 2 },
];

// Where two OUTs first differ, named by field.
function firstDifference(a, b) {
    const fields = [['GlowField', 2, 656], ['DepthField', 2, 656], ['FrameBuffer', 4, 640]];
    let start = 0;
    for (const [name, size, width] of fields) {
        const entries = name === 'FrameBuffer' ? kFrameEntries : kFieldEntries;
        for (let i = 0; i < entries; ++i) {
            const at = start + i * size;
            if (a.compare(b, at, at + size, at, at + size) !== 0)
                return `${name} row ${Math.floor(i / width)} column ${i % width}`;
        }
        start += entries * size;
    }
    return a.length === b.length ? 'nowhere' : `the sizes (${a.length} and ${b.length} bytes)`;
}

function run(command, args) {
    const result = spawnSync(command[0], [...command.slice(1), ...args], { encoding: 'utf8' });
    if (result.error) throw new Error(`cannot run ${command.join(' ')}: ${result.error.message}`);
    assert.equal(result.status, 0, `${command.join(' ')} ${args.join(' ')}: ${result.stderr}`);
    return result.stdout;
}

describe("the site's renderer", () => {
    const dir = mkdtempSync(join(tmpdir(), 'qz-web-renderer-'));
    after(() => rmSync(dir, { recursive: true, force: true }));

    it('runs the vector versions of the field decay and the composite', () => {
        const said = run(['node', join(kWebTools, 'frame-race.js')], ['--versions']);
        assert.match(said, /FieldDecay its sse2 version, Composite its sse2 version/);
    });

    it("takes its sines and cosines two at a time, with the C library's bits", () => {
        assert.match(run(['node', join(kWebTools, 'sine-cosine-check.js')], []), /as the library gives them/);
    });

    for (const state of kStates) {
        it(`gives the desktop's fields and frame, bit for bit: ${state.name}`, () => {
            const input = join(dir, 'state.in');
            writeFileSync(input, encode(state));
            const repeat = ['--repeat', String(state.repeat)];
            run([kDesktopFrameStep], [input, join(dir, 'desktop.out'), ...repeat]);
            run(['node', join(kWebTools, 'frame-step.js')], [input, join(dir, 'web.out'), ...repeat]);
            const desktop = readFileSync(join(dir, 'desktop.out'));
            const web = readFileSync(join(dir, 'web.out'));
            assert.ok(desktop.equals(web), `the builds first differ at ${firstDifference(desktop, web)}`);
        });
    }
});
