#!/usr/bin/env bash
# Cold starts of the Windows executable under Wine: every run in a fresh Wine prefix, on a
# private Xvfb with no window manager and a private PulseAudio null sink, while stress-ng keeps
# twice as many busy workers as there are cores (a crash at exit showed most under load). Each
# run waits for the window to come to rest, lets the song play, presses Escape and waits for the
# process to end; its exit status is reported. Passes only if every run exits with status 0.
#
# Usage: tests/e2e/wine_cold_starts.sh [--runs N] [--idle] [EXE]
#   --runs N   how many cold starts (default 20)
#   --idle     no load beside the runs
#   EXE        the executable (default build/windows/quorvanelt.exe)
# Needs build/release with tests (for e2e-watch). Output of each run, and a summary, go to
# $QZ_E2E_ARTIFACTS/wine-cold-starts/ (default build/e2e-artifacts/wine-cold-starts/).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

usage() { sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; }

runs=20
load=1
exe="$repo/build/windows/quorvanelt.exe"
while [ $# -gt 0 ]; do
    case "$1" in
        -h | --help) usage; exit 0 ;;
        --runs)
            [[ "${2:-}" =~ ^[1-9][0-9]*$ ]] || { echo "wine_cold_starts: --runs wants a positive number" >&2; exit 2; }
            runs="$2"
            shift 2
            ;;
        --idle) load=0; shift ;;
        -*) echo "wine_cold_starts: unknown option $1 (see --help)" >&2; exit 2 ;;
        *) exe="$1"; shift ;;
    esac
done

source "$repo/scripts/packages.sh"
source "$here/lib/services.sh"
source "$here/lib/observe.sh"

e2e_tools="$repo/build/release/tests/e2e"
artifacts="${QZ_E2E_ARTIFACTS:-$repo/build/e2e-artifacts}/wine-cold-starts"
[ -f "$exe" ] || { echo "wine_cold_starts: $exe is not built (cmake --preset windows && cmake --build build/windows)" >&2; exit 1; }
[ -x "$e2e_tools/e2e-watch" ] || { echo "wine_cold_starts: $e2e_tools/e2e-watch is not built (build build/release with tests)" >&2; exit 1; }
ensure_packages xvfb xauth x11-utils xdotool pulseaudio pulseaudio-utils stress-ng || exit 1
ensure_packages_with_recommends wine wine64 || exit 1

screen_width=1024
screen_height=768
window_x=$(((screen_width - 640) / 2))
rest_y=$(((screen_height - 400) / 2))
rest_timeout=40  # s; a fresh prefix's first start is slow
play_ms=2000     # the song plays this long before Escape
exit_timeout=15  # s after Escape; Wine stalls about 2 s as the window leaves the screen

prefixes=()  # made for the runs; each deleted after its run
next_prefix=""
next_prefix_pid=""
cleanup() {
    local prefix
    for prefix in "${prefixes[@]}"; do
        [ -d "$prefix" ] && WINEPREFIX="$prefix" wineserver -k 2>/dev/null
        rm -rf "$prefix"
    done
    stop_services
}
trap cleanup EXIT
trap 'exit 130' INT TERM

rm -rf "$artifacts"
mkdir -p "$artifacts"
work_dir=$(mktemp -d)

# make_prefix N: starts making the prefix of run N in the background, without a display, so
# the next run's prefix is being made while this one goes on.
make_prefix() {
    next_prefix=$(mktemp -d)
    prefixes+=("$next_prefix")
    (export WINEPREFIX="$next_prefix"; env -u DISPLAY wineboot -i && env -u DISPLAY wineserver -w) \
        >"$artifacts/run-$1-wineboot.txt" 2>&1 &
    next_prefix_pid=$!
    track "$next_prefix_pid"
}

start_x "${screen_width}x${screen_height}x24" || exit 1
start_sound || exit 1
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ "$load" = 1 ]; then
    stress-ng --cpu $((2 * $(nproc))) >"$artifacts/stress-ng.txt" 2>&1 &
    track $!
    echo "load: stress-ng with $((2 * $(nproc))) busy workers"
fi

statuses=()
failures=0
started=$(now_ms)
make_prefix 1
for ((run = 1; run <= runs; run++)); do
    prefix="$next_prefix"
    if ! wait "$next_prefix_pid"; then
        echo "run $run: the prefix could not be made: $(tail -n 2 "$artifacts/run-$run-wineboot.txt")"
        statuses+=("no-prefix")
        failures=$((failures + 1))
        [ "$run" -lt "$runs" ] && make_prefix $((run + 1))
        continue
    fi
    [ "$run" -lt "$runs" ] && make_prefix $((run + 1))

    trace="$work_dir/run-$run-positions.txt"
    log="$artifacts/run-$run-output.txt"
    "$e2e_tools/e2e-watch" "$show_title" "$trace" 120 &
    watch_pid=$!
    track "$watch_pid"
    WINEPREFIX="$prefix" wine "$exe" >"$log" 2>&1 &
    show_pid=$!
    track "$show_pid"

    if arrival=$(wait_rest "$trace" "$rest_timeout"); then
        sleep_until $((arrival + play_ms))
        request=$(now_ms)
        xdotool mousemove 512 400 key Escape
        wait_exit "$show_pid" "$exit_timeout"
        took="$(($(now_ms) - request)) ms after Escape"
    else
        stop_tree "$show_pid"
        wait "$show_pid" 2>/dev/null
        exit_status="no-window"
        took="the window never rested within $rest_timeout s"
    fi
    stop_pid "$watch_pid"
    cp "$trace" "$artifacts/run-$run-positions.txt" 2>/dev/null
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null
    rm -rf "$prefix"

    statuses+=("$exit_status")
    [ "$exit_status" = 0 ] || failures=$((failures + 1))
    printf 'run %2d of %d: exit status %s (%s)\n' "$run" "$runs" "$exit_status" "$took" | tee -a "$artifacts/summary.txt"
done

{
    printf '\nexit statuses: %s\n' "${statuses[*]}"
    printf '%d of %d cold starts exited with status 0 (%d s in all)\n' $((runs - failures)) "$runs" \
        $((($(now_ms) - started) / 1000))
} | tee -a "$artifacts/summary.txt"
[ "$failures" -eq 0 ]
