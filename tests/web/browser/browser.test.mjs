// The show in headless Chromium: one server of ours and one browser for the whole run, a fresh
// browser context for every test. Run by tests/web/run.sh (node --test).
import { after, before, describe } from 'node:test';
import { launchBrowser, serveSite } from './lib/harness.mjs';
import { describeStart } from './suites/start.mjs';
import { describeSound } from './suites/sound.mjs';
import { describeSuspend } from './suites/suspend.mjs';
import { describeExits } from './suites/exits.mjs';
import { describeWithoutSound } from './suites/without_sound.mjs';
import { describeIsolation } from './suites/isolation.mjs';

const env = { browser: null, url: null };
let server = null;

before(async () => {
    server = await serveSite();
    env.url = server.url;
    env.browser = await launchBrowser();
});

after(async () => {
    if (env.browser) await env.browser.close();
    if (server) await server.stop();
});

describe('the show in a browser', () => {
    describeStart(env);
    describeSound(env);
    describeSuspend(env);
    describeExits(env);
    describeWithoutSound(env);
    describeIsolation(env);
});
