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

source "$(dirname "$0")/../lib/base.sh"

minutes=10
load=1
shows=()
while [ $# -gt 0 ]; do
    case "$1" in
        -h | --help) script_help; exit 0 ;;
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

tools="$repo/build/release/tests"
need_built "$tools/soak/soak-sound" "$tools/soak/soak-frames" "$e2e_tools/e2e-watch" "$song_file"
ensure_packages "${x_packages[@]}" "${sound_packages[@]}" xdotool sox stress-ng || exit 1
[[ " ${shows[*]} " == *" wine "* ]] && { ensure_packages_with_recommends "${wine_packages[@]}" || exit 1; }

settle_ms=30000  # memory is first read this long after the rest, when the show has warmed up

begin_script "${QZ_SOAK_ARTIFACTS:-$repo/build/soak-artifacts}"

# memory PID: "VmHWM VmRSS" in kB (the peak resident set so far, and the present one).
memory() { awk '/^VmHWM:/ {h=$2} /^VmRSS:/ {r=$2} END {print h, r}' "/proc/$1/status" 2>/dev/null; }

# fps_figures FRAMES FROM_MS TO_MS: "min median seconds" of the whole seconds within the span.
fps_figures() {
    awk -v from="$2" -v to="$3" '$1 >= from && $1 + 1000 <= to {print $2}' "$1" | sort -n |
        awk '{v[NR] = $1} END {if (NR == 0) print "none none 0"; else print v[1], v[int((NR + 1) / 2)], NR}'
}

start_x || exit 1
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
    # A recorder that the load does not starve (a larger buffer, and ahead of the busy workers),
    # so that what it loses is not taken for the show's.
    start_recorder "$raw" "$artifacts/$name-recorder.txt" 1 200 -15 || { echo "no recording" | tee "$summary"; return; }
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
        remove_wine_prefix "$wine_prefix"
        wine_prefix=""
    fi
}

for show in "${shows[@]}"; do soak "$show"; done
cat "$artifacts"/*-summary.txt >"$artifacts/summary.txt"
printf '\nSummary in %s\n' "$artifacts/summary.txt"
