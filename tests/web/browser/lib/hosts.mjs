// What the site's service worker must leave alone: a host's root with the site on it beside a
// page that is not the site's, and a server of another origin (another port of this machine).
import { createServer } from 'node:http';
import { mkdirSync, mkdtempSync, readdirSync, rmSync, symlinkSync, unlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { PNG } from 'pngjs';
import { paths } from './harness.mjs';

// Another origin: `picture.png` without a Cross-Origin-Resource-Policy header (a page that
// requires one cannot show it), `open.txt` readable by any origin (CORS). Resolves to { url, stop }.
export function serveOtherOrigin() {
    const image = new PNG({ width: 8, height: 8 });
    image.data.fill(200);
    const picture = PNG.sync.write(image);
    const server = createServer((request, response) => {
        const path = new URL(request.url, 'http://127.0.0.1').pathname;
        if (path === '/picture.png') {
            response.writeHead(200, { 'Content-Type': 'image/png', 'Cache-Control': 'no-store' });
            response.end(picture);
        } else if (path === '/open.txt') {
            response.writeHead(200, { 'Content-Type': 'text/plain', 'Cache-Control': 'no-store',
                                      'Access-Control-Allow-Origin': '*' });
            response.end('open');
        } else {
            response.writeHead(404);
            response.end();
        }
    });
    return new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(0, '127.0.0.1', () => resolve({
            url: `http://127.0.0.1:${server.address().port}/`,
            stop: () => new Promise(done => {
                server.closeAllConnections();  // the browser's kept-alive ones too
                server.close(done);
            }),
        }));
    });
}

// A host's root: the site's files on it (links to the built ones) and other/page.html, someone
// else's page showing `pictureUrl`. removeSite() takes the site off the host, the page staying.
export function layHost(pictureUrl) {
    const root = mkdtempSync(join(tmpdir(), 'qz-host-'));
    const siteFiles = readdirSync(paths.site);
    for (const name of siteFiles) symlinkSync(join(paths.site, name), join(root, name));
    mkdirSync(join(root, 'other'));
    writeFileSync(join(root, 'other', 'page.html'),
                  `<!doctype html>\n<title>Another page</title>\n<img id="picture" src="${pictureUrl}" alt="">\n`);
    return {
        root,
        otherPage: 'other/page.html',
        removeSite: () => siteFiles.forEach(name => unlinkSync(join(root, name))),
        remove: () => rmSync(root, { recursive: true, force: true }),
    };
}

// Whether the page's #picture (or the picture made by `add`, evaluated in the page first) shows,
// once the browser is done with it.
export async function pictureShows(page, add = null) {
    if (add) await page.evaluate(add);
    await page.waitForFunction(() => {
        const picture = document.getElementById('picture');
        return picture && picture.complete;
    }, { timeout: 10000, polling: 50 });
    return page.evaluate(() => document.getElementById('picture').naturalWidth > 0);
}

export function workerRegistrations(page) {
    return page.evaluate(async () => (await navigator.serviceWorker.getRegistrations()).map(r => r.scope));
}
