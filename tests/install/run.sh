#!/usr/bin/env bash
# The packages as people get them, held to their ecosystems' own checks. The two .debs: lintian
# (no error, no warning), their dependencies met on this system, each unpacked into a scratch root
# of its own (dpkg -x) and what it holds; each one's changelog, copyright and man page; the
# show's desktop entry, icon and AppStream metadata with its screenshot; the installed show
# started on a private X server with no window manager and ended with Escape, then once more
# without the X fonts, a sound device or zenity. The .zip: the executable, the read-me and the
# licence; the executable's resources (its items, the version resource, the manifest).
#
# Usage: tests/install/run.sh SHOW_DEB CAPTURE_DEB ZIP
# Environment: QZ_INSTALL_ARTIFACTS (default build/install-artifacts): lintian's report, the
# show's output, the screenshot of its window.
set -uo pipefail  # not -e: a failed check must not stop the others

here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/base.sh"
source "$repo/tests/lib/checks.sh"
source "$here/show_window.sh"

given_files 3 "SHOW_DEB CAPTURE_DEB ZIP   (the packages that cpack made of the Linux and the Windows build)" "$@"
show_deb=${given[0]} capture_deb=${given[1]} zip=${given[2]}

ensure_packages "${x_packages[@]}" desktop-file-utils x11-apps xdotool imagemagick python3 python3-pefile file \
    dpkg-dev lintian appstream man-db || exit 1

begin_script "${QZ_INSTALL_ARTIFACTS:-$repo/build/install-artifacts}"

# The Expat text in Debian's copyright file, back to plain lines: the leading space off, " ." empty.
copyright_licence() {
    awk 'seen && /^ / { line = substr($0, 2); print (line == "." ? "" : line) }
         /^License: Expat$/ { seen = 0 } /^License: Expat$/ && ++n == 2 { seen = 1 }' "$1"
}
licence_grant() { sed -n '/^Permission is hereby granted/,$p' "$repo/LICENSE"; }
licence_holder() { sed -n 's/^Copyright (c) //p' "$repo/LICENSE"; }

# desktop_key FILE KEY: the value of KEY in the entry's main group.
desktop_key() { sed -n "s/^$2=//p" "$1" | head -n 1; }

# files_in DEB: the files it holds, one a line, sorted; the AppStream file's id (a build setting)
# as ID.
files_in() {
    dpkg-deb -c "$1" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' |
        sed 's|^usr/share/metainfo/.*\.metainfo\.xml$|usr/share/metainfo/ID.metainfo.xml|' | sort
}

# man_warnings PAGE: what man says of the page as lintian runs it; nothing when it is clean.
man_warnings() { LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$1" 2>&1 >/dev/null; }

# run_show NAME ENV...: the installed show with the environment's NAME=VALUE words added, on the
# X server that DISPLAY names, its output kept as NAME-output.txt. Checks that it drops in to
# rest and shows the picture, then ends it with Escape. Sets show_output.
run_show() {
    local name="$1" show_pid
    shift
    show_output="$artifacts/$name-output.txt"
    env "$@" "$show" >"$show_output" 2>&1 &
    show_pid=$!
    track "$show_pid"
    watch_show "$name" "$show_pid" 20 10
}

echo "== lintian, Debian's checker of packages, on both .debs"
lintian --pedantic --display-info --fail-on error,warning "$show_deb" "$capture_deb" 2>&1 |
    grep -v 'running with root privileges' >"$artifacts/lintian.txt"
lintian_status=${PIPESTATUS[0]}
sed 's/^/    /' "$artifacts/lintian.txt"
check "it finds no error and no warning (status $lintian_status; the rest above, and in lintian.txt)" \
    test "$lintian_status" -eq 0 -a -z "$(grep -E '^[EW]: ' "$artifacts/lintian.txt")"

simulate_install() { apt-get install -s "$show_deb" "$capture_deb" >"$artifacts/apt-simulation.txt" 2>&1; }
check "apt can meet both packages' dependencies here (artifacts: apt-simulation.txt)" simulate_install

# What each package is: its file, its name, the library its binary links beside libc (its
# dependencies come from dpkg-shlibdeps), what it recommends, and every file it holds.
show_files="usr/bin/quorvanelt
usr/share/applications/quorvanelt.desktop
usr/share/doc/quorvanelt/changelog.gz
usr/share/doc/quorvanelt/copyright
usr/share/icons/hicolor/128x128/apps/quorvanelt.png
usr/share/icons/hicolor/256x256/apps/quorvanelt.png
usr/share/icons/hicolor/32x32/apps/quorvanelt.png
usr/share/icons/hicolor/48x48/apps/quorvanelt.png
usr/share/icons/hicolor/64x64/apps/quorvanelt.png
usr/share/man/man6/quorvanelt.6.gz
usr/share/metainfo/ID.metainfo.xml
usr/share/quorvanelt/screenshot.png"
capture_files="usr/bin/quorvanelt-capture
usr/share/doc/quorvanelt-capture/changelog.gz
usr/share/doc/quorvanelt-capture/copyright
usr/share/man/man1/quorvanelt-capture.1.gz"
packages=(
    "$show_deb|quorvanelt|libsdl2-2\.0-0|xfonts-base|show_files|man6/quorvanelt.6.gz"
    "$capture_deb|quorvanelt-capture|libpng16-16|ffmpeg|capture_files|man1/quorvanelt-capture.1.gz"
)
for row in "${packages[@]}"; do
    IFS='|' read -r deb name library recommends files_list page <<<"$row"
    root="$work_dir/root-$name"
    echo "== The .deb $name: $deb"
    check "it is the $name package" test "$(dpkg-deb -f "$deb" Package)" = "$name"
    depends=$(dpkg-deb -f "$deb" Depends)
    check "it depends on libc6 and $library, as dpkg-shlibdeps found (Depends: $depends)" \
        grep -qE "(^|, )libc6( |,|\$).*(^|, )$library( |,|\$)" <<<"$depends"
    check "it recommends $recommends (Recommends: $(dpkg-deb -f "$deb" Recommends))" \
        test "$(dpkg-deb -f "$deb" Recommends)" = "$recommends"
    listing=$(files_in "$deb")
    check "it holds what it should and nothing else:$(sed 's/^/ /' <<<"$listing" | tr -d '\n')" \
        test "$listing" = "${!files_list}"
    check "it unpacks into a scratch root of its own" dpkg -x "$deb" "$root"

    doc="$root/usr/share/doc/$name"
    zcat "$doc/changelog.gz" >"$work_dir/changelog-$name" 2>/dev/null
    changelog_warnings=$(dpkg-parsechangelog -l "$work_dir/changelog-$name" 2>&1 >/dev/null)
    check "its changelog.gz reads as Debian's changelog${changelog_warnings:+ ($changelog_warnings)}" \
        test -s "$work_dir/changelog-$name" -a -z "$changelog_warnings"
    changelog_version=$(dpkg-parsechangelog -l "$work_dir/changelog-$name" -S Version 2>/dev/null)
    changelog_maintainer=$(dpkg-parsechangelog -l "$work_dir/changelog-$name" -S Maintainer 2>/dev/null)
    check "its newest entry is the package's version, signed by its maintainer ($changelog_version, $changelog_maintainer)" \
        test "$changelog_version" = "$(dpkg-deb -f "$deb" Version)" -a "$changelog_maintainer" = "$(dpkg-deb -f "$deb" Maintainer)"
    check "its copyright file names LICENSE's holder" grep -qx "Copyright: $(licence_holder)" "$doc/copyright"
    check "its copyright file carries LICENSE's terms word for word" \
        cmp -s <(copyright_licence "$doc/copyright") <(licence_grant)

    page_file="$root/usr/share/man/$page"
    warnings=$(man_warnings "$page_file")
    check "man -l renders its page, $page, without a warning${warnings:+ ($warnings)}" \
        test -f "$page_file" -a -z "$warnings"
    check "the page's NAME is $name" grep -qE "^ +$name +- " <<<"$(LC_ALL=C MANWIDTH=80 man -l "$page_file" 2>/dev/null)"
done

echo "== The show's desktop entry, icon and AppStream metadata"
root="$work_dir/root-quorvanelt"
show="$root/usr/bin/quorvanelt"
entry="$root/usr/share/applications/quorvanelt.desktop"
icon_sizes="32 48 64 128 256"
metainfo=$(ls "$root"/usr/share/metainfo/*.metainfo.xml 2>/dev/null | head -n 1)
validation=$(desktop-file-validate "$entry" 2>&1)
validation_status=$?
check "the desktop entry passes desktop-file-validate without a remark${validation:+ ($validation)}" \
    test "$validation_status" -eq 0 -a -z "$validation"
check "the entry starts the installed show" test -x "$root/usr/bin/$(desktop_key "$entry" Exec)"
icon_name=$(desktop_key "$entry" Icon)
for size in $icon_sizes; do
    icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon_name.png"
    check "the entry's icon, $icon_name, is a ${size}x${size} PNG in hicolor's ${size}x${size} folder" \
        test "$(identify -format '%m %w %h' "$icon" 2>&1)" = "PNG $size $size"
done
# What AppStream reads beside the entry: the icon by its name in the theme, and the same categories.
read -r stock_icon categories <<<"$(python3 -c '
import sys, xml.etree.ElementTree as ElementTree
component = ElementTree.parse(sys.argv[1])
icons = [icon.text for icon in component.findall("icon") if icon.get("type") == "stock"]
print(";".join(icons) or "-", "".join(c.text + ";" for c in component.findall("categories/category")) or "-")' \
    "$metainfo" 2>/dev/null)"
check "the AppStream metadata names the entry's icon, $icon_name (it names: ${stock_icon:-nothing})" \
    test "$stock_icon" = "$icon_name"
check "the AppStream metadata's categories are the entry's (metadata: $categories, entry: $(desktop_key "$entry" Categories))" \
    test "$categories" = "$(desktop_key "$entry" Categories)"
# The file alone, then the tree as installed: the file is named by its id, and the desktop entry
# it launches is there.
for row in "validate|$metainfo" "validate-tree|$root"; do
    IFS='|' read -r command target <<<"$row"
    report="$artifacts/appstream-$command.txt"
    appstreamcli "$command" --no-net "$target" >"$report" 2>&1
    status=$?
    check "appstreamcli $command --no-net passes ($(grep -v '^ *$' "$report" | tail -n 1); artifacts: ${report##*/})" \
        test "$status" -eq 0
done
read -r declared_width declared_height <<<"$(python3 -c '
import sys, xml.etree.ElementTree as ElementTree
image = ElementTree.parse(sys.argv[1]).find("screenshots/screenshot/image")
print(image.get("width"), image.get("height"))' "$metainfo" 2>/dev/null)"
shot=$(identify -format '%m %w %h' "$root/usr/share/quorvanelt/screenshot.png" 2>&1)
check "the screenshot it declares (${declared_width:-?} x ${declared_height:-?}) is the shipped PNG ($shot)" \
    test "$shot" = "PNG ${declared_width:-} ${declared_height:-}"
colours=$(identify -format '%k' "$root/usr/share/quorvanelt/screenshot.png" 2>/dev/null)
check "the screenshot shows the picture and the spiral ($colours colours)" test "${colours:-0}" -ge 32

echo "== The show's man page"
show_page=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$root/usr/share/man/man6/quorvanelt.6.gz" 2>/dev/null)
synopsis=$(sed -n '/^SYNOPSIS/,/^[A-Z]/p' <<<"$show_page")
unlisted=$("$show" --help 2>&1 | head -n 1 | grep -oE -- '--[a-z0-9][a-z0-9-]*' |
    while read -r option; do grep -qF -- "quorvanelt $option" <<<"$synopsis" || echo "$option"; done | tr '\n' ' ')
check "its SYNOPSIS lists every option of the show's usage line${unlisted:+ (missing: $unlisted)}" test -z "$unlisted"
alt_f4=$(python3 "$here/alt_f4_claims.py" "$repo/docs/desktops.md" <(cat <<<"$show_page") 2>&1)
check "it says of Alt+F4 what docs/desktops.md's table of desktops says${alt_f4:+ ($(tr '\n' ';' <<<"$alt_f4"))}" \
    test -z "$alt_f4"

echo "== The recorder as installed"
capture="$work_dir/root-quorvanelt-capture/usr/bin/quorvanelt-capture"
capture_help=$("$capture" --help 2>&1)
check "it answers --help" grep -q -- '--mp4' <<<"$capture_help"
capture_page=$(LC_ALL=C MANWIDTH=200 man -l "$work_dir/root-quorvanelt-capture/usr/share/man/man1/quorvanelt-capture.1.gz" 2>/dev/null)
undocumented=$(grep -oE -- '--[a-z0-9][a-z0-9-]*' <<<"$capture_help" | sort -u |
    while read -r option; do grep -qF -- "$option" <<<"$capture_page" || echo "$option"; done | tr '\n' ' ')
check "its man page documents every option --help names${undocumented:+ (missing: $undocumented)}" test -z "$undocumented"
capture_page80=$(LC_ALL=C MANWIDTH=80 man -l "$work_dir/root-quorvanelt-capture/usr/share/man/man1/quorvanelt-capture.1.gz" 2>/dev/null)
wide=$(awk 'length($0) > 80' <<<"$capture_page80" | head -n 1)
check "its man page fits 80 columns${wide:+ (not: $wide)}" test -z "$wide"
# The page's examples as they are copied off an 80-column terminal, run in a folder of their own.
examples_dir="$work_dir/examples"
mkdir -p "$examples_dir"
awk '/^EXAMPLES/ { on = 1; next } /^[A-Z]/ { on = 0 } on && /^           [^ ]/ { print substr($0, 12) }
     on && /^               / { print substr($0, 12) }' <<<"$capture_page80" >"$examples_dir/examples.sh"
run_examples() {
    (cd "$examples_dir" && PATH="$(dirname "$capture"):$PATH" bash -e -o pipefail examples.sh \
        >"$artifacts/capture-examples.txt" 2>&1)
}
check "its man page's $(grep -c '^quorvanelt-capture' "$examples_dir/examples.sh") examples run as copied (artifacts: capture-examples.txt)" \
    run_examples
check "and make what they say" test -s "$examples_dir/show.mp4" -a -s "$examples_dir/sound.wav" -a -s "$examples_dir/show.mkv" \
    -a -s "$examples_dir/frames/frame-000179.png"

echo "== The installed show on a private X server"
if start_x; then
    # SDL's dummy driver stands in for a sound device: the show plays into it.
    run_show show SDL_AUDIODRIVER=dummy
else
    fail "Xvfb starts"
fi

# An X server with only its built-in fonts stands for a system without xfonts-base: SDL cannot
# draw its message box in them, and with no zenity on the PATH to draw it either, the message
# goes to stderr. The show runs on without sound.
echo "== The installed show without the X fonts, a sound device or zenity"
mkdir -p "$work_dir/empty-path"
if start_x -fp built-ins; then
    check "the X server has no font SDL's box could use" \
        test -z "$(xlsfonts -fn '*-iso10646-1' 2>/dev/null)"
    run_show show-without-fonts SDL_AUDIODRIVER=no-such-driver PATH="$work_dir/empty-path"
    check "it says on stderr that it has no sound device" grep -qF "Can't open the SoundServer." "$show_output"
else
    fail "Xvfb starts with its built-in fonts alone"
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
    /usr/bin/python3 "$here/windows_resources.py" "$work_dir/zip/quorvanelt.exe" "$(dpkg-deb -f "$show_deb" Version)" "$repo/LICENSE"
}
check "quorvanelt.exe keeps its items as they were, describes itself and carries its manifest" windows_resources

if [ "$failures" -ne 0 ]; then
    echo "== $failures install checks FAILED (artifacts: $artifacts)"
    exit 1
fi
echo "== All install checks passed"
