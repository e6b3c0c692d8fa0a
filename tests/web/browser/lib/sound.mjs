// What the page's ring player played, through the test-only tap of the page (window.qzTest).
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { readSong } from './harness.mjs';

export async function tapped(page) {
    const { samples, firstFrame } = await page.evaluate(() => window.qzTest.tapped());
    const bytes = Buffer.from(samples, 'base64');
    return { samples: new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length / 2), firstFrame, bytes };
}

export function writeRecording(dir, recording) {
    const file = join(dir, 'played.raw');
    writeFileSync(file, recording.bytes);
    return file;
}

// Where the song's sample 0 lies in what was played, found by its first sounding samples; -1 if
// it is not there.
export function songStart(samples, song = readSong()) {
    const kKey = 32;
    let firstSound = 0;
    while (song[firstSound] === 0) ++firstSound;
    for (let i = firstSound; i + kKey <= samples.length; ++i) {
        let k = 0;
        while (k < kKey && samples[i + k] === song[firstSound + k]) ++k;
        if (k === kKey) return i - firstSound;
    }
    return -1;
}
