// Without sound: a browser that refuses to play before a gesture plays nothing before the click;
// one without Web Audio, or whose context will not start, gets the message box, then the silent
// show.
import { strict as assert } from 'node:assert';
import { join } from 'node:path';
import { it } from 'node:test';
import { captureWindow, writePpm } from '../lib/capture.mjs';
import { artifactDir, clickCard, judge, kScreen, onlyIn, openPage, resource, sleep, waitForCard, waitInPage,
         waitUntilResting, writeTrace } from '../lib/harness.mjs';
import { songStart, tapped } from '../lib/sound.mjs';

const kScreenText = `${kScreen.width}x${kScreen.height}`;

// Notes every audio context the page makes and whether it ever ran; and, as soon as the page has
// loaded (before the test has touched it: puppeteer's evaluations count as gestures), tries a
// context of its own to see whether the browser would play without one.
function countContexts() {
    const Real = window.AudioContext;
    window.qzContexts = [];
    addEventListener('load', () => {
        const probe = new Real();
        setTimeout(() => {
            window.qzProbe = probe.state;
            probe.close();
        }, 300);
    });
    window.AudioContext = class extends Real {
        constructor(...args) {
            super(...args);
            const note = { state: this.state, ran: this.state === 'running' };
            window.qzContexts.push(note);
            this.addEventListener('statechange', () => {
                note.state = this.state;
                note.ran = note.ran || this.state === 'running';
            });
        }
    };
}

const kSoundless = [
    {
        name: 'no Web Audio',
        before: () => {
            delete window.AudioContext;
            delete window.webkitAudioContext;
        },
    },
    {
        name: 'a context that will not start',
        chromiumOnly: 'a stand-in context: the page\'s own patience, the same in every browser',
        before: () => {
            const Real = window.AudioContext;
            window.AudioContext = class extends Real {
                get state() { return 'suspended'; }
                resume() { return new Promise(() => {}); }
            };
        },
    },
];

export function describeWithoutSound(env) {
    it('with autoplay refused, nothing plays before the click; the click starts the song',
         { timeout: 60000, skip: onlyIn(env, 'chromium', 'Firefox is let play without a gesture here') }, async () => {
        const page = await openPage(env.browser, env.url, { tap: true, before: countContexts });
        try {
            await waitInPage(page, () => window.qzProbe !== undefined, 'the probe of the autoplay policy');
            assert.equal(await page.evaluate(() => window.qzProbe), 'suspended',
                         'this browser refuses to play without a gesture');
            await waitForCard(page, 'Click to start');
            await sleep(1500);
            assert.deepEqual(await page.evaluate(() => window.qzContexts), [], 'no context before the click');

            await clickCard(page);
            await sleep(2500);
            const contexts = await page.evaluate(() => window.qzContexts);
            assert.equal(contexts.length, 1);
            assert.equal(contexts[0].ran, true, 'the click let the context run');
            assert.ok(songStart((await tapped(page)).samples) >= 0, 'the song plays');
            assert.deepEqual(page.problems, []);
        } finally {
            await page.done();
        }
    });

    for (const soundless of kSoundless) {
        it(`with ${soundless.name}: the message box, then the silent show`,
           { timeout: 60000, skip: soundless.chromiumOnly ? onlyIn(env, 'chromium', soundless.chromiumOnly) : false },
           async () => {
            const dir = artifactDir(`soundless-${soundless.name.replace(/ /g, '-')}`);
            const page = await openPage(env.browser, env.url, { before: soundless.before });
            try {
                await waitForCard(page, 'Click to start');
                await clickCard(page);
                await waitInPage(page, () => document.getElementById('message-box').open, 'the message box');
                const box = await page.evaluate(() => ({
                    caption: document.getElementById('message-caption').textContent,
                    text: document.getElementById('message-text').textContent,
                    button: document.getElementById('message-ok').textContent,
                    windowShown: !!document.getElementById('window') &&
                                 document.getElementById('window').style.visibility === 'visible',
                }));
                assert.deepEqual(box, { caption: 'ERROR', text: "ERROR: Can't open the SoundServer.", button: 'OK',
                                        windowShown: false });
                await sleep(500);
                assert.equal(await page.evaluate(() => document.getElementById('message-box').open), true,
                             'the box waits for its OK');

                const okMs = await page.evaluate(() => Date.now());
                await page.click('#message-ok');
                await waitUntilResting(page);
                await sleep(1000);
                const fromMs = await page.evaluate(() => Date.now());
                const shot = await captureWindow(page);
                const toMs = await page.evaluate(() => Date.now());
                assert.ok(shot, 'the whole window in the screenshot');
                const trace = await writeTrace(dir, page);
                console.log(judge('drop', 'web-silent-drop', trace, kScreenText));
                // The frame loop began just after the OK: the frame shown is from within these times.
                console.log(judge('silent-spiral', 'web-silent-spiral', writePpm(join(dir, 'shot.ppm'), shot),
                                  resource('background.bmp'), fromMs - okMs - 1000, toMs - okMs));
                assert.equal(await page.evaluate(() => document.getElementById('message-box').open), false);
                assert.deepEqual(page.problems, []);
            } finally {
                await page.done();
            }
        });
    }
}
