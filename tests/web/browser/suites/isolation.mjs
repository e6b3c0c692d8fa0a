// The isolation the show's threads need: from a host that sends no isolation headers, the page
// isolates itself through its own service worker and one reload, and the show plays; from one
// that sends them nothing of that happens; where the page cannot isolate itself, or the browser
// lacks what the show is built with, the card says what it needs.
import { strict as assert } from 'node:assert';
import { it } from 'node:test';
import { artifactDir, cardState, clickCard, judge, kScreen, onlyIn, openPage, resource, serveSite, sleep,
         waitForCard, waitInPage, waitUntilResting, writeTrace } from '../lib/harness.mjs';
import { tapped, writeRecording } from '../lib/sound.mjs';

const kScreenText = `${kScreen.width}x${kScreen.height}`;

async function isolationSeen(page) {
    const seen = await page.evaluate(async () => ({
        isolated: window.crossOriginIsolated,
        controlled: !!(navigator.serviceWorker && navigator.serviceWorker.controller),
        workers: navigator.serviceWorker ? (await navigator.serviceWorker.getRegistrations()).length : 0,
    }));
    return { ...seen, loads: page.loads };
}

const kNeedsIsolation = [/Cross-Origin-Opener-Policy: same-origin/, /Cross-Origin-Embedder-Policy: require-corp/,
                         /service worker/];

const kCannotRun = [
    {
        name: 'no service workers (a page from a file, some private windows)',
        headers: false,
        before: () => { delete Navigator.prototype.serviceWorker; },
        says: kNeedsIsolation,
        loads: 1,
    },
    {
        name: 'the service worker refused',
        headers: false,
        before: () => {
            if (!navigator.serviceWorker) return;
            navigator.serviceWorker.register = () => Promise.reject(new DOMException('refused', 'SecurityError'));
        },
        says: kNeedsIsolation,
        loads: 1,
    },
    {
        // Without the mark of the reload made, a page that stays unisolated would reload forever.
        name: 'no storage to remember the reload by',
        headers: false,
        before: () => {
            Storage.prototype.setItem = () => { throw new DOMException('no room', 'QuotaExceededError'); };
        },
        says: kNeedsIsolation,
        loads: 1,
    },
    {
        name: 'a page the worker cannot isolate',
        headers: false,
        before: () => { Object.defineProperty(window, 'crossOriginIsolated', { get: () => false }); },
        says: kNeedsIsolation,
        loads: 2,  // the one reload, then no more
    },
    {
        name: 'no WebAssembly SIMD',
        headers: true,
        before: () => { WebAssembly.validate = () => false; },
        says: [/WebAssembly SIMD/],
        loads: 1,
    },
];

export function describeIsolation(env) {
    it('served without the isolation headers, the page isolates itself with one reload, and the show plays',
         { timeout: 60000 }, async () => {
        const dir = artifactDir('self-isolated');
        const server = await serveSite({ isolated: false });
        const page = await openPage(env.browser, server.url, { tap: true });
        try {
            await waitForCard(page, 'Click to start');
            assert.deepEqual(await isolationSeen(page), { isolated: true, controlled: true, workers: 1, loads: 2 });
            // The browser's own reload (which in Chromium's driver passes the worker by) ends isolated too.
            await page.reload();
            await waitForCard(page, 'Click to start');
            assert.equal((await isolationSeen(page)).isolated, true, 'isolated after a reload');
            await clickCard(page);
            await waitUntilResting(page);
            await sleep(2500);
            console.log(judge('drop', 'web-self-isolated-drop', await writeTrace(dir, page), kScreenText));
            const file = writeRecording(dir, await tapped(page));
            console.log(judge('song', 'web-self-isolated-song', file, resource('song.raw'), 2.0));
            assert.deepEqual(page.problems, []);
        } finally {
            await page.done();
            await server.stop();
        }
    });

    it('served with the isolation headers, the page registers no worker and makes no reload', { timeout: 60000 },
       async () => {
        const page = await openPage(env.browser, env.url, {});
        try {
            await waitForCard(page, 'Click to start');
            assert.deepEqual(await isolationSeen(page), { isolated: true, controlled: false, workers: 0, loads: 1 });
            assert.deepEqual(page.problems, []);
        } finally {
            await page.done();
        }
    });

    for (const c of kCannotRun) {
        it(`with ${c.name}, the page says what it needs instead of starting`,
           { timeout: 60000, skip: onlyIn(env, 'chromium', 'the page\'s own logic, the same in every browser') },
           async () => {
            const server = c.headers ? null : await serveSite({ isolated: false });
            const page = await openPage(env.browser, server ? server.url : env.url,
                                        { before: c.before });
            try {
                await waitInPage(page, () => document.getElementById('card-text').textContent.length > 40,
                                 'the card to say something');
                await sleep(1000);  // time for a reload, were one coming
                const card = await cardState(page);
                assert.equal(card.shown, true);
                assert.equal(card.button, null, 'nothing to start');
                for (const says of c.says) assert.match(card.text, says);
                assert.equal(page.loads, c.loads, 'documents loaded');
                assert.equal(await page.$('#window'), null);
            } finally {
                await page.done();
                if (server) await server.stop();
            }
        });
    }
}
