// The site's own service worker: gives the site's responses the two headers that make its page
// cross-origin isolated (which the show's threads need), where the host sends none. The page
// registers it only when it finds itself not isolated; a header the host does send is kept.
'use strict';

const kIsolationHeaders = [
    ['Cross-Origin-Opener-Policy', 'same-origin'],
    ['Cross-Origin-Embedder-Policy', 'require-corp'],
];

self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', event => event.waitUntil(self.clients.claim()));

self.addEventListener('fetch', event => {
    const request = event.request;
    if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
    // Such a request may be answered from the cache alone, which a worker's fetch cannot do.
    if (request.cache === 'only-if-cached' && request.mode !== 'same-origin') return;
    event.respondWith(fetch(request).then(isolated));
});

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
