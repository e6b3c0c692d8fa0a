// The viewport changed mid-show (a desktop window made smaller, a phone turned on its side): the
// page fits the same screen to the new viewport. The program's screen and window keep their size,
// and the window its place and motion in the program's pixels (the desktop suite's judge of the
// rest holds them there); only the CSS scale and offset change, so that the whole window stays in
// the viewport as it rests and bobs, centred; a click or tap on it still ends the show.
import { strict as assert } from 'node:assert';
import { it } from 'node:test';
import { KnownDevices } from 'puppeteer-core';
import { artifactDir, clickCard, judge, onlyIn, openPage, parseTrace, sleep, waitForCard, waitInPage,
         writeTrace } from '../lib/harness.mjs';

const kChanges = [
    {
        name: 'a desktop window made smaller, 1280 x 800 to 800 x 500',
        first: page => page.setViewport({ width: 1280, height: 800 }),
        then: page => page.setViewport({ width: 800, height: 500 }),
        viewport: { width: 800, height: 500 },
        start: { label: 'Click to start', press: clickCard },
        end: (page, x, y) => page.mouse.click(x, y),
        skip: false,
    },
    {
        name: 'an iPhone 13 turned on its side',
        first: page => page.emulate(KnownDevices['iPhone 13']),
        then: page => page.emulate(KnownDevices['iPhone 13 landscape']),
        viewport: KnownDevices['iPhone 13 landscape'].viewport,
        start: { label: 'Tap to start', press: page => page.tap('#card-button') },
        end: (page, x, y) => page.touchscreen.tap(x, y),
        skip: "puppeteer's touch emulation is Chromium's",
    },
];

// The window's region that a viewport must hold, as the page reckons it: the window, its 16 px
// margin, and above and below its 60 px bob besides.
const scaleFor = ({ width, height }) => Math.min(1, width / (640 + 2 * 16), height / (400 + 2 * (60 + 16)));

// Marks each resize in the watch's trace, before the page's own handler runs.
function markResizes() {
    addEventListener('resize', () => window.qzWatch.lines.push(`${Date.now()} resized ${innerWidth} ${innerHeight}`));
}

function screenSeen(page) {
    return page.evaluate(() => {
        const screen = document.getElementById('screen');
        const canvas = document.getElementById('window');
        return { width: screen.offsetWidth, height: screen.offsetHeight, window: [canvas.width, canvas.height] };
    });
}

export function describeViewport(env) {
    for (const c of kChanges) {
        it(`with ${c.name} mid-show, the same screen is fitted anew and the whole window stays in the viewport`,
           { timeout: 60000, skip: c.skip && onlyIn(env, 'chromium', c.skip) }, async () => {
            const dir = artifactDir(`viewport-${c.name.split(',')[0].replace(/ /g, '-')}`);
            const page = await openPage(env.browser, env.url, { emulate: c.first, before: markResizes });
            try {
                await waitForCard(page, c.start.label);
                await c.start.press(page);
                await waitInPage(page, () => {
                    const canvas = document.getElementById('window');
                    if (!canvas || canvas.style.visibility !== 'visible') return false;
                    const r = canvas.getBoundingClientRect();
                    return r.top >= 0 && r.bottom <= innerHeight && r.left >= 0 && r.right <= innerWidth;
                }, 'the whole window on the screen', 15000);
                await sleep(1000);
                const before = await screenSeen(page);

                await c.then(page);
                await sleep(2600);  // a whole bob takes 2.1 s
                const lines = await page.evaluate(() => window.qzWatch.lines);
                const resized = lines.findLastIndex(line => line.includes(' resized '));
                assert.ok(resized >= 0, 'the page saw the viewport change');
                const [resizedMs, , width, height] = lines[resized].split(' ');
                assert.deepEqual([Number(width), Number(height)], [c.viewport.width, c.viewport.height]);
                const after = parseTrace(lines.slice(resized + 1));
                assert.ok(after.length > 0 && after.at(-1).ms - after[0].ms >= 2000,
                          `the window seen for the whole bob after the change: ${after.length} frames`);

                assert.deepEqual(await screenSeen(page), before, "the program's screen and window keep their size");
                const scale = scaleFor(c.viewport);
                for (const s of after) {
                    const where = `at ${s.ms}: ${s.left}, ${s.top}, ${s.width} x ${s.height}`;
                    assert.ok(s.left >= 0 && s.top >= 0 && s.left + s.width <= c.viewport.width &&
                              s.top + s.height <= c.viewport.height, `inside the viewport ${where}`);
                    assert.ok(Math.abs(s.width - 640 * scale) < 0.5, `shown at ${scale} ${where}`);
                    assert.ok(Math.abs(s.left + s.width / 2 - c.viewport.width / 2) <= 1, `centred ${where}`);
                }
                const screenTrace = await writeTrace(dir, page, { inScreenPixels: true });
                await writeTrace(dir, page);
                console.log(judge('rest', `web-${dir.split('/').at(-1)}-rest`, screenTrace,
                                  `${before.width}x${before.height}`, Number(resizedMs) + 100, after.at(-1).ms));

                const box = await (await page.$('#window')).boundingBox();
                await c.end(page, box.x + box.width / 2, box.y + box.height / 2);
                await waitForCard(page, 'Play again');
                assert.deepEqual(page.problems, []);
            } finally {
                await page.done();
            }
        });
    }
}
