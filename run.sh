#!/usr/bin/env bash
# Builds the show (installing what the build needs) and starts it.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
ensure_packages "${QZ_BUILD_PACKAGES[@]}"

cmake --preset release -DQZ_BUILD_TESTS=OFF -DQZ_BUILD_BENCH=OFF >/dev/null
cmake --build build/release --target quorvanelt

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display to open a window on. Under Xvfb: xvfb-run -a -s '-screen 0 1024x768x24' build/release/quorvanelt" >&2
    exit 1
fi
exec build/release/quorvanelt
