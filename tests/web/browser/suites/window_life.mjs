// The window's canvas goes when the show destroys its window, not when the page later learns that
// the module has ended: here the module's end reaches the page late, as from a module slow to exit.
import { strict as assert } from 'node:assert';
import { it } from 'node:test';
import { cardState, clickCard, onlyIn, openPage, sleep, waitForCard, waitInPage,
         waitUntilResting } from '../lib/harness.mjs';

const kLateExitMs = 2500;

// The module's factory, wrapped so that its exit reaches the page kLateExitMs late.
function delayTheExit(lateMs) {
    let factory;
    Object.defineProperty(window, 'QuorvaneltShow', {
        configurable: true,
        set: value => { factory = value; },
        get: () => factory && (options => factory({
            ...options,
            onExit: status => setTimeout(() => options.onExit(status), lateMs),
        })),
    });
}

export function describeWindowLife(env) {
    it('the window is taken off the page when the show destroys it, before the module has ended',
       { timeout: 60000, skip: onlyIn(env, 'chromium', "the page's own drawing, the same in every browser") },
       async () => {
        const page = await openPage(env.browser, env.url, { before: `(${delayTheExit})(${kLateExitMs})` });
        try {
            await waitForCard(page, 'Click to start');
            await clickCard(page);
            await waitUntilResting(page);
            const requestMs = await page.evaluate(() => Date.now());
            await page.keyboard.press('Escape');
            // The fall takes well under a second; the module's end arrives 2.5 s after the request.
            await waitInPage(page, () => document.getElementById('window') === null, 'the window to go', 2000);
            const goneMs = await page.evaluate(() => Date.now());
            assert.equal((await cardState(page)).shown, false, 'the page has not yet learnt of the end');
            assert.ok(goneMs - requestMs < kLateExitMs, `gone ${goneMs - requestMs} ms after Escape`);
            await sleep(500);
            assert.equal(await page.$('#window'), null, 'and it stays gone');
            await waitForCard(page, 'Play again');
            assert.deepEqual(page.problems, []);
        } finally {
            await page.done();
        }
    });
}
