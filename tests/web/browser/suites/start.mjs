// The start card, then the window's drop, rest and bob, and what it shows.
import { strict as assert } from 'node:assert';
import { join } from 'node:path';
import { it } from 'node:test';
import { captureWindow, writePpm } from '../lib/capture.mjs';
import { artifactDir, cardState, clickCard, judge, kScreen, openPage, resource, sleep, waitForCard,
         waitUntilResting, writeTrace } from '../lib/harness.mjs';

const kScreenText = `${kScreen.width}x${kScreen.height}`;

export function describeStart(env) {
    it('the start card waits for a click, then the window drops in, comes to rest and bobs',
         { timeout: 60000 }, async () => {
        const dir = artifactDir('start');
        const page = await openPage(env.browser, env.url);
        try {
            await waitForCard(page, 'Click to start');
            assert.equal((await cardState(page)).text, 'Quorvanelt Zedeve1');
            await sleep(1000);
            assert.equal(await page.$('#window'), null, 'no window before the click');
            assert.equal((await cardState(page)).shown, true, 'the card stays until clicked');

            await clickCard(page);
            assert.equal((await cardState(page)).shown, false, 'the card is gone');
            await waitUntilResting(page);
            const restingMs = await page.evaluate(() => Date.now());
            await sleep(2600);  // a whole bob takes 2.1 s
            const trace = await writeTrace(dir, page);
            console.log(judge('drop', 'web-drop', trace, kScreenText));
            // Resting to the end: the click that started the show did not also end it.
            console.log(judge('rest', 'web-rest', trace, kScreenText, restingMs + 100, restingMs + 2500));
            assert.deepEqual(page.problems, []);
        } finally {
            await page.done();
        }
    });

    it('the picture shows where the spiral is not, and the spiral moves', { timeout: 60000 }, async () => {
        const dir = artifactDir('picture');
        const page = await openPage(env.browser, env.url);
        try {
            await waitForCard(page, 'Click to start');
            await clickCard(page);
            await waitUntilResting(page);
            await sleep(1000);
            const first = await captureWindow(page);
            await sleep(400);
            const second = await captureWindow(page);
            assert.ok(first && second, 'the whole window in both screenshots');
            const picture = resource('background.bmp');
            const firstFile = writePpm(join(dir, 'first.ppm'), first);
            const secondFile = writePpm(join(dir, 'second.ppm'), second);
            console.log(judge('picture', 'web-picture', firstFile, picture));
            console.log(judge('spiral-moves', 'web-spiral', firstFile, secondFile, picture));
            assert.deepEqual(page.problems, []);
        } finally {
            await page.done();
        }
    });
}
