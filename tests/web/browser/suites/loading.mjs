// The card while the module loads: on a slow connection it shows how much of the module has
// arrived, rising to the whole, and offers the start only once the show can start.
import { strict as assert } from 'node:assert';
import { statSync } from 'node:fs';
import { join } from 'node:path';
import { it } from 'node:test';
import { onlyIn, openPage, paths, waitForCard, waitInPage } from '../lib/harness.mjs';

const kBytesPerSecond = 5e6;  // 40 Mbit/s: the module arrives in about 4 s

// Notes every change of the card: its text, its progress bar, whether it offers a button.
function watchTheCard() {
    window.qzCard = [];
    let last = '';
    const sample = () => {
        const progress = document.getElementById('card-progress');
        const button = document.getElementById('card-button');
        if (progress && button) {
            const seen = {
                ms: Date.now(),
                text: document.getElementById('card-text').textContent,
                bar: progress.hidden ? null : { value: progress.value, max: progress.max },
                value: progress.value,  // as last set, shown or not
                button: !button.hidden,
            };
            const key = JSON.stringify({ ...seen, ms: 0 });
            if (key !== last) window.qzCard.push(seen);
            last = key;
        }
        requestAnimationFrame(sample);
    };
    requestAnimationFrame(sample);
}

export function describeLoading(env) {
    it('on a slow connection the card shows the module arriving, then offers the start',
       { timeout: 60000, skip: onlyIn(env, 'chromium', "puppeteer's network emulation is Chromium's") },
       async () => {
        const total = statSync(join(paths.site, 'quorvanelt.wasm')).size;
        const page = await openPage(env.browser, env.url, {
            before: watchTheCard,
            emulate: target => target.emulateNetworkConditions({ download: kBytesPerSecond, upload: kBytesPerSecond,
                                                                   latency: 40 }),
        });
        try {
            await waitForCard(page, 'Click to start');
            // The watch samples once a frame, and a busy machine's frames come late.
            await waitInPage(page, () => window.qzCard.some(s => s.button), 'the watch to see the start offered', 5000);
            const seen = await page.evaluate(() => window.qzCard);
            const offered = seen.findIndex(s => s.button);
            const loading = seen.slice(0, offered).filter(s => s.bar);
            const values = loading.map(s => s.bar.value);
            assert.ok(loading.length >= 8, `the progress moved on the way: ${JSON.stringify(values)}`);
            assert.ok(loading.every(s => s.bar.max === total), `out of the module's ${total} bytes`);
            assert.ok(values.every((v, i) => i === 0 || v >= values[i - 1]), `it only rises: ${values}`);
            assert.ok(values[0] < 0.25 * total, `it starts low: ${values[0]}`);
            // The last bytes and the start may come within one frame, too soon for the watch to
            // see the whole shown: what the bar was last set to when the start is offered says it.
            assert.equal(seen[offered].value, total, 'it reaches the whole');
            assert.match(loading[Math.floor(loading.length / 2)].text, /^Loading… \d+\.\d of \d+\.\d MB$/);
            assert.ok(seen.slice(offered).every(s => !s.bar), 'no progress once the start is offered');
            // Seen while the bytes arrive, not all at once at their end.
            const spanMs = loading.at(-1).ms - loading[0].ms;
            assert.ok(spanMs > 0.5 * (total / kBytesPerSecond) * 1000, `rising for ${spanMs} ms`);
            assert.deepEqual(page.problems, []);
        } finally {
            await page.done();
        }
    });
}
