// Served without the isolation headers, the page says what it needs instead of starting.
import { strict as assert } from 'node:assert';
import { it } from 'node:test';
import { cardState, openPage, serveSite, sleep } from '../lib/harness.mjs';

export function describeIsolation(env) {
    it('served without the isolation headers, the page says which headers it needs', { timeout: 60000 }, async () => {
        const server = await serveSite({ isolated: false });
        const page = await openPage(env.browser, server.url);
        try {
            await sleep(1500);
            const card = await cardState(page);
            assert.equal(card.shown, true);
            assert.equal(card.button, null, 'nothing to start');
            assert.match(card.text, /Cross-Origin-Opener-Policy: same-origin/);
            assert.match(card.text, /Cross-Origin-Embedder-Policy: require-corp/);
            assert.equal(await page.$('#window'), null);
            assert.deepEqual(page.problems, []);
        } finally {
            await page.done();
            await server.stop();
        }
    });
}
