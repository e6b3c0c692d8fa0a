#!/usr/bin/env bash
# The show in a browser: builds the site (the web preset) and drives it in headless Chromium
# through puppeteer-core, judged by the desktop end-to-end suite's own e2e-check. What the runs
# leave (traces, captures, recordings) is kept in build/web-artifacts/. And the site's renderer,
# built for node, against the desktop's frame-step.
# Needs the native release build's e2e-check and frame-step (./test.sh builds them first; this
# script builds them when they are missing).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/packages.sh
ensure_packages emscripten chromium nodejs python3
command -v npm >/dev/null || ensure_packages npm

if [ ! -x build/release/tests/e2e/e2e-check ] || [ ! -x build/release/tools/frame-step ]; then
    echo "Building the judge of the end-to-end suite and the desktop's frame-step"
    [ -f build/release/build.ninja ] || cmake --preset release >/dev/null
    cmake --build build/release --target e2e-check frame-step
fi

echo "Building the site"
cmake --preset web -DQZ_WERROR=ON >/dev/null
cmake --build --preset web

echo "Installing the test's packages (npm)"
(cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)

rm -rf build/web-artifacts
node --test tests/web/renderer/renderer.test.mjs tests/web/browser/browser.test.mjs
