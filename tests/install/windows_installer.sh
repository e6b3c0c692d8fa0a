#!/usr/bin/env bash
# The Windows installer as a user meets it, under Wine, in a fresh prefix with a home of its own.
# Silently and without a display: an older version installed, then this one over it (one entry
# left, the older one's files gone), all of it inside the user's profile and hive; the files (the
# .zip's, unchanged), the Start-menu shortcut, the uninstall entry, no desktop shortcut; the
# installed executable's resources. The show started from its shortcut drops in, refuses the
# installer while it runs and ends on Escape. The uninstaller, run as Windows runs it, silently:
# nothing of ours left, once the prefix has restarted. Then once more through the installer's
# pages, with the desktop shortcut asked for: it is made, an upgrade keeps it, the uninstaller
# takes it. Last, installs into folders of one's own (/D=): into one holding a file of the
# user's, and into one two levels below an empty one; uninstalled, each is as it was.
#
# Usage: tests/install/windows_installer.sh WINDOWS_BUILD INSTALLER ZIP
#   WINDOWS_BUILD: the build folder whose cpack made INSTALLER and ZIP; the older version is made from it.
# Environment: QZ_INSTALL_ARTIFACTS (default build/install-artifacts-windows): each step's output,
# the prefix's listings, the screenshots.
set -uo pipefail  # not -e: a failed check must not stop the others

here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/base.sh"
source "$repo/tests/lib/checks.sh"
source "$here/show_window.sh"

given_files 3 "WINDOWS_BUILD INSTALLER ZIP   (the Windows build folder, and the installer and .zip its cpack made)" "$@"
build=${given[0]} installer=${given[1]} zip=${given[2]}
[ -f "$build/CPackConfig.cmake" ] || { echo "$build: no CPack configuration (not a configured Windows build)" >&2; exit 2; }

ensure_packages_with_recommends "${wine_packages[@]}" || exit 1
ensure_packages "${x_packages[@]}" "${sound_packages[@]}" nsis cmake x11-apps xdotool imagemagick python3 \
    python3-pefile python3-liblnk || exit 1

begin_script "${QZ_INSTALL_ARTIFACTS:-$repo/build/install-artifacts-windows}"

version=$(sed -n 's/^project(Quorvanelt VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
older_version=0.0.1
publisher=$(sed -n 's/^Copyright (c) [0-9, -]* //p' "$repo/LICENSE")
product="Quorvanelt Zedeve1"
uninstall_key="HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
prefix_tool() { /usr/bin/python3 "$here/wine_prefix.py" "$@"; }  # Debian's python3: pefile and liblnk are its

prepare_wine_for_installers

# snapshot NAME: the prefix's files, folders and registry keys, and the home's, as NAME.txt;
# without the keys in which Wine keeps what it finds of the machine: the sound devices, once a
# program has played, and the network cards, at each start.
snapshot() {
    prefix_tool snapshot "$WINEPREFIX" "$HOME" | grep -v -E '^key (HKCU\\Software\\Wine\\Drivers|HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\MMDevices|HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards)(\\|$)' >"$artifacts/$1.txt"
}
# added BEFORE AFTER: what AFTER lists beyond BEFORE, the prefix's and the home's place written as
# PREFIX and HOME; removed: the other way round.
added() { LC_ALL=C comm -13 "$artifacts/$1.txt" "$artifacts/$2.txt" | sed "s|$WINEPREFIX|PREFIX|; s|$HOME|HOME|"; }
removed() { LC_ALL=C comm -23 "$artifacts/$1.txt" "$artifacts/$2.txt" | sed "s|$WINEPREFIX|PREFIX|; s|$HOME|HOME|"; }
one_line() { tr '\n' ';' <<<"$1" | sed 's/;$//; s/;/; /g'; }

# entry: the uninstall entry's values as NAME=VALUE lines (nothing when there is none);
# entry_value NAME: one of them.
entry=""
read_entry() { entry=$(prefix_tool values "$WINEPREFIX" "$uninstall_key\\$product"); }
entry_value() { sed -n "s/^$1=//p" <<<"$entry"; }
# our_entries: the names of the uninstall entries that call themselves the show, one a line.
our_entries() {
    local key
    prefix_tool subkeys "$WINEPREFIX" "$uninstall_key" | while read -r key; do
        prefix_tool values "$WINEPREFIX" "$uninstall_key\\$key" | grep -qx "DisplayName=$product" && echo "$key"
    done
}
# link_value LNK NAME: one of the shortcut's fields.
link_value() { prefix_tool link "$1" | sed -n "s/^$2=//p"; }

if ! wait_wine 180; then
    echo "== The Wine prefix was not made: $(tail -n 3 "$artifacts/wineboot-log.txt")"
    exit 1
fi
wine_user=""
for folder in "$WINEPREFIX"/drive_c/users/*; do
    [ "${folder##*/}" != Public ] && wine_user=${folder##*/} && break
done
profile="$WINEPREFIX/drive_c/users/$wine_user"
profile_windows="C:\\users\\$wine_user"
install_dir="$profile/AppData/Local/Programs/$product"
install_windows="$profile_windows\\AppData\\Local\\Programs\\$product"
start_menu_link="$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/$product.lnk"
start_menu_windows="$profile_windows\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\$product.lnk"
desktop_link="$profile/Desktop/$product.lnk"

echo "== An older version ($older_version), with a file this one no longer has, made from $build"
mkdir -p "$work_dir/older-files" "$work_dir/zip"
echo "A file only the older version installs." >"$work_dir/older-files/obsolete.txt"
(cd "$build" && cpack -G NSIS -B "$work_dir/older" -D CPACK_PACKAGE_VERSION="$older_version" \
    -D CPACK_PACKAGE_FILE_NAME="quorvanelt-$older_version-older" \
    -D CPACK_INSTALLED_DIRECTORIES="$work_dir/older-files;.") >"$artifacts/older-cpack.txt" 2>&1
older_installer="$work_dir/older/quorvanelt-$older_version-older-setup.exe"
check "cpack makes it (output: older-cpack.txt)" test -f "$older_installer"
python3 -m zipfile -e "$zip" "$work_dir/zip"

snapshot before
echo "== The older version installed silently (/S), without a display"
wine_run older-install "$older_installer" /S
check "the installer ends with status 0 (status: $status)" test "$status" = 0
read_entry
check "its entry gives its version ($(entry_value DisplayVersion))" test "$(entry_value DisplayVersion)" = "$older_version"
check "its extra file is installed" test -f "$install_dir/obsolete.txt"

echo "== This version ($version) installed over it, silently"
wine_run install "$installer" /S
check "the installer ends with status 0 (status: $status)" test "$status" = 0
snapshot installed
made=$(added before installed)
expected="file PREFIX/drive_c/users/$wine_user/AppData/Local/Programs/$product/LICENSE.txt
file PREFIX/drive_c/users/$wine_user/AppData/Local/Programs/$product/README.txt
file PREFIX/drive_c/users/$wine_user/AppData/Local/Programs/$product/Uninstall.exe
file PREFIX/drive_c/users/$wine_user/AppData/Local/Programs/$product/quorvanelt.exe
file PREFIX/drive_c/users/$wine_user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/$product.lnk
folder PREFIX/drive_c/users/$wine_user/AppData/Local/Programs
folder PREFIX/drive_c/users/$wine_user/AppData/Local/Programs/$product
key HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall
key HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product"
check "what the two installs made is this version's files, its shortcut and its entry, all in the user's profile and hive, nothing else ($(one_line "$made"))" \
    test "$made" = "$expected"
check "nothing that was there before is gone ($(one_line "$(removed before installed)"))" test -z "$(removed before installed)"
entries=$(our_entries)
check "one uninstall entry is the show's ($(one_line "$entries"))" test "$entries" = "$product"
read_entry
sed 's/^/    /' <<<"$entry"
for row in "DisplayName|$product" "DisplayVersion|$version" "Publisher|$publisher" \
    "DisplayIcon|$install_windows\\quorvanelt.exe,0" "InstallLocation|$install_windows" \
    "UninstallString|\"$install_windows\\Uninstall.exe\"" "QuietUninstallString|\"$install_windows\\Uninstall.exe\" /S" \
    "NoModify|1" "NoRepair|1"; do
    IFS='|' read -r name value <<<"$row"
    check "the entry's $name is $value" test "$(entry_value "$name")" = "$value"
done
kib=$(($(cat "$install_dir"/* | wc -c) / 1024))
size=$(entry_value EstimatedSize)
check "the entry's EstimatedSize is the installed files' size, $kib KiB ($size)" test "${size:-0}" -ge $((kib - 1)) -a "${size:-0}" -le $((kib + 1))
for file in quorvanelt.exe README.txt LICENSE.txt; do
    check "the installed $file is the .zip's, unchanged" cmp -s "$install_dir/$file" "$work_dir/zip/$file"
done
for row in "target|$install_windows\\quorvanelt.exe" "working_folder|$install_windows" \
    "icon|$install_windows\\quorvanelt.exe" "icon_index|0" "arguments|"; do
    IFS='|' read -r name value <<<"$row"
    check "the Start-menu shortcut's $name is ${value:-empty}" test "$(link_value "$start_menu_link" "$name")" = "$value"
done
check "there is no desktop shortcut, none having been asked for" test ! -e "$desktop_link"
installed_resources() { /usr/bin/python3 "$here/windows_resources.py" "$install_dir/quorvanelt.exe" "$version" "$repo/LICENSE"; }
check "the installed quorvanelt.exe keeps its items, describes itself and carries its manifest" installed_resources

echo "== The show started from its Start-menu shortcut, on a private X server and sound server"
# installer_refused: the installer, run while the show runs, stops before it changes anything.
installer_refused() {
    env -u DISPLAY timeout 300 wine "$installer" /S >"$artifacts/install-while-running.txt" 2>&1
    local refused=$?
    check "the installer, run while the show runs, refuses with status 2 (status: $refused)" test "$refused" = 2
}
if start_x && start_sound; then
    wine start /wait "$start_menu_windows" >"$artifacts/shortcut-output.txt" 2>&1 &
    show_pid=$!
    track "$show_pid"
    watch_show shortcut "$show_pid" 40 20 installer_refused
    env -u DISPLAY timeout 300 wineserver -w
    check "the installed show is still there, unchanged" cmp -s "$install_dir/quorvanelt.exe" "$work_dir/zip/quorvanelt.exe"
else
    fail "Xvfb and PulseAudio start"
fi

# uninstall NAME GONE: runs the entry's QuietUninstallString as Windows runs it, and checks that
# GONE (the outermost of the folders the installer made, or a file when it made none), the
# shortcuts and the entry are gone.
uninstall() {
    local command program arguments
    read_entry
    command=$(entry_value QuietUninstallString)
    program=$(sed -n 's/^"\([^"]*\)".*/\1/p' <<<"$command")
    arguments=$(sed 's/^"[^"]*" *//' <<<"$command")
    # shellcheck disable=SC2086
    wine_run "$1" "$program" $arguments
    check "the uninstaller ends with status 0 (status: $status)" test "$status" = 0
    check "the installed files and the folders made for them are gone (${2#"$WINEPREFIX/"})" test ! -e "$2"
    check "the Start-menu and desktop shortcuts are gone" test ! -e "$start_menu_link" -a ! -e "$desktop_link"
    check "the uninstall entry is gone" test -z "$(our_entries)"
}
# nothing_left NAME [BEFORE]: after a restart, the prefix and the home are as the snapshot BEFORE
# (default: before, taken before the first install) has them, but for the empty folder that the
# uninstaller's copy of itself ran from.
nothing_left() {
    local left before="${2:-before}"
    wine_run "$1-restart" wineboot -r
    snapshot "$1"
    left=$(added "$before" "$1" | grep -vx "folder PREFIX/drive_c/users/$wine_user/Temp/~nsu[0-9A-Za-z]*\.tmp")
    check "nothing of ours is left: no file, folder, key or shortcut ($(one_line "$left"))" test -z "$left"
    check "nothing that was there before is gone ($(one_line "$(removed "$before" "$1")"))" test -z "$(removed "$before" "$1")"
    added "$before" "$1" | grep -q "/Temp/~nsu" && echo "    (left: the empty folder in Temp the uninstaller ran from, a copy of itself; Windows clears Temp)"
}

echo "== Uninstalled silently, as Windows runs the entry's QuietUninstallString"
uninstall uninstall "$profile/AppData/Local/Programs"
nothing_left uninstalled

echo "== Installed through the installer's pages, with the desktop shortcut asked for"
if [ -n "${DISPLAY:-}" ]; then
    wine "$installer" >"$artifacts/pages-install.txt" 2>&1 &
    installer_pid=$!
    track "$installer_pid"
    # page NAME [KEY...]: the keys on the page showing, a screenshot of it, and Return, which takes
    # the default button; by keyboard, as a person without a mouse goes through the pages. On the
    # first, the components' list has the focus and its second line is the desktop shortcut.
    page() {
        sleep 1.5
        [ $# -gt 1 ] && xdotool key "${@:2}" && sleep 0.3
        screenshot "page-$1"
        xdotool key Return
    }
    for _ in $(seq 100); do
        xwininfo -root -tree | grep -q "\"$product Setup" && break
        sleep 0.2
    done
    page components Down space
    page folder
    for _ in $(seq 150); do [ -e "$install_dir/Uninstall.exe" ] && break; sleep 0.2; done
    page finish
    wait_exit "$installer_pid" 30
    env -u DISPLAY timeout 300 wineserver -w
    check "the installer ends with status 0 (status: $exit_status; pages: page-*.png)" test "$exit_status" = 0
    check "the desktop shortcut is made, to the installed show" \
        test "$(link_value "$desktop_link" target)" = "$install_windows\\quorvanelt.exe"
    wine_run reinstall "$installer" /S
    check "installed again silently, the desktop shortcut is kept" test -e "$desktop_link"
    uninstall uninstall-pages "$profile/AppData/Local/Programs"
    nothing_left uninstalled-pages
else
    fail "a display for the installer's pages"
fi

echo "== Installed silently into folders of one's own (/D=), and uninstalled: only what was made goes"
# One folder of the user's holds a file of theirs; the other is empty, and must stay so.
games="$WINEPREFIX/drive_c/Games"
shelf="$WINEPREFIX/drive_c/Shelf"
mkdir -p "$games" "$shelf"
echo "A file of the user's." >"$games/mine.txt"
snapshot before-own-folders
# Each: the folder as /D= names it, the same on disk, what the uninstaller must take.
for row in "C:\\Games|$games|$games/quorvanelt.exe" \
    "C:\\Shelf\\Shows\\Quorvanelt|$shelf/Shows/Quorvanelt|$shelf/Shows"; do
    IFS='|' read -r folder_windows folder gone <<<"$row"
    name="own-folder-${folder_windows//[^A-Za-z]/}"
    wine_run "$name-install" "$installer" /S "/D=$folder_windows"
    check "installed into $folder_windows (status $status)" test "$status" = 0 -a -f "$folder/quorvanelt.exe"
    uninstall "$name-uninstall" "$gone"
    nothing_left "$name-uninstalled" before-own-folders
done

if [ "$failures" -ne 0 ]; then
    echo "== $failures Windows installer checks FAILED (artifacts: $artifacts)"
    exit 1
fi
echo "== All Windows installer checks passed"
