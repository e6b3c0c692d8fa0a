// Space, Escape and a click each end the show: the window falls off the bottom and is taken
// away, then the page offers to play again; and playing again plays the whole show anew.
import { strict as assert } from 'node:assert';
import { it } from 'node:test';
import { artifactDir, cardState, clickCard, judge, kScreen, openPage, resource, sleep, waitForCard,
         waitUntilResting, windowX, restY, writeTrace } from '../lib/harness.mjs';
import { tapped, writeRecording } from '../lib/sound.mjs';

const kScreenText = `${kScreen.width}x${kScreen.height}`;

const kExits = [
    { name: 'space', request: page => page.keyboard.press(' ') },  // by its character: Firefox's driver knows no 'Space'
    { name: 'escape', request: page => page.keyboard.press('Escape') },
    { name: 'click', request: page => page.mouse.click(windowX() + 320, restY() + 200) },
];

export function describeExits(env) {
    for (const exit of kExits) {
        it(`${exit.name} ends the show: the window falls, is taken away, and the page offers to play again`,
             { timeout: 60000 }, async () => {
            const dir = artifactDir(`exit-${exit.name}`);
            const page = await openPage(env.browser, env.url);
            try {
                await waitForCard(page, 'Click to start');
                await clickCard(page);
                await waitUntilResting(page);
                await sleep(500);
                await exit.request(page);
                await waitForCard(page, 'Play again');
                const requestMs = await page.evaluate(() => window.qzWatch.requests.at(-1).ms);
                const trace = await writeTrace(dir, page);
                // By the show's law from the request, as the desktop's fall is judged.
                console.log(judge('fall', `web-fall-${exit.name}`, trace, kScreenText, requestMs, kScreen.height));
                assert.equal(await page.$('#window'), null, 'no window left on the page');
                assert.equal((await cardState(page)).text, '', 'a quiet card: only its button');
                assert.deepEqual(page.problems, []);
            } finally {
                await page.done();
            }
        });
    }

    it('playing again plays the show anew: the drop, the rest and the song from its start',
         { timeout: 60000 }, async () => {
        const dir = artifactDir('again');
        const page = await openPage(env.browser, env.url, { tap: true });
        try {
            await waitForCard(page, 'Click to start');
            await clickCard(page);
            await waitUntilResting(page);
            await page.keyboard.press('Escape');
            await waitForCard(page, 'Play again');
            await page.evaluate(() => { window.qzWatch.lines = []; });
            await clickCard(page);
            await waitUntilResting(page);
            const restingMs = await page.evaluate(() => Date.now());
            await sleep(2600);
            const trace = await writeTrace(dir, page);
            console.log(judge('drop', 'web-again-drop', trace, kScreenText));
            console.log(judge('rest', 'web-again-rest', trace, kScreenText, restingMs + 100, restingMs + 2500));
            const file = writeRecording(dir, await tapped(page));
            console.log(judge('song', 'web-again-song', file, resource('song.raw'), 2.0));
            assert.deepEqual(page.problems, []);
        } finally {
            await page.done();
        }
    });
}
