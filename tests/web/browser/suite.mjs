// The show in one browser: one server of ours and one browser for the whole run, a fresh browser
// context for every test. chromium.test.mjs and firefox.test.mjs run it, each in a process of its
// own (node --test, from tests/web/run.sh).
import { after, before, describe } from 'node:test';
import { keepArtifactsOf, launchBrowser, serveSite } from './lib/harness.mjs';
import { describeStart } from './suites/start.mjs';
import { describeSound } from './suites/sound.mjs';
import { describeSuspend } from './suites/suspend.mjs';
import { describeExits } from './suites/exits.mjs';
import { describeWithoutSound } from './suites/without_sound.mjs';
import { describeIsolation } from './suites/isolation.mjs';
import { describeLoading } from './suites/loading.mjs';
import { describePhone } from './suites/phone.mjs';
import { describeWindowLife } from './suites/window_life.mjs';
import { describeServiceWorker } from './suites/service_worker.mjs';
import { describeViewport } from './suites/viewport.mjs';
import { describeCard } from './suites/card.mjs';

export function describeTheShowIn(name) {
    const env = { name, browser: null, url: null };
    let server = null;
    keepArtifactsOf(name);

    before(async () => {
        server = await serveSite();
        env.url = server.url;
        env.browser = await launchBrowser(name);
    });

    after(async () => {
        if (env.browser) await env.browser.close();
        if (server) await server.stop();
    });

    describe(`the show in ${name}`, () => {
        describeStart(env);
        describeSound(env);
        describeSuspend(env);
        describeExits(env);
        describeWindowLife(env);
        describeWithoutSound(env);
        describeIsolation(env);
        describeServiceWorker(env);
        describeLoading(env);
        describePhone(env);
        describeViewport(env);
        describeCard(env);
    });
}
