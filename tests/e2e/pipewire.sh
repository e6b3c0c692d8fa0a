#!/usr/bin/env bash
# The Linux show under PipeWire, on a private X server with no window manager:
#   pipewire-no-session  PipeWire without its session manager, where no stream ever starts: the
#                        show gives the sound device up after 2 s, shows its box 1.9 to 3 s from
#                        the start, then the silent show drops in and ends on Escape after the fall;
#   pipewire-song        PipeWire with it and a null sink: the song plays sample for sample, and
#                        fades on Escape, as through PulseAudio (tests/e2e/run.sh).
# Usage: tests/e2e/pipewire.sh [RUN...]. Environment: QZ_E2E_ARTIFACTS (default
# build/e2e-artifacts/pipewire). Needs the release build with its tests (the suite's tools).
set -uo pipefail  # not -e: a failed check must not stop the others

source "$(dirname "$0")/lib/suite.sh"
if [ "${1:-}" = -h ] || [ "${1:-}" = --help ]; then
    script_help
    exit 0
fi
selected=("$@")

box_limit_ms=3000   # from the start to the box
box_soonest_ms=1900 # and no sooner: the device is given up after 2 s, not before
end_limit_ms=1500   # from Escape to the exit: the fall takes about 520 ms

ensure_packages "${x_packages[@]}" xdotool imagemagick tesseract-ocr pipewire pipewire-pulse wireplumber \
    dbus-daemon pulseaudio-utils sox || exit 1
need_built "$e2e_tools/e2e-check" "$e2e_tools/e2e-watch" "$linux_show"

begin_script "${QZ_E2E_ARTIFACTS:-$repo/build/e2e-artifacts/pipewire}"
trap 'stop_services; stop_pipewire' EXIT
verdicts_init "$artifacts/verdicts.txt"
start_x || exit 1

# escape_and_end NAME: Escape over the window; the show must end with status 0 within end_limit_ms.
escape_and_end() {
    local request ended
    request=$(now_ms)
    xdotool mousemove 512 400 key Escape
    wait_exit "$show_pid" 10
    ended=$(now_ms)
    verdict "$([ "$exit_status" = 0 ] && [ $((ended - request)) -le "$end_limit_ms" ] && echo 0 || echo 1)" "$1-exit" \
        "exit status 0 within $end_limit_ms ms of Escape" \
        "$([ "$exit_status" = timeout ] && echo "still running after 10 s, stopped" ||
            echo "exit status $exit_status after $((ended - request)) ms")"
    request_ms=$request
}

run_no_session() {
    local name=pipewire-no-session started box shown
    printf '\n== %s: the Linux show, PipeWire without its session manager\n' "$name"
    expect_checks "$name-warning-soon" "$name-warning" "$name-warning-dismissed" "$name-rest" "$name-exit"
    start_pipewire no || { not_checked "PipeWire did not start"; return; }
    started=$(now_ms)
    launch "$name" linux
    if ! box=$(wait_box 20); then
        screenshot "$name-no-box"
        stop_tree "$show_pid"
        not_checked "no box titled ERROR within 20 s (output $log)"
        return
    fi
    shown=$(now_ms)
    verdict "$([ $((shown - started)) -ge "$box_soonest_ms" ] && [ $((shown - started)) -le "$box_limit_ms" ] &&
        echo 0 || echo 1)" "$name-warning-soon" \
        "the box $box_soonest_ms to $box_limit_ms ms after the start" "the box after $((shown - started)) ms"
    sleep 0.7  # drawn
    screenshot "$name-warning-screen"
    check_box_text "$name-warning" "$box" "$artifacts/$name-warning-screen.png"
    dismiss_box "$name-warning-dismissed" "$box"
    await_rest "$name" linux || return
    sleep 1
    escape_and_end "$name"
}

run_song() {
    local name=pipewire-song stereo="$work_dir/pipewire-song-2ch.raw" raw="$work_dir/pipewire-song.raw" arrival
    printf '\n== %s: the Linux show, PipeWire with its session manager and a null sink\n' "$name"
    expect_checks "$name-rest" "$name-song" "$name-fade-start" "$name-fade-falls" "$name-fade-rate" \
        "$name-fade-silence" "$name-exit"
    start_pipewire yes || { not_checked "PipeWire did not start"; return; }
    start_recorder "$stereo" "$artifacts/$name-recorder.txt" 2 || { not_checked "no recording"; return; }
    launch "$name" linux
    await_rest "$name" linux || return
    sleep_until $((arrival + 6000))
    escape_and_end "$name"
    sleep 0.5  # what the sink plays after the show has gone
    stop_recorder
    stereo_to_mono "$stereo" "$raw"
    sox -t raw -r 44100 -e signed -b 16 -c 1 -L "$raw" "$artifacts/$name.wav" 2>/dev/null
    judge song "$name-song" "$raw" "$song_file" 5
    judge fade "$name-fade" "$raw" "$song_file" "$(recording_index "$raw" "$request_ms")" 0.6
}

suite_started=$(now_ms)
for run in no_session song; do
    wanted "pipewire-${run//_/-}" || continue
    "run_$run"
    # Each run with a PipeWire of its own: the next starts afresh.
    for ((i = ${#started_pids[@]} - 1; i > 0; i--)); do stop_tree "${started_pids[i]}"; done
    started_pids=("${started_pids[0]}")  # the X server stays
    stop_pipewire
done
printf '\nArtifacts: %s\nSuite time: %d s\n' "$artifacts" $((($(now_ms) - suite_started) / 1000))
verdicts_summary
