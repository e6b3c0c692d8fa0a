// The site's own service worker: gives the site's page and the workers it starts the two headers
// that make the page cross-origin isolated (which the show's threads need), where the host sends
// none. The page registers it only when it finds itself not isolated; a header the host does send
// is kept.
//
// Its scope is the site's folder, which at a host's root is every path of the origin: so it
// answers nothing but the site's own page and worker scripts (the files of its folder), and lets
// every other request, another page beside the site or anything from another origin, go to the
// network untouched. When the host no longer serves this script, the worker unregisters itself.
'use strict';

const kIsolationHeaders = [
    ['Cross-Origin-Opener-Policy', 'same-origin'],
    ['Cross-Origin-Embedder-Policy', 'require-corp'],
];
const kSiteFolder = new URL('./', self.location.href);

self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', event => event.waitUntil(self.clients.claim()));

self.addEventListener('fetch', event => {
    const request = event.request;
    // Whatever a host answers for a page (another of its own, a list of the folder), only this
    // script tells whether the site is still on it.
    if (request.mode === 'navigate') event.waitUntil(leaveIfGone());
    const page = request.mode === 'navigate' && request.method === 'GET' && isTheSitesPage(new URL(request.url));
    if (page || isTheSitesWorker(request)) event.respondWith(fetch(request).then(isolated));
});

function isTheSitesPage(url) {
    return url.origin === kSiteFolder.origin &&
           (url.pathname === kSiteFolder.pathname || url.pathname === `${kSiteFolder.pathname}index.html`);
}

// A worker the page starts from a file of the site's folder (not of a folder within it).
function isTheSitesWorker(request) {
    if (request.destination !== 'worker') return false;
    const url = new URL(request.url);
    if (url.origin !== kSiteFolder.origin || !url.pathname.startsWith(kSiteFolder.pathname)) return false;
    return !url.pathname.slice(kSiteFolder.pathname.length).includes('/');
}

// Asks the host for this script; a host that answers that it has none has had the site taken off
// it. No answer at all (offline, the host down) is no such word.
async function leaveIfGone() {
    let response;
    try {
        response = await fetch(self.location.href, { cache: 'no-cache' });
    } catch (error) {
        return;
    }
    if (response.status === 404 || response.status === 410) await self.registration.unregister();
}

function isolated(response) {
    if (response.type === 'opaque' || response.type === 'opaqueredirect') return response;
    const headers = new Headers(response.headers);
    let added = false;
    for (const [name, value] of kIsolationHeaders) {
        if (headers.has(name)) continue;
        headers.set(name, value);
        added = true;
    }
    if (!added) return response;
    return new Response(response.body, { status: response.status, statusText: response.statusText, headers });
}
