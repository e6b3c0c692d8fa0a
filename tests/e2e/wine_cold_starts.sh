#!/usr/bin/env bash
# Cold starts of the Windows executable under Wine: every run in a fresh Wine prefix, on a
# private Xvfb with no window manager and a private PulseAudio null sink. Each run waits for the
# window to come to rest, then stress-ng keeps two busy workers on every core the script may use
# while the song plays, Escape is pressed and the process ends (a crash at exit showed under such
# load); its exit status is reported. Passes only if every run exits with status 0.
#
# One prefix is made before anything else runs, and each run gets a copy of it: as fresh as a
# prefix of its own, with nothing slow left to do, and the start itself has the machine to itself
# (a start under such load can take minutes on two cores). A first run without load (run 0,
# which must exit 0 too) times the window's way to rest and the end after Escape; the others are
# allowed several times as long.
#
# Each run's Wine server is started here in the foreground, so that it stays in this script's
# session. Left to start itself, it leaves the session, and with autogroups (one scheduling group
# per session) a server alone in its group was now and then given no processor for over a minute
# on two cores while the load ran, which is not what this test is about.
#
# Usage: tests/e2e/wine_cold_starts.sh [--runs N] [--idle] [EXE]
#   --runs N   how many cold starts after the first (default 20)
#   --idle     no load at the end of the runs
#   EXE        the executable (default build/windows/quorvanelt.exe)
# Needs build/release with tests (for e2e-watch). Output of each run, and a summary, go to
# $QZ_E2E_ARTIFACTS/wine-cold-starts/ (default build/e2e-artifacts/wine-cold-starts/).
set -uo pipefail

source "$(dirname "$0")/lib/suite.sh"

runs=20
load=1
exe="$windows_show"
while [ $# -gt 0 ]; do
    case "$1" in
        -h | --help) script_help; exit 0 ;;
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

need_built "$exe" "$e2e_tools/e2e-watch"
ensure_packages "${x_packages[@]}" "${sound_packages[@]}" xdotool stress-ng || exit 1
ensure_packages_with_recommends "${wine_packages[@]}" || exit 1

play_ms=2000          # the song plays this long before Escape
first_rest_timeout=60 # s; the first start, without load, sets the others' limits
# s after Escape; the end takes about 2.5 s, 2 s of it Wine's wait for a window manager as the
# window leaves the screen (tests/e2e/lib/suite.sh)
first_exit_timeout=30
slack=4               # a run may take this many times as long as the first
least_timeout=20      # s, for either limit (a busy machine starts Wine slower)

master=""    # the prefix every run copies
prefix=""    # the current run's copy
server_pid="" # its Wine server
cleanup() {
    remove_wine_prefix "$prefix"
    remove_wine_prefix "$master"
    stop_services
}
begin_script "${QZ_E2E_ARTIFACTS:-$repo/build/e2e-artifacts}/wine-cold-starts"
trap cleanup EXIT
wine_environment

suite_started=$(now_ms)
master=$(mktemp -d)
made_from=$(now_ms)
if ! make_wine_prefix "$master" >"$artifacts/wineboot.txt" 2>&1; then
    echo "wine_cold_starts: the Wine prefix could not be made: $(tail -n 2 "$artifacts/wineboot.txt")" >&2
    exit 1
fi
echo "prefix made in $((($(now_ms) - made_from) / 1000)) s"

start_x || exit 1
start_sound || exit 1

# start_wineserver: the current prefix's server, in the foreground and this session, once it
# listens (its socket is among its open files).
start_wineserver() {
    local i
    WINEPREFIX="$prefix" wineserver -f >>"$artifacts/wineserver.txt" 2>&1 &
    server_pid=$!
    track "$server_pid"
    for ((i = 0; i < 100; i++)); do
        [ -n "$(find "/proc/$server_pid/fd" -lname 'socket:*' 2>/dev/null)" ] && return 0
        kill -0 "$server_pid" 2>/dev/null || return 1
        sleep 0.05
    done
    return 1
}

# cold_start RUN REST_TIMEOUT_S EXIT_TIMEOUT_S LOAD: one run in a fresh copy of the prefix, with
# the load from its rest to its end when LOAD is 1. Sets exit_status (a number, "timeout",
# "no-window", "no-server" or "no-prefix"), rest_ms (launch to rest) and exit_ms (Escape to the
# end), and prints the run's line.
cold_start() {
    local run="$1" rest_timeout="$2" exit_timeout="$3" with_load="$4" trace log watch_pid show_pid launched arrival
    local request took load_pid=""
    prefix="$work_dir/prefix-$run"
    rest_ms="" exit_ms=""
    if ! cp -a "$master" "$prefix"; then
        exit_status="no-prefix"
        end_run "$run" "the prefix could not be copied"
        return
    fi
    trace="$work_dir/run-$run-positions.txt"
    log="$artifacts/run-$run-output.txt"
    if ! start_wineserver; then
        exit_status="no-server"
        end_run "$run" "the Wine server did not start within 5 s"
        return
    fi
    "$e2e_tools/e2e-watch" "$show_title" "$trace" $((rest_timeout + exit_timeout + 30)) &
    watch_pid=$!
    track "$watch_pid"
    launched=$(now_ms)
    WINEPREFIX="$prefix" wine "$exe" >"$log" 2>&1 &
    show_pid=$!
    track "$show_pid"

    if arrival=$(wait_rest "$trace" "$rest_timeout"); then
        rest_ms=$((arrival - launched))
        if [ "$with_load" = 1 ]; then
            stress-ng --cpu "$load_workers" >>"$artifacts/stress-ng.txt" 2>&1 &
            load_pid=$!
            track "$load_pid"
        fi
        sleep_until $((arrival + play_ms))
        request=$(now_ms)
        xdotool mousemove 512 400 key Escape
        wait_exit "$show_pid" "$exit_timeout"
        exit_ms=$(($(now_ms) - request))
        [ -n "$load_pid" ] && stop_tree "$load_pid"
        took="at rest $rest_ms ms after the launch, ended $exit_ms ms after Escape"
    else
        stop_tree "$show_pid"
        exit_status="no-window"
        took="the window never rested within $rest_timeout s"
    fi
    stop_pid "$watch_pid"
    cp "$trace" "$artifacts/run-$run-positions.txt" 2>/dev/null
    end_run "$run" "$took"
}

# end_run RUN HOW: ends the run's server, deletes its prefix and prints its line.
end_run() {
    stop_wine "$prefix"
    [ -n "$server_pid" ] && stop_pid "$server_pid"
    server_pid=""
    remove_folder "$prefix"
    prefix=""
    printf 'run %2d of %d: exit status %s (%s)\n' "$1" "$runs" "$exit_status" "$2" | tee -a "$artifacts/summary.txt"
}

statuses=()
failures=0
note() {  # note STATUS: counts a run's status
    statuses+=("$1")
    [ "$1" = 0 ] || failures=$((failures + 1))
}

# The first start, alone on the machine: its times set the limits for the rest.
echo "run 0: without load, to time a start on this machine"
cold_start 0 "$first_rest_timeout" "$first_exit_timeout" 0
note "$exit_status"
if [ "$exit_status" != 0 ] || [ -z "$rest_ms" ]; then
    printf '\nthe first start, without load, did not end well: no runs under load\n' | tee -a "$artifacts/summary.txt"
    exit 1
fi
limit() {  # limit MS: seconds allowed for what took MS without load
    local seconds=$(((slack * $1 + 999) / 1000))
    echo $((seconds > least_timeout ? seconds : least_timeout))
}
rest_timeout=$(limit "$rest_ms")
exit_timeout=$(limit "$exit_ms")
echo "limits: at rest within $rest_timeout s, ended within $exit_timeout s of Escape"

load_workers=$((2 * $(nproc)))  # the cores this script may use (taskset narrows them)
[ "$load" = 1 ] && echo "load from each run's rest to its end: stress-ng with $load_workers busy workers"
for ((run = 1; run <= runs; run++)); do
    cold_start "$run" "$rest_timeout" "$exit_timeout" "$load"
    note "$exit_status"
done

{
    printf '\nexit statuses: %s\n' "${statuses[*]}"
    printf '%d of %d cold starts exited with status 0 (%d s in all, the prefix included)\n' \
        $((runs + 1 - failures)) $((runs + 1)) $((($(now_ms) - suite_started) / 1000))
} | tee -a "$artifacts/summary.txt"
[ "$failures" -eq 0 ]
