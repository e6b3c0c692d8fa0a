#!/usr/bin/env bash
# Soak under load: the Linux show and the Windows executable under Wine, each for a long run on
# a private Xvfb with a PulseAudio null sink whose monitor is recorded, while stress-ng keeps
# twice as many busy workers as there are cores. For each: the samples played as the song, the
# places where the stream lost its place or repeated, the longest break, frames per second
# (min and median over whole seconds), peak memory early on and at the end, and whether it
# exited 0 on Escape.
#
# Usage: tests/soak/run.sh [--minutes N] [--idle] [linux|wine]...   (default: 10 minutes, both)
#   --idle   no stress-ng beside the show
# Needs build/release with tests (soak-sound, soak-frames, e2e-watch) and build/windows.
# Results go to $QZ_SOAK_ARTIFACTS (default build/soak-artifacts): NAME-summary.txt and
# summary.txt, with the recordings, frame counts and window traces. Not part of ./test.sh.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

usage() { sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; }

minutes=10
load=1
shows=()
while [ $# -gt 0 ]; do
    case "$1" in
        -h | --help) usage; exit 0 ;;
        --minutes)
            [[ "${2:-}" =~ ^[1-9][0-9]*$ ]] || { echo "soak: --minutes wants a positive number" >&2; exit 2; }
            minutes="$2"
            shift 2
            ;;
        --idle) load=0; shift ;;
        linux | wine) shows+=("$1"); shift ;;
        *) echo "soak: unknown argument $1 (see --help)" >&2; exit 2 ;;
    esac
done
[ ${#shows[@]} -eq 0 ] && shows=(linux wine)

source "$repo/scripts/packages.sh"
source "$repo/tests/lib/services.sh"
source "$repo/tests/lib/observe.sh"

tools="$repo/build/release/tests"
e2e_tools="$tools/e2e"
linux_show="$repo/build/release/quorvanelt"
windows_show="$repo/build/windows/quorvanelt.exe"
song_file="$repo/build/release/resources/song.raw"
artifacts="${QZ_SOAK_ARTIFACTS:-$repo/build/soak-artifacts}"
for tool in "$tools/soak/soak-sound" "$tools/soak/soak-frames" "$e2e_tools/e2e-watch"; do
    [ -x "$tool" ] || { echo "soak: $tool is not built (build build/release with tests)" >&2; exit 1; }
done
[ -f "$song_file" ] || { echo "soak: $song_file is missing (build build/release)" >&2; exit 1; }
ensure_packages xvfb xauth x11-utils xdotool pulseaudio pulseaudio-utils sox stress-ng || exit 1
[[ " ${shows[*]} " == *" wine "* ]] && { ensure_packages_with_recommends wine wine64 || exit 1; }

screen_width=1024
screen_height=768
window_x=$(((screen_width - 640) / 2))
rest_y=$(((screen_height - 400) / 2))
settle_ms=30000  # memory is first read this long after the rest, when the show has warmed up

trap stop_services EXIT
trap 'exit 130' INT TERM
rm -rf "$artifacts"
mkdir -p "$artifacts"
work_dir=$(mktemp -d)

# start_soak_recorder RAW LOG: the sink's monitor recorded by a parec that the load does not
# starve (a larger buffer, and ahead of the busy workers), so that what it loses is not taken
# for the show's; returns once it records.
start_soak_recorder() {
    local i
    nice -n -15 parec -d nullsink.monitor --format=s16le --rate=44100 --channels=1 --raw --latency-msec=200 \
        >"$1" 2>"$2" &
    recorder_pid=$!
    track "$recorder_pid"
    for i in $(seq 100); do
        [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -ge 4410 ] && return 0
        sleep 0.05
    done
    return 1
}

# memory PID: "VmHWM VmRSS" in kB (the peak resident set so far, and the present one).
memory() { awk '/^VmHWM:/ {h=$2} /^VmRSS:/ {r=$2} END {print h, r}' "/proc/$1/status" 2>/dev/null; }

# fps_figures FRAMES FROM_MS TO_MS: "min median seconds" of the whole seconds within the span.
fps_figures() {
    awk -v from="$2" -v to="$3" '$1 >= from && $1 + 1000 <= to {print $2}' "$1" | sort -n |
        awk '{v[NR] = $1} END {if (NR == 0) print "none none 0"; else print v[1], v[int((NR + 1) / 2)], NR}'
}

start_x "${screen_width}x${screen_height}x24" || exit 1
start_sound || exit 1
if [ "$load" = 1 ]; then
    stress-ng --cpu $((2 * $(nproc))) >"$artifacts/stress-ng.txt" 2>&1 &
    track $!
    load_text="stress-ng with $((2 * $(nproc))) busy workers on $(nproc) cores"
else
    load_text="no load"
fi
echo "soak: ${minutes} minutes each, $load_text"

# soak NAME: one long run of the show NAME (linux or wine).
soak() {
    local name="$1" command raw="$work_dir/$1.raw" trace="$artifacts/$1-positions.txt"
    local frames="$artifacts/$1-frames.txt" log="$artifacts/$1-output.txt" summary="$artifacts/$1-summary.txt"
    local show_pid watch_pid frames_pid arrival early late request exited status_text end_seconds
    printf '\n== %s: %d minutes\n' "$name" "$minutes"
    if [ "$name" = linux ]; then
        [ -x "$linux_show" ] || { echo "$linux_show is not built" | tee "$summary"; return; }
        command=("$linux_show")
    else
        [ -f "$windows_show" ] || { echo "$windows_show is not built" | tee "$summary"; return; }
        prepare_wine
        wait_wine 300 || { echo "the Wine prefix was not made" | tee "$summary"; return; }
        command=(wine "$windows_show")
    fi
    start_soak_recorder "$raw" "$artifacts/$name-recorder.txt" || { echo "no recording" | tee "$summary"; return; }
    "${command[@]}" >"$log" 2>&1 &
    show_pid=$!
    track "$show_pid"
    # Watched once it is shown: SDL may make its window anew before that, on the way to its
    # drawing surface, and the watchers would follow the first one to its end.
    "$e2e_tools/e2e-watch" --find "$show_title" 60 >/dev/null
    "$e2e_tools/e2e-watch" "$show_title" "$trace" $((minutes * 60 + 120)) &
    watch_pid=$!
    track "$watch_pid"
    "$tools/soak/soak-frames" "$show_title" "$frames" $((minutes * 60 + 120)) &
    frames_pid=$!
    track "$frames_pid"

    if ! arrival=$(wait_rest "$trace" 60); then
        if kill -0 "$show_pid" 2>/dev/null; then
            stop_tree "$show_pid"
            status_text="still running, stopped"
        else
            wait "$show_pid"
            status_text="ended with exit status $?"
        fi
        echo "the window never came to rest: $status_text (output $log)" | tee "$summary"
        stop_recorder
        return
    fi
    sleep_until $((arrival + settle_ms))
    early=$(memory "$show_pid")
    sleep_until $((arrival + minutes * 60000))
    late=$(memory "$show_pid")
    request=$(now_ms)
    xdotool mousemove 512 400 key Escape
    wait_exit "$show_pid" 20
    exited=$(now_ms)
    sleep 0.5
    stop_recorder
    stop_pid "$watch_pid"
    stop_pid "$frames_pid"
    [ "$exit_status" = timeout ] && status_text="still running 20 s after Escape" ||
        status_text="exit status $exit_status, $((exited - request)) ms after Escape"

    # The song is followed up to a second before Escape (the fade comes after).
    end_seconds=$(awk -v n="$(recording_index "$raw" $((request - 1000)))" 'BEGIN {printf "%.3f", n / 44100}')
    "$tools/soak/soak-sound" "$raw" "$song_file" "$end_seconds" >"$work_dir/$name-sound.txt"
    local -A sound=()
    local key value
    while read -r key value; do sound[$key]=$value; done <"$work_dir/$name-sound.txt"
    read -r fps_min fps_median fps_seconds <<<"$(fps_figures "$frames" $((arrival + 5000)) $((request - 1000)))"
    read -r early_peak early_rss <<<"$early"
    read -r late_peak late_rss <<<"$late"
    {
        printf '%s: %d minutes on Xvfb, null sink recorded, %s\n' "$name" "$minutes" "$load_text"
        printf '  song samples played exactly: %s (%s s of song; %s s recorded, the song from %s s)\n' \
            "${sound[song_samples]:-?}" "${sound[song_seconds]:-?}" "${sound[recording_seconds]:-?}" \
            "${sound[song_start_seconds]:-?}"
        printf '  places where the stream lost its place: %s (%s samples of silence inserted, %s of song skipped)\n' \
            "${sound[lost_places]:-?}" "${sound[inserted_silence_samples]:-?}" "${sound[skipped_samples]:-?}"
        printf '  places where it repeated: %s (%s samples)\n' "${sound[repeats]:-?}" "${sound[repeated_samples]:-?}"
        printf '  longest break: %s ms; samples that were not the song: %s\n' "${sound[longest_gap_ms]:-?}" \
            "${sound[unmatched_samples]:-?}"
        printf '  frames per second: min %s, median %s (over %s whole seconds)\n' "$fps_min" "$fps_median" "$fps_seconds"
        printf '  peak memory: %s kB %d s after the rest, %s kB at the end (resident %s kB, then %s kB)\n' \
            "${early_peak:-?}" $((settle_ms / 1000)) "${late_peak:-?}" "${early_rss:-?}" "${late_rss:-?}"
        printf '  %s\n' "$status_text"
    } | tee "$summary"
    sox -t raw -r 44100 -e signed -b 16 -c 1 -L "$raw" "$artifacts/$name.flac" 2>/dev/null
    rm -f "$raw"
    if [ "$name" = wine ]; then
        WINEPREFIX="$wine_prefix" wineserver -k 2>/dev/null
        rm -rf "$wine_prefix"
        wine_prefix=""
    fi
}

for show in "${shows[@]}"; do soak "$show"; done
cat "$artifacts"/*-summary.txt >"$artifacts/summary.txt"
printf '\nSummary in %s\n' "$artifacts/summary.txt"
