#!/usr/bin/env bash
# The show in a browser: builds the site (the web preset) and drives it in headless Chromium and
# Firefox (side by side, one process each) through puppeteer-core, judged by the desktop
# end-to-end suite's own e2e-check. Firefox plays through a private PulseAudio null sink started
# here. What the runs leave (traces, captures, recordings) is kept in build/web-artifacts/, a
# folder a browser. And the site's renderer, built for node, against the desktop's frame-step.
# Needs the native release build's e2e-check, frame-step and recorder, which also makes the site's
# poster (./test.sh builds them first; this script builds them when they are missing).
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/lib/base.sh
ensure_packages emscripten chromium firefox-esr nodejs python3 "${sound_packages[@]}" imagemagick
command -v npm >/dev/null || ensure_packages npm

recorder=$PWD/build/release/tools/capture/quorvanelt-capture
if [ ! -x build/release/tests/e2e/e2e-check ] || [ ! -x build/release/tools/frame-step ] || [ ! -x "$recorder" ]; then
    echo "Building the judge of the end-to-end suite, the desktop's frame-step and the recorder"
    [ -f build/release/build.ninja ] || cmake --preset release >/dev/null
    cmake --build build/release --target e2e-check frame-step quorvanelt-capture
fi

echo "Building the site"
cmake --preset web -DQZ_WERROR=ON -DQZ_RECORDER="$recorder" >/dev/null
cmake --build --preset web

echo "Installing the test's packages (npm)"
(cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)

begin_script build/web-artifacts

# Firefox's sound server: a null sink, with a player of silence that keeps it running; the rest
# of the run keeps its own XDG_RUNTIME_DIR.
outer_runtime_dir=${XDG_RUNTIME_DIR-}
start_sound
if [ -n "$outer_runtime_dir" ]; then export XDG_RUNTIME_DIR="$outer_runtime_dir"; else unset XDG_RUNTIME_DIR; fi

QZ_FIREFOX_RUNTIME_DIR="$sound_dir" node --test tests/web/renderer/renderer.test.mjs tests/web/generators/generators.test.mjs \
    tests/web/browser/chromium.test.mjs tests/web/browser/firefox.test.mjs
