#!/usr/bin/env bash
# The packages as people get them. The .deb: its control fields, its dependencies met on this
# system, unpacked into a scratch root (dpkg -x) with its desktop entry validated, its icon and
# copyright looked at, and the installed show started on a private X server with no window
# manager, then ended with Escape. The .zip: the executable, the read-me and the licence; the
# executable's resources (its items, the version resource, the manifest).
#
# Usage: tests/install/run.sh DEB ZIP
# Environment: QZ_INSTALL_ARTIFACTS (default build/install-artifacts): the show's output, the
# screenshot of its window.
set -uo pipefail  # not -e: a failed check must not stop the others

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
source "$repo/scripts/packages.sh"
source "$repo/tests/e2e/lib/services.sh"   # start_x, track, stop_tree, stop_services, now_ms
source "$repo/tests/e2e/lib/observe.sh"    # show_title, grab, screenshot, wait_exit

if [ $# -ne 2 ] || [ "$1" = --help ]; then
    echo "usage: $0 DEB ZIP   (the packages that cpack made of the Linux and the Windows build)" >&2
    exit 2
fi
deb=$(realpath "$1")
zip=$(realpath "$2")
for package_file in "$deb" "$zip"; do
    [ -f "$package_file" ] || { echo "$package_file: no such file" >&2; exit 2; }
done

ensure_packages desktop-file-utils xvfb xauth x11-utils x11-apps xdotool imagemagick python3 python3-pefile file || exit 1

screen_width=1024
screen_height=768
window_x=$(((screen_width - 640) / 2))
rest_y=$(((screen_height - 400) / 2))

artifacts="${QZ_INSTALL_ARTIFACTS:-$repo/build/install-artifacts}"
rm -rf "$artifacts"
mkdir -p "$artifacts"
work_dir=$(mktemp -d)
root="$work_dir/root"
trap stop_services EXIT
trap 'exit 130' INT TERM

failures=0
pass() { echo "  ok: $1"; }
fail() { echo "  FAILED: $1"; failures=$((failures + 1)); }
# check WHAT COMMAND...: passes when the command succeeds.
check() {
    local what="$1"
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}

# The Expat text in Debian's copyright file, back to plain lines: the leading space off, " ." empty.
copyright_licence() {
    awk 'seen && /^ / { line = substr($0, 2); print (line == "." ? "" : line) }
         /^License: Expat$/ { seen = 0 } /^License: Expat$/ && ++n == 2 { seen = 1 }' "$1"
}
licence_grant() { sed -n '/^Permission is hereby granted/,$p' "$repo/LICENSE"; }

# desktop_key FILE KEY: the value of KEY in the entry's main group.
desktop_key() { sed -n "s/^$2=//p" "$1" | head -n 1; }

# window_place WINDOW: "x y" of the window as X has it, or nothing once it is gone.
window_place() {
    xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
                                          /Map State/ {m = $NF} END {if (m == "IsViewable") print x, y}'
}

# wait_for_rest TIMEOUT_S: prints the show's window once it has dropped in to its resting band.
wait_for_rest() {
    local deadline=$(($(now_ms) + $1 * 1000)) window="" x y
    while [ "$(now_ms)" -le "$deadline" ]; do
        [ -z "$window" ] && window=$(xwininfo -root -tree 2>/dev/null |
            awk -v t="\"$show_title\"" 'index($0, t) && / 640x400/ {print $1; exit}')
        if [ -n "$window" ]; then
            read -r x y <<<"$(window_place "$window")"
            if [ "${x:-}" = "$window_x" ] && [ "${y:-99999}" -le "$rest_y" ] && [ "$y" -ge $((rest_y - 60)) ]; then
                echo "$window"
                return 0
            fi
        fi
        sleep 0.05
    done
    return 1
}

echo "== The .deb: $deb"
check "it is the quorvanelt package" test "$(dpkg-deb -f "$deb" Package)" = quorvanelt
depends=$(dpkg-deb -f "$deb" Depends)
echo "  Depends: $depends"
check "its dependencies name the libraries the show links (from dpkg-shlibdeps)" \
    grep -qE '(^|, )libc6( |,|$).*libsdl2-2\.0-0' <<<"$depends"
simulate_install() { apt-get install -s "$deb" >"$artifacts/apt-simulation.txt" 2>&1; }
check "apt can meet its dependencies here (artifacts: apt-simulation.txt)" simulate_install
check "it unpacks into a scratch root" dpkg -x "$deb" "$root"

show="$root/usr/bin/quorvanelt"
entry="$root/usr/share/applications/quorvanelt.desktop"
icon="$root/usr/share/icons/hicolor/32x32/apps/quorvanelt.png"
copyright="$root/usr/share/doc/quorvanelt/copyright"
check "the show is in bin/" test -x "$show"
capture_help() { "$root/usr/bin/quorvanelt-capture" --help | grep -q -- '--mp4'; }
check "the recorder is in bin/ and answers --help" capture_help
validation=$(desktop-file-validate "$entry" 2>&1)
validation_status=$?
check "the desktop entry passes desktop-file-validate without a remark${validation:+ ($validation)}" \
    test "$validation_status" -eq 0 -a -z "$validation"
check "the entry starts the installed show" test -x "$root/usr/bin/$(desktop_key "$entry" Exec)"
check "the entry's icon is the installed one" test "$(desktop_key "$entry" Icon).png" = "$(basename "$icon")"
check "the icon is a 32x32 PNG" test "$(identify -format '%m %w %h' "$icon" 2>&1)" = "PNG 32 32"
check "the copyright file names the holder" grep -q "^Copyright: 2026 The Quorvanelt Zedeve1 developers$" "$copyright"
check "the copyright file carries LICENSE's terms word for word" \
    cmp -s <(copyright_licence "$copyright") <(licence_grant)

echo "== The installed show on a private X server"
if start_x "${screen_width}x${screen_height}x24"; then
    # SDL's dummy driver stands in for a sound device: the show plays into it.
    SDL_AUDIODRIVER=dummy "$show" >"$artifacts/show-output.txt" 2>&1 &
    show_pid=$!
    track "$show_pid"
    if window=$(wait_for_rest 20); then
        pass "its window drops in to rest at x = $window_x, y in $((rest_y - 60))..$rest_y"
        sleep 1
        grab "$work_dir/window.xwd" -id "$window" && convert "xwd:$work_dir/window.xwd" "png:$artifacts/window.png"
        colours=$(identify -format '%k' "$artifacts/window.png" 2>/dev/null)
        check "it shows the picture, not an empty window ($colours colours)" test "${colours:-0}" -ge 32
        xdotool mousemove $((window_x + 320)) $((rest_y + 100)) key Escape
        wait_exit "$show_pid" 10
        check "Escape ends it, with status 0 (status: $exit_status)" test "$exit_status" = 0
    else
        screenshot screen
        fail "its window drops in to rest within 20 s (screen: $artifacts/screen.png, output: $artifacts/show-output.txt)"
        stop_tree "$show_pid"
    fi
else
    fail "Xvfb starts"
fi

echo "== The .zip: $zip"
zip_listing=$(python3 -c 'import sys, zipfile; print(" ".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip")
check "it holds quorvanelt.exe, README.txt and LICENSE.txt, nothing else ($zip_listing)" \
    test "$zip_listing" = "LICENSE.txt README.txt quorvanelt.exe"
mkdir -p "$work_dir/zip"
python3 -m zipfile -e "$zip" "$work_dir/zip"
check "quorvanelt.exe is a 64-bit Windows GUI program" \
    grep -q "PE32+ executable (GUI) x86-64" <<<"$(file -b "$work_dir/zip/quorvanelt.exe")"
check "LICENSE.txt is LICENSE, in Windows lines" cmp -s <(tr -d '\r' <"$work_dir/zip/LICENSE.txt") "$repo/LICENSE"
check "the read-me names the licence" grep -q "LICENSE.txt" "$work_dir/zip/README.txt"
# Debian's python3, whatever python3 comes first on the PATH: pefile is its package.
windows_resources() {
    /usr/bin/python3 "$here/windows_resources.py" "$work_dir/zip/quorvanelt.exe" "$(dpkg-deb -f "$deb" Version)" "$repo/LICENSE"
}
check "quorvanelt.exe keeps its items as they were, describes itself and carries its manifest" windows_resources

if [ "$failures" -ne 0 ]; then
    echo "== $failures install checks FAILED (artifacts: $artifacts)"
    exit 1
fi
echo "== All install checks passed"
