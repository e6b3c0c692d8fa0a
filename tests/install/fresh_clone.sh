#!/usr/bin/env bash
# The README's first lines as a newcomer runs them, in a fresh clone of this checkout's commit:
# `./run.sh` with no display (it builds, then the show says in one line what works from there,
# naming the clone's recorder and run.sh), then the README's packaging line exactly as the
# README has it, which must make the two .debs.
#
# Usage: tests/install/fresh_clone.sh
# Environment: QZ_INSTALL_ARTIFACTS (default build/install-artifacts): the runs' output.
set -uo pipefail

source "$(dirname "$0")/../lib/base.sh"
source "$repo/tests/lib/checks.sh"
[ "${1:-}" = --help ] && { script_help; exit 0; }

artifacts="${QZ_INSTALL_ARTIFACTS:-$repo/build/install-artifacts}"
mkdir -p "$artifacts"
clone=$(mktemp -d)
trap 'remove_folder "$clone"' EXIT

# The packaging line, word for word from the README.
packaging=$(grep -o '`cd build/release && cpack -G DEB`' "$repo/README.md" | head -n 1 | tr -d '`')
check "the README gives its packaging line" test -n "$packaging"

git clone --quiet "$repo" "$clone/tree" || exit 1
cd "$clone/tree" || exit 1
echo "== ./run.sh with no display, in a fresh clone"
env -u DISPLAY -u WAYLAND_DISPLAY ./run.sh >"$artifacts/fresh-run.txt" 2>&1
status=$?
last=$(tail -n 1 "$artifacts/fresh-run.txt")
check "the build ran, and the show ended with a non-zero status of its own ($status)" \
    test "$status" -ge 1 -a "$status" -lt 128
check "the show's line names the clone's recorder's video" \
    grep -qF "record the show to a video: $clone/tree/build/release/tools/capture/quorvanelt-capture " <<<"$last"
check "the show's line names the clone's site" grep -qF "watch it in a browser: $clone/tree/run.sh --web" <<<"$last"

echo "== the README's packaging line: $packaging"
bash -c "$packaging" >"$artifacts/fresh-packaging.txt" 2>&1
status=$?
check "it ran (exit $status)" test "$status" -eq 0
made() { compgen -G "build/release/$1_*_amd64.deb" >/dev/null; }
for package in quorvanelt quorvanelt-capture; do check "it made ${package}_*.deb" made "$package"; done

[ "$failures" -eq 0 ] || { echo "fresh clone: $failures failed (output in $artifacts/fresh-*.txt)"; exit 1; }
echo "fresh clone: the README's lines work"
