// A context the browser suspends and resumes (a page in the background, a change of output
// device), done by the page itself with audioContext.suspend() and resume(): the song waits and
// goes on where it was. What the ring player played, which a suspended context does not call,
// is the song from its first sample on without a sample lost or changed across the suspension.
import { strict as assert } from 'node:assert';
import { it } from 'node:test';
import { artifactDir, clickCard, judge, openPage, resource, sleep, waitForCard } from '../lib/harness.mjs';
import { songStart, tapped, writeRecording } from '../lib/sound.mjs';

const kBeforeMs = 3000;     // of the show before the suspension
const kSuspendedMs = 1500;
const kAfterMs = 2500;      // after the resumption, before Escape

export function describeSuspend(env) {
    it('a context suspended for 1.5 s and resumed: the song goes on where it was', { timeout: 60000 }, async () => {
        const dir = artifactDir('suspend');
        const page = await openPage(env.browser, env.url, { tap: true });
        try {
            await waitForCard(page, 'Click to start');
            await clickCard(page);
            await sleep(kBeforeMs);
            const suspendedAt = await page.evaluate(async () => {
                await window.qzTest.suspendSound();
                return window.qzTest.frameNow();
            });
            await sleep(kSuspendedMs);
            const resumedAt = await page.evaluate(async () => {
                const frame = window.qzTest.frameNow();
                await window.qzTest.resumeSound();
                return frame;
            });
            await sleep(kAfterMs);
            await page.keyboard.press('Escape');
            await waitForCard(page, 'Play again');
            await sleep(1000);  // the device has closed: everything played is in the tap
            const recording = await tapped(page);
            const file = writeRecording(dir, recording);
            const start = songStart(recording.samples);
            const seconds = frames => (frames / 44100).toFixed(2);
            console.log(`suspended ${seconds(suspendedAt - recording.firstFrame)} s into what was played, ` +
                        `for ${seconds(resumedAt - suspendedAt)} s of the context's clock; the song began at ` +
                        `${seconds(start)} s`);
            assert.ok(resumedAt - suspendedAt < 0.1 * 44100, "the context's clock stood while it was suspended");
            // Sample for sample from the song's start to past the resumption: nothing skipped.
            const playedAfter = (resumedAt - recording.firstFrame - start) / 44100;
            console.log(judge('song', 'web-suspend-song', file, resource('song.raw'), (playedAfter + 1.5).toFixed(2)));
            assert.deepEqual(page.problems, []);
        } finally {
            await page.done();
        }
    });
}
