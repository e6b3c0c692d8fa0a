// The card while the show gets ready: it offers the start at once, and its one bar shows the
// modules' bytes arriving, then the song being made; a click given before all is ready starts
// the show once it is; a host that compresses does not make the bar take the compressed length
// for the whole; and a first visit from a plain host on a slow link costs what the site promises.
// The links are slowed by our server, over all its connections together (the browser's own
// emulation does not reach the service worker's fetches).
import { strict as assert } from 'node:assert';
import { statSync } from 'node:fs';
import { join } from 'node:path';
import { it } from 'node:test';
import { artifactDir, cardState, clickCard, firstOnScreen, judge, kScreen, onlyIn, openPage, paths, resource, serveSite,
         sleep, waitForButton, waitForCard, waitInPage, waitUntilResting, writeTrace } from '../lib/harness.mjs';
import { tapped, writeRecording } from '../lib/sound.mjs';
import { captureWindow, writePpm } from '../lib/capture.mjs';

const kScreenText = `${kScreen.width}x${kScreen.height}`;
const kSlowLink = 200000;      // bytes a second: 1.6 Mbit/s
const kFirstVisitBytes = 400000;  // everything the host sends on a first visit, the reload included
const kFirstVisitMs = 5000;       // from the navigation to the show on the screen
const kTitle = 'Quorvanelt Zedeve1';

const kLoadingText = /^Loading… (\d+\.\d) of (\d+\.\d) MB$/;
const kLoadingTextWithoutWhole = /^Loading… \d+\.\d MB$/;
const kLoadingBegun = /^Loading…$/;  // before the modules' sizes are known
const kMakingText = /^Making the song… (\d+) %$/;

// The two modules' bytes, in MB as the card writes them.
function modulesMegabytes() {
    const bytes = ['quorvanelt-items.wasm', 'quorvanelt.wasm']
        .reduce((sum, file) => sum + statSync(join(paths.site, file)).size, 0);
    return (bytes / 1e6).toFixed(1);
}

// Notes every change of the card: its text, its bar (null when hidden; position -1 when it only
// says it is busy), whether it offers the button.
function watchTheCard() {
    window.qzCard = [];
    let last = '';
    const sample = () => {
        const progress = document.getElementById('card-progress');
        const button = document.getElementById('card-button');
        const card = document.getElementById('card');
        if (progress && button && card) {
            const seen = {
                ms: Date.now(),
                shown: !card.hidden,
                text: document.getElementById('card-text').textContent,
                bar: progress.hidden ? null : { value: progress.value, max: progress.max, position: progress.position },
                value: progress.value,  // as last set, shown or not
                button: !button.hidden,
            };
            const key = JSON.stringify({ ...seen, ms: 0 });
            if (key !== last) window.qzCard.push(seen);
            last = key;
        }
        requestAnimationFrame(sample);
    };
    requestAnimationFrame(sample);
}

const cardSeen = page => page.evaluate(() => window.qzCard);

// The share of a capture's pixels that show a black picture where the spiral is not: the
// composite's base level alone (visual/composite_rules.h), which no pixel of the picture gives.
function blackShare(shot) {
    const kBaseLevel = 34;
    const kCyanLift = 17;
    let black = 0;
    for (let at = 0; at < shot.rgb.length; at += 3)
        black += shot.rgb[at] === kBaseLevel && shot.rgb[at + 1] === kBaseLevel + kCyanLift &&
                 shot.rgb[at + 2] === kBaseLevel + kCyanLift;
    return black / (shot.rgb.length / 3);
}

export function describeLoading(env) {
    it('on a slow link the card offers the start at once, its bar showing the modules arriving, then the song made',
       { timeout: 60000 }, async () => {
        const server = await serveSite({ rate: kSlowLink });
        const page = await openPage(env.browser, server.url, { before: watchTheCard });
        try {
            await waitInPage(page, title => document.getElementById('card-text').textContent === title,
                             'the card to show the title', 30000, kTitle);
            await sleep(200);  // the watch samples once a frame
            const seen = await cardSeen(page);
            const ready = seen.findIndex(s => s.text === kTitle);
            const before = seen.slice(0, ready).filter(s => s.bar);
            assert.ok(before.length > 0 && before.every(s => s.button), 'the start offered all along');
            const loading = before.filter(s => kLoadingText.test(s.text));
            const making = before.filter(s => kMakingText.test(s.text));
            assert.ok(loading.length >= 5, `the modules' bytes seen arriving: ${loading.map(s => s.text)}`);
            assert.ok(making.length >= 3, `the song seen being made: ${making.map(s => s.text)}`);
            assert.ok(seen.indexOf(loading.at(-1)) < seen.indexOf(making[0]), 'the bytes first, then the song');
            const begun = before.filter(s => kLoadingBegun.test(s.text));
            assert.ok(begun.every(s => before.indexOf(s) < before.indexOf(loading[0])), 'sizes unknown only at first');
            const named = s => kLoadingBegun.test(s.text) || kLoadingText.test(s.text) || kMakingText.test(s.text);
            assert.ok(before.every(named),
                      `each phase named: ${[...new Set(before.map(s => s.text.replace(/[\d.]+/g, 'N')))]}`);
            assert.ok(loading.every(s => kLoadingText.exec(s.text)[2] === modulesMegabytes()), 'out of both modules');
            // One bar: the bytes fill its first half, the song its second.
            const measured = [...loading, ...making];
            assert.ok(measured.every(s => s.bar.max === 1), 'one bar, its whole 1');
            const values = measured.map(s => s.bar.value);
            assert.ok(values.every((v, i) => i === 0 || v >= values[i - 1]), `it only rises: ${values}`);
            assert.ok(loading.every(s => s.bar.value <= 0.5) && making.every(s => s.bar.value >= 0.5));
            for (const s of making) {
                const percent = Number(kMakingText.exec(s.text)[1]);
                assert.ok(Math.abs(s.bar.value - (0.5 + percent / 200)) < 0.01, `${s.text} at ${s.bar.value}`);
            }
            assert.ok(values[0] < 0.15, `it starts low: ${values[0]}`);
            assert.equal(seen[ready].value, 1, 'it reaches the whole');
            assert.ok(seen.slice(ready).every(s => !s.bar), 'no bar once the show is ready');
            assert.equal(seen[ready].button, true);
            // The bytes seen while they arrive, not all at once at their end.
            const modulesMs = (Number(modulesMegabytes()) * 1e6 / kSlowLink) * 1000;
            assert.ok(loading.at(-1).ms - loading[0].ms > 0.4 * modulesMs, 'rising while the bytes arrive');
            assert.deepEqual(page.problems, []);
        } finally {
            await page.done();
            await server.stop();
        }
    });

    it('a click given before the song is made starts the show the moment it is, with no second click',
       { timeout: 60000 }, async () => {
        const dir = artifactDir('early-click');
        const server = await serveSite({ rate: kSlowLink });
        const page = await openPage(env.browser, server.url, { tap: true, before: watchTheCard });
        try {
            await waitForButton(page, 'Click to start');
            await clickCard(page);
            const atClick = await cardState(page);
            assert.ok(/^Loading…/.test(atClick.text) || kMakingText.test(atClick.text),
                      `clicked before the show was ready: '${atClick.text}'`);
            assert.equal(atClick.button, null, 'nothing more to click');
            assert.equal(atClick.shown, true, 'the card shows the progress on');
            await waitUntilResting(page);
            await sleep(2500);
            const seen = await cardSeen(page);
            assert.ok(seen.some(s => kMakingText.test(s.text) && !s.button), 'the song was made after the click');
            assert.ok(seen.every(s => s.text !== kTitle), 'the card never offered the start again');
            console.log(judge('drop', 'web-early-click-drop', await writeTrace(dir, page), kScreenText));
            const file = writeRecording(dir, await tapped(page));
            console.log(judge('song', 'web-early-click-song', file, resource('song.raw'), 2.0));
            assert.deepEqual(page.problems, []);
        } finally {
            await page.done();
            await server.stop();
        }
    });

    it('from a host that compresses, the bar does not take the compressed length for the whole',
       { timeout: 60000 }, async () => {
        const server = await serveSite({ gzip: true, rate: kSlowLink });
        const page = await openPage(env.browser, server.url, { before: watchTheCard });
        try {
            await waitInPage(page, title => document.getElementById('card-text').textContent === title,
                             'the card to show the title', 30000, kTitle);
            await sleep(200);
            const wasmSent = server.sent.filter(s => s.path.endsWith('.wasm')).reduce((sum, s) => sum + s.bytes, 0);
            assert.ok(wasmSent > 0 && wasmSent < 0.8 * Number(modulesMegabytes()) * 1e6,
                      `the modules were sent compressed (${wasmSent} bytes)`);
            const seen = await cardSeen(page);
            const loading = seen.filter(s => s.bar && s.text.startsWith('Loading') && !kLoadingBegun.test(s.text));
            assert.ok(loading.length >= 3, 'the bytes seen arriving');
            assert.ok(loading.every(s => kLoadingTextWithoutWhole.test(s.text)),
                      `no whole named for them: ${[...new Set(loading.map(s => s.text))]}`);
            assert.ok(loading.every(s => s.bar.position === -1), 'a bar that only says it is busy');
            assert.ok(seen.some(s => s.bar && kMakingText.test(s.text) && s.bar.position >= 0.5), 'then the song made');
            assert.deepEqual(page.problems, []);
        } finally {
            await page.done();
            await server.stop();
        }
    });

    it(`a first visit from a plain host at 1.6 Mbit/s: at most ${kFirstVisitBytes} bytes, the reload included, and ` +
       `the show on the screen within ${kFirstVisitMs / 1000} s`, { timeout: 60000 }, async () => {
        const dir = artifactDir('first-visit');
        const server = await serveSite({ isolated: false, rate: kSlowLink });
        const navigated = Date.now();  // a little before: openPage first makes the browser context
        const page = await openPage(env.browser, server.url, { tap: true });
        try {
            await waitForButton(page, 'Click to start');
            const offered = Date.now();
            await clickCard(page);
            await waitUntilResting(page);
            const shown = await firstOnScreen(page);
            await sleep(2500);
            const bytes = server.sent.reduce((sum, s) => sum + s.bytes, 0);
            console.log(`first visit at 1.6 Mbit/s: ${bytes} bytes in ${server.sent.length} responses; start offered ` +
                        `after ${offered - navigated} ms, the show on the screen after ${shown - navigated} ms`);
            assert.equal(page.loads, 2, 'the service worker\'s one reload');
            assert.ok(bytes <= kFirstVisitBytes, `${bytes} bytes sent: ${JSON.stringify(server.sent)}`);
            assert.ok(shown - navigated <= kFirstVisitMs, `on the screen after ${shown - navigated} ms`);
            const file = writeRecording(dir, await tapped(page));
            console.log(judge('song', 'web-first-visit-song', file, resource('song.raw'), 2.0));
            assert.deepEqual(page.problems, []);
        } finally {
            await page.done();
            await server.stop();
        }
    });

    it('an item damaged on its way is handled as a damaged executable\'s: a silent song, a black picture',
       { timeout: 60000, skip: onlyIn(env, 'chromium', 'the show\'s own loaders, the same in every browser') },
       async () => {
        for (const item of ['song', 'picture']) {
            const dir = artifactDir(`damaged-${item}`);
            const page = await openPage(env.browser, env.url,
                                        { tap: true, before: `window.QZ_TEST_DAMAGE = '${item}';` });
            try {
                await waitForCard(page, 'Click to start');
                await clickCard(page);
                await waitUntilResting(page);
                await sleep(2000);
                const shot = await captureWindow(page);
                assert.ok(shot, 'the whole window in the screenshot');
                const shotFile = writePpm(join(dir, 'shot.ppm'), shot);
                const recording = writeRecording(dir, await tapped(page));
                if (item === 'song') {
                    console.log(judge('silence', 'web-damaged-song', recording));
                    console.log(judge('picture', 'web-damaged-song-picture', shotFile, resource('background.bmp')));
                    assert.ok(blackShare(shot) < 0.01, 'the picture, not black');
                } else {
                    console.log(judge('song', 'web-damaged-picture-song', recording, resource('song.raw'), 1.5));
                    assert.throws(() => judge('picture', 'web-damaged-picture', shotFile, resource('background.bmp')),
                                  /FAIL/, 'not the picture');
                    // Where the spiral is not, black: the composite's (0, 17, 17), which the picture never gives.
                    const share = blackShare(shot);
                    assert.ok(share > 0.3, `${(100 * share).toFixed(1)} % of the window black`);
                }
                assert.deepEqual(page.problems, []);
            } finally {
                await page.done();
            }
        }
    });
}
