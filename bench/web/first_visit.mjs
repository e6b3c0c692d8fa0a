// first-visit: what a first visit to the site costs on a slow link, measured as a new visitor
// meets it: the site served by our server as a plain static host (no isolation headers, so the
// service worker and its one reload), slowed on the server (the browser's own emulation does not
// reach the service worker's fetches), the start clicked the moment the card offers it. Reports
// every byte the host sent, when the start was offered and when the show's window was first on
// the screen (from the navigation), and in Chromium the page's memory a few seconds into the show
// (performance.measureUserAgentSpecificMemory, which there answers only after about a minute).
// Needs the site built (cmake --build --preset web) and tests/web's packages (npm ci there).
//
// usage: node bench/web/first_visit.mjs [--rate BYTES_PER_SECOND] [--repetitions N]
//                                       [--browser chromium|firefox] [--memory]
import { clickCard, firstOnScreen, launchBrowser, openPage, serveSite, sleep, waitForButton, waitInPage }
    from '../../tests/web/browser/lib/harness.mjs';

const kUsage =
    'usage: first_visit.mjs [--rate BYTES_PER_SECOND] [--repetitions N] [--browser chromium|firefox] [--memory]';

function options(argv) {
    const chosen = { rate: 200000, repetitions: 3, browser: 'chromium', memory: false };
    for (let i = 0; i < argv.length; ++i) {
        const value = () => {
            if (i + 1 >= argv.length) throw new Error(`${argv[i]} wants a value; ${kUsage}`);
            return argv[++i];
        };
        if (argv[i] === '--help' || argv[i] === '-h') {
            console.log(kUsage);
            process.exit(0);
        } else if (argv[i] === '--rate') chosen.rate = Number(value());
        else if (argv[i] === '--repetitions') chosen.repetitions = Number(value());
        else if (argv[i] === '--browser') chosen.browser = value();
        else if (argv[i] === '--memory') chosen.memory = true;
        else throw new Error(`unknown argument '${argv[i]}'; ${kUsage}`);
    }
    if (!(chosen.rate > 0) || !Number.isInteger(chosen.repetitions) || chosen.repetitions < 1)
        throw new Error(`--rate wants a positive number, --repetitions a whole one; ${kUsage}`);
    return chosen;
}

async function visit(browser, chosen) {
    const server = await serveSite({ isolated: false, rate: chosen.rate });
    const navigated = Date.now();  // a little early: openPage first makes the browser context
    const page = await openPage(browser, server.url);
    try {
        await waitForButton(page, 'Click to start');
        const offered = Date.now();
        await clickCard(page);
        await waitInPage(page, () => window.qzWatch.seen, 'the window', 30000);
        await sleep(3000);
        const shown = await firstOnScreen(page);
        const memory = chosen.memory
            ? await page.evaluate(async () => (await performance.measureUserAgentSpecificMemory()).bytes) : null;
        return { bytes: server.sent.reduce((sum, s) => sum + s.bytes, 0), responses: server.sent.length,
                 offeredMs: offered - navigated, shownMs: shown - navigated, memory };
    } finally {
        await page.done();
        await server.stop();
    }
}

const median = values => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const chosen = options(process.argv.slice(2));
const browser = await launchBrowser(chosen.browser);
try {
    const visits = [];
    for (let r = 0; r < chosen.repetitions; ++r) {
        const seen = await visit(browser, chosen);
        visits.push(seen);
        console.log(`visit ${r + 1}: ${seen.bytes} bytes in ${seen.responses} responses; start offered after ` +
                    `${seen.offeredMs} ms; the show on the screen after ${seen.shownMs} ms` +
                    (seen.memory ? `; the page's memory ${(seen.memory / 1e6).toFixed(1)} MB` : ''));
    }
    const of = name => median(visits.map(v => v[name]));
    console.log(`${chosen.browser} at ${(chosen.rate * 8 / 1e6).toFixed(1)} Mbit/s, medians of ${visits.length}: ` +
                `${of('bytes')} bytes; start offered after ${of('offeredMs')} ms; on the screen after ${of('shownMs')} ms`);
} finally {
    await browser.close();
}
