// The card and what the page does around the show: the poster (the recorder's frame of the show)
// while the module loads, the page's description for link previews, the line naming the
// controls, full screen from the card's button and from F (a key the show never sees), and the
// audio session made a player's before the sound starts.
import { strict as assert } from 'node:assert';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { it } from 'node:test';
import { PNG } from 'pngjs';
import { cardState, clickCard, onlyIn, openPage, paths, sleep, waitForCard, waitInPage,
         waitUntilResting } from '../lib/harness.mjs';

const kPosterSeconds = 3;
const kPosterFrame = kPosterSeconds * 60 - 1;  // the last of the recorder's first 3 s
const kEarlierFrame = kPosterFrame - 30;       // half a second before: the spiral has moved

// The recorder's frames of the show's first seconds, decoded.
function recordedFrames(numbers) {
    const dir = mkdtempSync(join(tmpdir(), 'qz-poster-'));
    try {
        const frames = join(dir, 'frames');
        const run = spawnSync(paths.recorder, ['--seconds', String(kPosterSeconds), '--frames', frames],
                              { encoding: 'utf8' });
        if (run.status !== 0) throw new Error(`${paths.recorder}: ${run.error ? run.error.message : run.stderr}`);
        const names = readdirSync(frames).sort();
        return numbers.map(n => PNG.sync.read(readFileSync(join(frames, names[n]))));
    } finally {
        rmSync(dir, { recursive: true, force: true });
    }
}

// The mean difference of the colour channels of two RGBA pictures of one size, 0 to 255.
function meanDifference(a, b) {
    let sum = 0;
    let count = 0;
    for (let i = 0; i < a.length; i += 4) {
        for (let c = 0; c < 3; ++c) sum += Math.abs(a[i + c] - b[i + c]);
        count += 3;
    }
    return sum / count;
}

// The module held back until `release` is called, so that the card stays as it is while it loads.
function holdTheModule() {
    let release;
    const released = new Promise(resolve => { release = resolve; });
    const emulate = async page => {
        await page.setRequestInterception(true);
        page.on('request', request => {
            if (new URL(request.url()).pathname.endsWith('/quorvanelt.wasm')) released.then(() => request.continue());
            else request.continue();
        });
    };
    return { emulate, release };
}

// Every key the page passes to the show, by its code, in window.qzKeysPassed.
function watchKeysPassed() {
    window.qzKeysPassed = [];
    let factory;
    Object.defineProperty(window, 'QuorvaneltShow', {
        configurable: true,
        set: value => { factory = value; },
        get: () => factory && (options => factory(options).then(module => {
            const call = module.ccall;
            module.ccall = (name, ...rest) => {
                if (name === 'qz_web_key_down') window.qzKeysPassed.push(rest[2][1]);
                return call(name, ...rest);
            };
            return module;
        })),
    });
}

// A browser's audio session: one that takes a type, or refuses it; and the audio contexts made,
// so that the order is seen.
function fakeAudioSession(refuses) {
    const seen = { type: 'auto', contexts: 0, contextsWhenSet: null };
    window.qzAudioSession = seen;
    const Context = window.AudioContext;
    window.AudioContext = class extends Context {
        constructor(...args) {
            super(...args);
            seen.contexts += 1;
        }
    };
    const session = {
        get type() { return seen.type; },
        set type(value) {
            if (refuses) throw new DOMException('not now', 'InvalidStateError');
            seen.type = value;
            seen.contextsWhenSet = seen.contexts;
        },
    };
    Object.defineProperty(Navigator.prototype, 'audioSession', { configurable: true, get: () => session });
}

const kAudioSessions = [
    { name: 'takes a type', refuses: false, seen: { type: 'playback', contexts: 1, contextsWhenSet: 0 } },
    { name: 'refuses one', refuses: true, seen: { type: 'auto', contexts: 1, contextsWhenSet: null } },
];

// Until the page is in full screen or out of it, and its button says so.
async function waitForFullScreen(page, full) {
    const label = full ? 'Leave full screen' : 'Full screen';
    await waitInPage(page, ([wanted, text]) => (document.fullscreenElement === document.documentElement) === wanted &&
                                               document.getElementById('card-full-screen').textContent === text,
                     full ? 'full screen' : 'full screen left', 15000, [full, label]);
}

export function describeCard(env) {
    it("while the module loads the card shows the recorder's frame of the show, which link previews name too",
       { timeout: 60000, skip: onlyIn(env, 'chromium', "the page's own markup; Chromium's request interception") },
       async () => {
        const module = holdTheModule();
        const page = await openPage(env.browser, env.url, { emulate: module.emulate });
        try {
            await waitInPage(page, () => {
                const poster = document.getElementById('card-poster');
                return !poster.hidden && poster.complete && poster.offsetWidth > 0;
            }, 'the poster on the card');
            assert.ok(await page.evaluate(() => !document.getElementById('card-progress').hidden), 'still loading');
            const seen = await page.evaluate(() => {
                const poster = document.getElementById('card-poster');
                const canvas = document.createElement('canvas');
                canvas.width = poster.naturalWidth;
                canvas.height = poster.naturalHeight;
                const context = canvas.getContext('2d');
                context.drawImage(poster, 0, 0);
                const bytes = context.getImageData(0, 0, canvas.width, canvas.height).data;
                let text = '';
                for (let i = 0; i < bytes.length; i += 0x8000)
                    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
                const meta = key => document.querySelector(`meta[name="${key}"], meta[property="${key}"]`)?.content;
                return {
                    src: poster.src, width: poster.naturalWidth, height: poster.naturalHeight, pixels: btoa(text),
                    description: meta('description'), title: meta('og:title'), ogDescription: meta('og:description'),
                    image: new URL(meta('og:image'), location.href).href,
                    imageSize: [Number(meta('og:image:width')), Number(meta('og:image:height'))],
                    imageType: meta('og:image:type'),
                };
            });
            assert.deepEqual([seen.width, seen.height], [640, 400], "the window's size");
            const [poster, earlier] = recordedFrames([kPosterFrame, kEarlierFrame]);
            const shown = Buffer.from(seen.pixels, 'base64');
            const toPoster = meanDifference(shown, poster.data);
            const toEarlier = meanDifference(shown, earlier.data);
            console.log(`poster: ${toPoster.toFixed(2)} from the frame at ${kPosterSeconds} s, ` +
                        `${toEarlier.toFixed(2)} from the one 0.5 s before`);
            assert.ok(toPoster < 3, `the recorder's frame, give or take the JPEG's losses: ${toPoster}`);
            assert.ok(toEarlier > 2 * toPoster, `and not another frame: ${toEarlier}`);

            assert.match(seen.description, /spiral/);
            assert.equal(seen.ogDescription, seen.description);
            assert.equal(seen.title, 'Quorvanelt Zedeve1');
            assert.equal(seen.image, seen.src, "the preview's picture is the poster");
            assert.deepEqual(seen.imageSize, [seen.width, seen.height]);
            const served = await page.evaluate(async url => (await fetch(url)).headers.get('Content-Type'), seen.image);
            assert.equal(served, seen.imageType);
            assert.equal(seen.imageType, 'image/jpeg');

            module.release();
            await waitForCard(page, 'Click to start');
            assert.equal(await page.$eval('#card-poster', poster => poster.hidden), false, 'kept with the start');
            assert.deepEqual(page.problems, []);
        } finally {
            await page.done();
        }
    });

    it("the card names the controls; its button and F put the page in full screen and back, F never reaching the show",
       { timeout: 60000 }, async () => {
        const page = await openPage(env.browser, env.url, { before: watchKeysPassed });
        try {
            await waitForCard(page, 'Click to start');
            const controls = await page.$eval('#card-controls', line => (line.hidden ? '' : line.textContent));
            for (const named of [/click/i, /tap/i, /Space/, /Escape/, /F: full screen/]) assert.match(controls, named);

            await waitForFullScreen(page, false);
            await page.click('#card-full-screen');
            await waitForFullScreen(page, true);
            await sleep(500);
            assert.equal((await cardState(page)).shown, true, 'the button does not start the show');
            assert.equal(await page.$('#window'), null);
            await page.click('#card-full-screen');
            await waitForFullScreen(page, false);

            await clickCard(page);
            await waitUntilResting(page);
            const screen = () => page.evaluate(() => {
                const canvas = document.getElementById('window');
                const r = canvas.getBoundingClientRect();
                return {
                    screen: [document.getElementById('screen').offsetWidth, document.getElementById('screen').offsetHeight],
                    window: [canvas.width, canvas.height, canvas.offsetLeft, canvas.offsetTop],
                    centreOff: Math.abs(r.left + r.width / 2 - innerWidth / 2),
                    inside: r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight,
                };
            });
            const before = await screen();
            await page.keyboard.press('f');
            await waitForFullScreen(page, true);
            await sleep(500);
            const full = await screen();
            assert.deepEqual(full.screen, before.screen, "the program's screen keeps its size");
            assert.deepEqual(full.window.slice(0, 2), [640, 400], 'the canvas keeps its size');
            assert.ok(full.inside && full.centreOff <= 1, `the window whole and centred: ${JSON.stringify(full)}`);
            await page.keyboard.press('f');
            await waitForFullScreen(page, false);
            await page.keyboard.press(' ');  // by its character: Firefox's driver knows no 'Space'
            await waitForCard(page, 'Play again');
            const passed = await page.evaluate(() => window.qzKeysPassed);
            assert.deepEqual(passed, ['Space'], 'the show saw Space, and no F');
            assert.deepEqual(page.problems, []);
        } finally {
            await page.done();
        }
    });

    for (const c of kAudioSessions) {
        it(`with an audio session that ${c.name}, the page asks for playback before its audio context, and plays`,
           { timeout: 60000, skip: onlyIn(env, 'chromium', "the page's own logic, the same in every browser") },
           async () => {
            const page = await openPage(env.browser, env.url, { before: `(${fakeAudioSession})(${c.refuses})` });
            try {
                await waitForCard(page, 'Click to start');
                await clickCard(page);
                await waitUntilResting(page);
                assert.deepEqual(await page.evaluate(() => window.qzAudioSession), c.seen);
                assert.equal(await page.$eval('#message-box', box => box.open), false, 'the sound device opened');
                assert.deepEqual(page.problems, []);
            } finally {
                await page.done();
            }
        });
    }
}
