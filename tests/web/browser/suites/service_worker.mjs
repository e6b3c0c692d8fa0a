// The site's service worker minds its own files: with the site at a host's root, a page beside it
// keeps what it shows, a request to another origin goes to it untouched, a header the host sends
// is kept, and when the site is taken off the host the worker unregisters itself.
import { strict as assert } from 'node:assert';
import { it } from 'node:test';
import { cardState, openPage, serveSite, sleep, waitForCard, waitInPage } from '../lib/harness.mjs';
import { layHost, pictureShows, serveOtherOrigin, workerRegistrations } from '../lib/hosts.mjs';

const kNeedsIsolation = /Cross-Origin-Opener-Policy: same-origin/;

// A host that sends one of the two headers: the worker adds the other and keeps that one, which
// the page's isolation and a picture from another origin without a CORP header then tell.
const kOneHeader = [
    // Credentialless lets such a picture show; require-corp, the worker's own, would not.
    { header: 'Cross-Origin-Embedder-Policy: credentialless', isolated: true, pictureShows: true },
    { header: 'Cross-Origin-Opener-Policy: same-origin', isolated: true, pictureShows: false },
    // The host's choice stands, though it leaves the page unable to isolate itself.
    { header: 'Cross-Origin-Opener-Policy: same-origin-allow-popups', isolated: false },
];

// Where a visitor goes once the site is off the host: a page beside it, or the site's own address.
const kAfterTheSite = [
    { name: 'a page beside it', path: 'other/page.html' },
    { name: "the site's own address", path: '' },
];

function otherPicture(url) {
    return `(() => {
        const picture = document.createElement('img');
        picture.id = 'picture';
        picture.src = ${JSON.stringify(url)};
        document.body.appendChild(picture);
    })()`;
}

// The site at a host's root beside another page, the picture of that page from another origin.
async function withHost(body) {
    const other = await serveOtherOrigin();
    const host = layHost(`${other.url}picture.png`);
    const server = await serveSite({ isolated: false, folder: host.root });
    try {
        await body({ host, server, other });
    } finally {
        await server.stop();
        await other.stop();
        host.remove();
    }
}

export function describeServiceWorker(env) {
    it("with the site at a host's root, a page beside it keeps its picture from another origin after a visit to the show",
       { timeout: 60000 }, async () => {
        await withHost(async ({ host, server }) => {
            const page = await openPage(env.browser, `${server.url}${host.otherPage}`);
            try {
                assert.equal(await pictureShows(page), true, 'the picture shows before the show was visited');
                await page.goto(server.url, { waitUntil: 'load' });
                await waitForCard(page, 'Click to start');
                assert.deepEqual(await workerRegistrations(page), [server.url], "the worker's scope: the host's root");
                await page.goto(`${server.url}${host.otherPage}`, { waitUntil: 'load' });
                assert.equal(await pictureShows(page), true, 'the picture shows after the visit');
                assert.equal(await page.evaluate(() => window.crossOriginIsolated), false, 'the page is as its host sent it');
            } finally {
                await page.done();
            }
        });
    });

    for (const after of kAfterTheSite) {
        it(`the worker stays while the host serves the site, and goes once it does not, seen from ${after.name}`,
           { timeout: 60000 }, async () => {
            await withHost(async ({ host, server }) => {
                const page = await openPage(env.browser, server.url);
                try {
                    await waitForCard(page, 'Click to start');
                    await page.goto(`${server.url}${host.otherPage}`, { waitUntil: 'load' });
                    await sleep(1000);  // for a worker that would wrongly leave
                    assert.deepEqual(await workerRegistrations(page), [server.url], 'kept while the site is there');
                    host.removeSite();
                    await page.goto(`${server.url}${after.path}`, { waitUntil: 'load' });
                    await waitInPage(page, async () => (await navigator.serviceWorker.getRegistrations()).length === 0,
                                     'the worker to unregister itself', 10000);
                } finally {
                    await page.done();
                }
            });
        });
    }

    for (const c of kOneHeader) {
        it(`from a host that sends only '${c.header}', the worker keeps it and adds the other`, { timeout: 60000 },
           async () => {
            const other = await serveOtherOrigin();
            const server = await serveSite({ onlyHeader: c.header });
            const page = await openPage(env.browser, server.url);
            try {
                if (c.isolated) {
                    await waitForCard(page, 'Click to start');
                    assert.equal(await page.evaluate(() => window.crossOriginIsolated), true);
                    assert.equal(await pictureShows(page, otherPicture(`${other.url}picture.png`)), c.pictureShows,
                                 'a picture from another origin without a CORP header');
                } else {
                    await waitInPage(page, () => document.getElementById('card-text').textContent.length > 40,
                                     'the card to say something');
                    await sleep(1000);  // time for a reload, were one coming
                    assert.match((await cardState(page)).text, kNeedsIsolation);
                }
                assert.equal(page.loads, 2, 'the one reload, made with the worker there');
                // (The browser says so when it keeps the picture out.)
                const said = page.problems.filter(p => c.pictureShows !== false ||
                                                       !/ERR_BLOCKED_BY_RESPONSE|picture\.png/.test(p));
                assert.deepEqual(said, []);
            } finally {
                await page.done();
                await server.stop();
                await other.stop();
            }
        });
    }

    it('a request to another origin goes to it untouched by the worker', { timeout: 60000 }, async () => {
        const other = await serveOtherOrigin();
        const server = await serveSite({ isolated: false });
        const page = await openPage(env.browser, server.url);
        const answered = [];  // the DevTools protocol tells which responses the worker made (Chromium)
        page.on('response', response => answered.push({ url: response.url(), byWorker: response.fromServiceWorker() }));
        try {
            await waitForCard(page, 'Click to start');
            await page.goto(server.url, { waitUntil: 'load' });  // now with the worker from the start
            await waitForCard(page, 'Click to start');
            const seen = await page.evaluate(async url => {
                const response = await fetch(url);
                return { type: response.type, text: await response.text(),
                         embedder: response.headers.get('Cross-Origin-Embedder-Policy'),
                         opener: response.headers.get('Cross-Origin-Opener-Policy') };
            }, `${other.url}open.txt`);
            assert.deepEqual(seen, { type: 'cors', text: 'open', embedder: null, opener: null });
            if (env.name === 'chromium') {
                const byWorker = answered.filter(a => a.byWorker).map(a => a.url);
                assert.ok(byWorker.includes(server.url), `the site's page came from the worker: ${byWorker}`);
                assert.deepEqual(byWorker.filter(url => !url.startsWith(server.url)), [], 'nothing of another origin');
            }
            assert.deepEqual(page.problems, []);
        } finally {
            await page.done();
            await server.stop();
            await other.stop();
        }
    });
}
