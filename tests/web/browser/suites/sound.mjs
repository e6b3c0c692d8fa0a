// The sound: what the ring player played is the song from its first sample, after the silence
// of the start-up hold; after Escape it fades out.
import { strict as assert } from 'node:assert';
import { it } from 'node:test';
import { artifactDir, clickCard, judge, openPage, resource, sleep, waitForCard, waitInPage } from '../lib/harness.mjs';
import { songStart, tapped, writeRecording } from '../lib/sound.mjs';

export function describeSound(env) {
    it('the song plays from its first sample after the start-up hold, and fades after Escape',
         { timeout: 60000 }, async () => {
        const dir = artifactDir('sound');
        const page = await openPage(env.browser, env.url, { tap: true });
        try {
            await waitForCard(page, 'Click to start');
            await clickCard(page);
            // By the sound's own clock: a context may take a while to start (Firefox's does).
            await waitInPage(page, () => window.qzTest.frameNow() >= 3.5 * 44100, '3.5 s of sound played');
            const requestFrame = await page.evaluate(() => window.qzTest.frameNow());
            await page.keyboard.press('Escape');
            await waitForCard(page, 'Play again');
            await sleep(1000);  // the device has closed: everything played is in the tap
            const recording = await tapped(page);
            const file = writeRecording(dir, recording);
            const song = resource('song.raw');
            console.log(judge('song', 'web-song', file, song, 2.5));
            console.log(judge('fade', 'web-fade', file, song, requestFrame - recording.firstFrame, 1.0));

            // The hold: the first 14 fills leave the ring silent, about a dozen passes of 20 ms.
            const start = songStart(recording.samples);
            assert.ok(start >= 0.2 * 44100 && start <= 2 * 44100,
                      `the song starts after the hold, 0.2 to 2 s into what was played (at ${start / 44100} s)`);
            const sounding = recording.samples.slice(0, start).findIndex(s => s !== 0);
            assert.equal(sounding, -1, 'silence until the song begins');
            assert.deepEqual(page.problems, []);
        } finally {
            await page.done();
        }
    });
}
