#!/usr/bin/env bash
# Installs what the tests need, builds every configuration and runs every test: unit and
# scripted-platform tests (plain, AddressSanitizer + UBSan, ThreadSanitizer), the SDL layer
# under Xvfb, the Windows cross-build, the packages and the show installed from them (the
# Windows one from its installer under Wine, and signed), the web
# build in headless Chromium, and the end-to-end runs of both executables (the Linux show's on
# the bare X server and under window managers too).
set -euo pipefail
cd "$(dirname "$0")"
source tests/lib/base.sh
ensure_packages "${QZ_BUILD_PACKAGES[@]}" libgtest-dev libgmock-dev libbenchmark-dev \
    xvfb xauth xdotool x11-apps x11-utils imagemagick libx11-dev libxdamage-dev libxcomposite-dev \
    pulseaudio pulseaudio-utils sox ffmpeg pipewire pipewire-pulse wireplumber dbus-daemon \
    g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 python3 python3-pefile dpkg-dev desktop-file-utils file \
    lintian appstream man-db nsis osslsigncode openssl python3-liblnk \
    emscripten chromium firefox-esr nodejs
# The desktops the Linux show is tried on: window managers, and Xorg's dummy driver for two monitors.
ensure_packages dbus mutter metacity openbox xfwm4 kwin-x11 xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
command -v npm >/dev/null || ensure_packages npm  # a node from elsewhere may bring its own
ensure_packages_with_recommends wine wine64

jobs=$(nproc)

# A private X server for the tests that open windows.
trap stop_services EXIT
start_x

step() { printf '\n== %s\n' "$*"; }

step "Include layering, and the package installer"
python3 scripts/check_layers.py
python3 scripts/check_layers_test.py  # the check itself, on a small tree of its own
python3 scripts/check_links.py; python3 scripts/check_links_test.py  # every link and path the Markdown names, and the check itself
scripts/packages_test.sh  # the package installer, on stand-ins for apt

step "Release build"
cmake --preset release -DQZ_WERROR=ON -DQZ_BUILD_TESTS=ON -DQZ_BUILD_BENCH=ON >/dev/null
cmake --build build/release -j "$jobs"

step "Tests"
ctest --test-dir build/release -j "$jobs" --output-on-failure -LE 'sdl|device|e2e'
ctest --test-dir build/release --output-on-failure -L 'sdl|device'

step "The Linux show's footprint"
tests/footprint/run.sh build/release/quorvanelt

step "AddressSanitizer + UBSan"
cmake --preset asan -DQZ_WERROR=ON >/dev/null
cmake --build build/asan -j "$jobs"
ctest --test-dir build/asan -j "$jobs" --output-on-failure -LE 'sdl|device|e2e'
ctest --test-dir build/asan --output-on-failure -L sdl

step "ThreadSanitizer (threaded audio)"
cmake --preset tsan -DQZ_WERROR=ON >/dev/null
cmake --build build/tsan -j "$jobs"
ctest --test-dir build/tsan -j "$jobs" --output-on-failure -L threads -LE device
# The real sound device plays in real time: alone, so that no parallel test starves it.
ctest --test-dir build/tsan --output-on-failure -L device

step "Windows cross-build"
cmake --preset windows -DQZ_WERROR=ON >/dev/null
cmake --build --preset windows -j "$jobs"

step "Packages: the two .debs, the .zip and the installer, held to lintian, AppStream and their own checks; the show installed"
rm -rf build/packages
(cd build/release && cpack -G DEB -B "$PWD/../packages" >/dev/null)
(cd build/windows && cpack -B "$PWD/../packages" >/dev/null)
tests/install/run.sh build/packages/quorvanelt_*.deb build/packages/quorvanelt-capture_*.deb \
    build/packages/quorvanelt-*-windows-x86_64.zip
# The README's first lines from a fresh clone: ./run.sh with no display, then its packaging line.
tests/install/fresh_clone.sh

# About 75 s: installed, upgraded, started and uninstalled in a fresh Wine prefix.
step "The Windows installer under Wine"
tests/install/windows_installer.sh build/windows build/packages/quorvanelt-*-windows-x86_64-setup.exe \
    build/packages/quorvanelt-*-windows-x86_64.zip

# About 40 s: a build of its own in build/windows-signed, signed with a throwaway certificate.
step "Signing the Windows executable and installer"
tests/install/windows_signing.sh build/packages/quorvanelt-*-windows-x86_64-setup.exe \
    build/packages/quorvanelt-*-windows-x86_64.zip

step "In the browser"
tests/web/run.sh

step "End to end"
tests/e2e/run.sh

# About 20 s: the show under PipeWire, without its session manager and with it.
step "End to end under PipeWire"
tests/e2e/pipewire.sh

# About a minute: the Linux show's runs again, under GNOME's window manager.
step "End to end under mutter"
QZ_E2E_ARTIFACTS=build/e2e-artifacts-mutter tests/e2e/run.sh --window-manager mutter \
    linux-click linux-space linux-escape linux-close linux-nosound linux-no-runtime-dir linux-bad-runtime-dir

# Under two minutes: motion, keys, Alt+F4, always on top and the class brush's grey, per desktop.
step "The Linux show on the bare X server, under mutter, metacity, openbox, xfwm4 and kwin_x11, on Wayland, on two monitors and on a HiDPI screen"
tests/e2e/window_managers.sh

# 3.5 minutes on two cores: the crash at exit it guards against showed once in a dozen cold starts.
step "Wine: 21 cold starts, each ended under load and exiting 0"
tests/e2e/wine_cold_starts.sh

step "All tests passed"
