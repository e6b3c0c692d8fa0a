// On a phone-sized screen (Chromium's emulation of an iPhone 13: 390 x 844, touch; and the same
// phone on its side, 844 x 390, too low for the window) the page shows its screen scaled down so
// that the whole window fits: the window lies inside the viewport's width, drops in from above
// the visible screen and falls out below it, moving by the program's own pixels as on a desktop;
// the card offers a tap to start, and taps start and end the show.
import { strict as assert } from 'node:assert';
import { it } from 'node:test';
import { KnownDevices } from 'puppeteer-core';
import { artifactDir, judge, onlyIn, openPage, parseTrace, sleep, waitForCard, waitInPage,
         writeTrace } from '../lib/harness.mjs';

const kPhones = [
    { name: 'upright', device: KnownDevices['iPhone 13'] },
    { name: 'on its side', device: KnownDevices['iPhone 13 landscape'] },
];

export function describePhone(env) {
    for (const phone of kPhones) {
        it(`on a phone ${phone.name} the whole window is on screen, dropping in and falling out; taps start and end the show`,
           { timeout: 60000, skip: onlyIn(env, 'chromium', "puppeteer's touch emulation is Chromium's") },
           async () => {
            const dir = artifactDir(`phone-${phone.name.replace(/ /g, '-')}`);
            const page = await openPage(env.browser, env.url, { emulate: target => target.emulate(phone.device) });
            try {
                const viewport = phone.device.viewport;
                await waitForCard(page, 'Tap to start');
                await page.tap('#card-button');
                await waitInPage(page, ([width, height]) => {
                    const canvas = document.getElementById('window');
                    if (!canvas || canvas.style.visibility !== 'visible') return false;
                    const r = canvas.getBoundingClientRect();
                    return r.top >= 0 && r.bottom <= height && r.left >= 0 && r.right <= width;
                }, 'the whole window on the screen', 15000, [viewport.width, viewport.height]);
                await sleep(1500);  // resting and bobbing

                // The show's screen as the page gave it to the program, in the program's pixels.
                const screen = await page.evaluate(() => {
                    const s = document.getElementById('screen');
                    return { width: s.offsetWidth, height: s.offsetHeight, shown: s.getBoundingClientRect().width };
                });
                assert.ok(screen.width > viewport.width, `a screen wider than the phone's, shown smaller: ${screen.width}`);
                assert.ok(Math.abs(screen.shown - viewport.width) < 1, `shown across the viewport: ${screen.shown}`);
                assert.ok(screen.width >= 640 + 32 && screen.height >= 400 + 32, 'room for the window and its margin');
                console.log(judge('drop', 'web-phone-drop', await writeTrace(dir, page, { inScreenPixels: true }),
                                  `${screen.width}x${screen.height}`));

                const box = await (await page.$('#window')).boundingBox();
                const tapMs = await page.evaluate(() => Date.now());
                await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
                await waitInPage(page, () => {
                    const b = document.getElementById('card-button');
                    return !b.hidden && b.textContent === 'Play again';
                }, 'the card offering to play again', 15000);

                const seen = parseTrace(await page.evaluate(() => window.qzWatch.lines));
                await writeTrace(dir, page);
                for (const s of seen)
                    assert.ok(s.left >= 0 && s.left + s.width <= viewport.width,
                              `inside the viewport's width at ${s.ms}: ${s.left} + ${s.width}`);
                assert.ok(seen[0].top + seen[0].height <= 0, `dropping in from above the screen: ${seen[0].top}`);
                assert.ok(seen.at(-1).top >= viewport.height, `falling out below it: ${seen.at(-1).top}`);
                // From its arrival to the tap, resting and bobbing, all of it on the screen.
                const onScreen = s => s.top >= 0 && s.top + s.height <= viewport.height;
                const arrived = seen.findIndex(onScreen);
                const shown = seen.slice(arrived).filter(s => s.ms < tapMs);
                const off = shown.find(s => !onScreen(s));
                assert.equal(off, undefined, `all on the screen from ${seen[arrived].ms} to the tap at ${tapMs}`);
                assert.ok(shown.every(s => Math.abs(s.left + s.width / 2 - viewport.width / 2) <= 1),
                          'centred across the phone');
                const taps = await page.evaluate(() => window.qzWatch.requests.filter(r => r.what === 'click').length);
                assert.equal(taps, 2, 'the tap that started the show and the one that ended it');
                assert.equal(await page.$('#window'), null);
                assert.deepEqual(page.problems, []);
            } finally {
                await page.done();
            }
        });
    }
}
