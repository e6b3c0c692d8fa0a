// Captures of the show's window from screenshots of the page, as the desktop suite captures the
// window from the screen: the 640 x 400 block where the window is, written as binary PPM for the
// judges. The window bobs while a screenshot is taken, so its top edge is found in the capture:
// the first row the show composed (every pixel green = blue = red + 17) below the page's own
// background, which is never of that form.
import { writeFileSync } from 'node:fs';
import { PNG } from 'pngjs';
import { kScreen, restY, windowX } from './harness.mjs';

const kWidth = 640;
const kHeight = 400;
const kBand = 60 + 8;  // rows above the resting place where the window's top may be

function composed(rgb, at) {
    const red = rgb[at];
    const cyan = Math.min(255, red + 17);
    return rgb[at + 1] === cyan && rgb[at + 2] === cyan;
}

// The window's block from one screenshot, or null when the whole window is not in it.
export async function captureWindow(page) {
    const top = restY() - kBand;
    const clip = { x: windowX(), y: top, width: kWidth, height: kHeight + kBand + 8 };
    const png = PNG.sync.read(await page.screenshot({ clip, type: 'png' }));
    const rowComposed = row => {
        let count = 0;
        for (let x = 0; x < kWidth; ++x) count += composed(png.data, (row * png.width + x) * 4);
        return count === kWidth;
    };
    let first = -1;
    for (let row = 0; row + kHeight <= png.height; ++row)
        if (rowComposed(row) && (row === 0 || !rowComposed(row - 1))) {
            first = row;
            break;
        }
    if (first < 0) return null;
    const rgb = Buffer.alloc(kWidth * kHeight * 3);
    for (let y = 0; y < kHeight; ++y)
        for (let x = 0; x < kWidth; ++x) {
            const from = ((first + y) * png.width + x) * 4;
            rgb.set(png.data.subarray(from, from + 3), (y * kWidth + x) * 3);
        }
    return { top: top + first, rgb };
}

export function writePpm(file, capture) {
    writeFileSync(file, Buffer.concat([Buffer.from(`P6\n${kWidth} ${kHeight}\n255\n`), capture.rgb]));
    return file;
}

export { kScreen };
