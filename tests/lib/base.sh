# What every test script loads first: where the repository and its builds are, the package
# installer, the servers (services.sh) and the looking at the screen (observe.sh), the screen's
# geometry, and the script's --help. Safe under set -e and set -u.

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$repo/scripts/packages.sh"
source "$repo/tests/lib/services.sh"
source "$repo/tests/lib/observe.sh"

# The builds the scripts run and judge by.
linux_show="$repo/build/release/quorvanelt"
windows_show="$repo/build/windows/quorvanelt.exe"
e2e_tools="$repo/build/release/tests/e2e"
song_file="$repo/build/release/resources/song.raw"
picture_file="$repo/build/release/resources/background.bmp"

# screen_geometry WIDTH HEIGHT: the screen the show runs on, and where its 640x400 window rests
# there: window_x across, centred, and rest_y, the top of the band it bobs in (60 px high).
screen_geometry() {
    screen_width=$1
    screen_height=$2
    window_x=$(((screen_width - 640) / 2))
    rest_y=$(((screen_height - 400) / 2))
}
screen_geometry 1024 768

# script_help: the script's opening comment without its #s, as its --help.
script_help() { awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; }

# need_built FILE...: returns when every FILE is there; otherwise exits (status 1) with one line
# naming those that are not.
need_built() {
    local missing=() file
    for file in "$@"; do
        if [ ! -f "$file" ]; then missing+=("${file#"$repo/"}"); fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "$(basename "$0"): not built: ${missing[*]} (build build/release with tests, and build/windows, first)" >&2
    exit 1
}

# given_files COUNT USAGE ARGUMENT...: the script's COUNT arguments, each a file or folder that
# is there; sets given to their absolute paths. With --help, "usage: SCRIPT USAGE" on stdout and
# exits 0; a wrong count or a missing one exits 2.
given_files() {
    local count="$1" usage="usage: $0 $2" argument
    shift 2
    if [ "${1:-}" = --help ]; then
        echo "$usage"
        exit 0
    fi
    if [ $# -ne "$count" ]; then
        echo "$usage" >&2
        exit 2
    fi
    given=()
    for argument in "$@"; do
        [ -e "$argument" ] || { echo "$argument: no such file" >&2; exit 2; }
        given+=("$(realpath "$argument")")
    done
}
