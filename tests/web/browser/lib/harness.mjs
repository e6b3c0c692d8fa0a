// What the browser tests stand on: the site served by our own server, headless Chromium or
// Firefox driven through puppeteer-core, the judges of the desktop end-to-end suite (e2e-check),
// and a place for what each run leaves behind.
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';
import puppeteer from 'puppeteer-core';

const kRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../../../..');

export const paths = {
    root: kRoot,
    site: process.env.QZ_SITE_DIR || join(kRoot, 'build/web/site'),
    server: join(kRoot, 'tools/web/serve.py'),
    // The song and picture the site's module embeds, as its build generated them.
    resources: process.env.QZ_RESOURCES_DIR || join(kRoot, 'build/web/resources/host'),
    judge: process.env.QZ_E2E_CHECK || join(kRoot, 'build/release/tests/e2e/e2e-check'),
    recorder: process.env.QZ_RECORDER || join(kRoot, 'build/release/tools/capture/quorvanelt-capture'),
    artifacts: process.env.QZ_WEB_ARTIFACTS || join(kRoot, 'build/web-artifacts'),
    chromium: process.env.QZ_CHROMIUM || '/usr/bin/chromium',
    firefox: process.env.QZ_FIREFOX || '/usr/bin/firefox-esr',
};

export const kScreen = { width: 1024, height: 768 };  // the page's viewport: the show's screen

// Our server on a free port; resolves to { url, stop, sent } once it says where it listens. It
// serves `folder` (the site, or a host's root the site is on), with both isolation headers, none
// (`isolated: false`) or one (`onlyHeader`, 'NAME: VALUE'); compresses with `gzip`, keeps to `rate`
// bytes a second over all connections; `sent` lists what it sent for each response ({ bytes, path }).
export function serveSite({ isolated = true, onlyHeader = null, folder = paths.site, gzip = false, rate = 0 } = {}) {
    const args = [paths.server, folder, '--port', '0', '--quiet', '--count-bytes'];
    if (!isolated) args.push('--without-isolation');
    if (onlyHeader) args.push('--only-header', onlyHeader);
    if (gzip) args.push('--gzip');
    if (rate) args.push('--rate', String(rate));
    const server = spawn('python3', args, { stdio: ['ignore', 'pipe', 'inherit'] });
    const sent = [];
    return new Promise((resolvePromise, reject) => {
        const lines = createInterface({ input: server.stdout });
        server.once('exit', code => reject(new Error(`serve.py ended with status ${code} before serving`)));
        lines.once('line', line => {
            const match = / at (http:\/\/\S+)$/.exec(line);
            if (!match) return reject(new Error(`serve.py said '${line}'`));
            lines.on('line', counted => {
                const bytes = /^sent (\d+) (.*)$/.exec(counted);
                if (bytes) sent.push({ bytes: Number(bytes[1]), path: bytes[2] });
            });
            resolvePromise({
                url: match[1],
                sent,
                stop: () => new Promise(done => {
                    server.removeAllListeners('exit');
                    server.once('exit', done);
                    server.kill();
                }),
            });
        });
    });
}

// Chromium on this closed network; without its sandbox only where it cannot have one (as root).
// Sound waits for the user's first gesture on the page, as Chromium has it by default.
function launchChromium() {
    const args = ['--disable-background-networking', '--disable-component-update', '--disable-sync',
                  '--no-first-run', '--disable-quic', '--autoplay-policy=document-user-activation-required',
                  `--window-size=${kScreen.width},${kScreen.height}`];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    return puppeteer.launch({ executablePath: paths.chromium, headless: true, args,
                              defaultViewport: { ...kScreen, deviceScaleFactor: 1 } });
}

// Firefox over WebDriver BiDi, allowed to play without a gesture. It plays through the system's
// sound server: the PulseAudio null sink tests/web/run.sh starts, found through the runtime
// folder it names (QZ_FIREFOX_RUNTIME_DIR); without one its audio context never starts.
function launchFirefox() {
    const env = { ...process.env };
    if (process.env.QZ_FIREFOX_RUNTIME_DIR) env.XDG_RUNTIME_DIR = process.env.QZ_FIREFOX_RUNTIME_DIR;
    return puppeteer.launch({
        browser: 'firefox', executablePath: paths.firefox, headless: true, env,
        extraPrefsFirefox: { 'media.autoplay.default': 0, 'media.autoplay.blocking_policy': 0 },
        args: [`--width=${kScreen.width}`, `--height=${kScreen.height}`],
        defaultViewport: { ...kScreen, deviceScaleFactor: 1 },
    });
}

export const kBrowsers = { chromium: launchChromium, firefox: launchFirefox };

export function launchBrowser(name = 'chromium') {
    const launch = kBrowsers[name];
    if (!launch) throw new Error(`no browser called '${name}': ${Object.keys(kBrowsers).join(' or ')}`);
    return launch();
}

// For a test that only one browser can run: the reason the other skips it (node:test's skip).
export function onlyIn(env, name, why) {
    return env.name === name ? false : `${name} only: ${why}`;
}

// What the page shows of the show, sampled at every frame it draws (before the page moves or
// draws the window for the next), and the moments keys and clicks arrived. Installed before the
// page's own script runs.
// `lines` in the page's pixels, as the viewport shows the window; `screenLines` in the show's own,
// which differ where the page scales its screen.
function watchThePage() {
    const watch = { lines: [], screenLines: [], requests: [], seen: false };
    window.qzWatch = watch;
    const sample = () => {
        const canvas = document.getElementById('window');
        const ms = Date.now();
        if (canvas) {
            const r = canvas.getBoundingClientRect();
            const mapped = canvas.style.visibility === 'visible' ? 'mapped' : 'unmapped';
            watch.lines.push(`${ms} ${mapped} ${Math.round(r.left)} ${Math.round(r.top)} ${r.width} ${r.height}`);
            watch.screenLines.push(`${ms} ${mapped} ${canvas.offsetLeft} ${canvas.offsetTop} ${canvas.width} ${canvas.height}`);
            watch.seen = true;
        } else if (watch.seen) {
            watch.lines.push(`${ms} gone`);
            watch.screenLines.push(`${ms} gone`);
            watch.seen = false;
        }
        requestAnimationFrame(sample);
    };
    requestAnimationFrame(sample);
    addEventListener('keydown', event => watch.requests.push({ what: event.code, ms: Date.now() }), true);
    addEventListener('mousedown', event => watch.requests.push({ what: 'click', ms: Date.now() }), true);
}

// A fresh page (its own browser context) on the site, with the watch and, if asked, the page set
// up otherwise before its script runs (`before`, a function or a list of them evaluated in the
// page, on every document it loads) and the browser's emulation of it set (`emulate`, given the
// page).
export async function openPage(browser, url, { tap = false, before = null, emulate = null } = {}) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    if (emulate) await emulate(page);
    page.problems = [];
    page.on('pageerror', error => page.problems.push(`page error: ${error.message}`));
    page.on('console', message => {
        if (message.type() === 'error') page.problems.push(`console: ${message.text()}`);
    });
    // The documents of the site the tab has loaded: the first, and any reload.
    page.loads = 0;
    page.on('framenavigated', frame => {
        if (frame === page.mainFrame() && frame.url().startsWith(url)) ++page.loads;
    });
    await page.evaluateOnNewDocument(watchThePage);
    if (tap) await page.evaluateOnNewDocument(() => { window.QZ_TEST_TAP = true; });
    for (const setUp of [before].flat()) if (setUp) await page.evaluateOnNewDocument(setUp);
    await page.goto(url, { waitUntil: 'load' });
    page.done = () => context.close();
    return page;
}

export const sleep = ms => new Promise(done => setTimeout(done, ms));

// Polls `condition` (evaluated in the page) until it holds; throws with `what` when time is up.
export async function waitInPage(page, condition, what, timeoutMs = 15000, arg = undefined) {
    try {
        await page.waitForFunction(condition, { timeout: timeoutMs, polling: 50 }, arg);
    } catch (error) {
        throw new Error(`waited ${timeoutMs} ms for ${what}: ${error.message}`);
    }
}

export function cardState(page) {
    return page.evaluate(() => {
        const card = document.getElementById('card');
        const button = document.getElementById('card-button');
        return {
            shown: !card.hidden,
            text: document.getElementById('card-text').textContent,
            button: button.hidden ? null : button.textContent,
        };
    });
}

// The card offering its button, the show ready behind it (no progress left to show).
export async function waitForCard(page, button) {
    await waitInPage(page, label => {
        const card = document.getElementById('card');
        const b = document.getElementById('card-button');
        return !card.hidden && !b.hidden && b.textContent === label && document.getElementById('card-progress').hidden;
    }, `the card offering '${button}'`, 30000, button);
}

// The card offering its button, ready behind it or not: a click then starts the show once it is.
export async function waitForButton(page, button) {
    await waitInPage(page, label => {
        const card = document.getElementById('card');
        const b = document.getElementById('card-button');
        return !card.hidden && !b.hidden && b.textContent === label;
    }, `the card's button '${button}'`, 30000, button);
}

// Clicks the card's button as a person would; resolves to the time of the click (page clock).
export async function clickCard(page) {
    const box = await (await page.$('#card-button')).boundingBox();
    const ms = await page.evaluate(() => Date.now());
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    return ms;
}

export const restY = () => Math.trunc((kScreen.height - 400) / 2);
export const windowX = () => Math.trunc((kScreen.width - 640) / 2);

export async function windowTop(page) {
    return page.evaluate(() => {
        const canvas = document.getElementById('window');
        return canvas && canvas.style.visibility === 'visible' ? canvas.getBoundingClientRect().top : null;
    });
}

// When the window was first seen with some of it on the screen (the page's clock), from the
// watch's trace; null when it has not been.
export function firstOnScreen(page) {
    return page.evaluate(() => {
        for (const line of window.qzWatch.lines) {
            const [ms, state, , top, , height] = line.split(' ');
            if (state === 'mapped' && Number(top) + Number(height) > 0) return Number(ms);
        }
        return null;
    });
}

// Waits until the window has come to rest (between rest - 60 and rest, at the centre's x).
export async function waitUntilResting(page) {
    await waitInPage(page, ([x, low, high]) => {
        const canvas = document.getElementById('window');
        if (!canvas || canvas.style.visibility !== 'visible') return false;
        const r = canvas.getBoundingClientRect();
        return r.left === x && r.top >= low && r.top <= high;
    }, 'the window to come to rest', 15000, [windowX(), restY() - 60, restY()]);
}

// Each browser's runs leave their artifacts in a folder of its own (one browser a process).
let artifactsOf = '';
export function keepArtifactsOf(browserName) {
    artifactsOf = browserName;
}

// A folder of its own under the artifacts for what one test leaves.
export function artifactDir(name) {
    const dir = join(paths.artifacts, artifactsOf, name);
    mkdirSync(dir, { recursive: true });
    return dir;
}

// The watch's lines of the window mapped, as numbers.
export function parseTrace(lines) {
    return lines.map(line => line.split(' ')).filter(f => f[1] === 'mapped')
        .map(f => ({ ms: Number(f[0]), left: Number(f[2]), top: Number(f[3]), width: Number(f[4]),
                     height: Number(f[5]) }));
}

// The watch's trace, in the page's pixels or (`inScreenPixels`) the show's.
export function writeTrace(dir, page, { inScreenPixels = false } = {}) {
    return page.evaluate(own => (own ? window.qzWatch.screenLines : window.qzWatch.lines).join('\n') + '\n',
                         inScreenPixels).then(text => {
        const file = join(dir, inScreenPixels ? 'screen-trace.txt' : 'trace.txt');
        writeFileSync(file, text);
        return file;
    });
}

// Runs the desktop suite's judge; resolves to its PASS/FAIL lines, throws with them on a failure.
export function judge(command, name, ...args) {
    const run = spawnSync(paths.judge, [command, name, ...args.map(String)], { encoding: 'utf8' });
    if (run.error) throw new Error(`cannot run ${paths.judge}: ${run.error.message}`);
    const said = `${run.stdout}${run.stderr}`.trim();
    if (run.status !== 0) throw new Error(`e2e-check ${command} ${name}:\n${said}`);
    return said;
}

export function resource(name) {
    return join(paths.resources, name);
}

export function readSong() {
    const bytes = readFileSync(resource('song.raw'));
    return new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length / 2);
}
