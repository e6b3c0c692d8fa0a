#!/usr/bin/env bash
# End to end, as a user runs it: the Linux show and the Windows executable under Wine, each on
# a private 1024x768 X server with no window manager and a private PulseAudio null sink, looked
# at (screenshots, window captures, the window's positions) and listened to (recordings of the
# sink's monitor). Every screenshot and recording stays in the artifacts folder.
#
# Usage: tests/e2e/run.sh [--window-manager NAME] [RUN...]
#   (default: every run, on the bare server; see the lists `runs` and `faults` below, and
#   tests/e2e/lib/window_managers.sh for the window managers)
# Environment: QZ_E2E_ARTIFACTS (default build/e2e-artifacts).
set -uo pipefail  # not -e: a failed check must not stop the others

source "$(dirname "$0")/lib/suite.sh"
if [ "${1:-}" = -h ] || [ "${1:-}" = --help ]; then
    script_help
    exit 0
fi
wanted_window_manager=""
if [ "${1:-}" = --window-manager ]; then
    wanted_window_manager="${2:-}"
    shift 2
fi
selected=("$@")

# name  platform  sound  exit    what it looks at beyond motion and exit
runs=(
    "linux-click   linux  sound    click   window picture spiral song fade"
    "linux-space   linux  sound    space   fade"
    "linux-escape  linux  sound    escape  fade"
    "linux-close   linux  sound    close   window"
    "linux-nosound linux  nosound  click   window picture spiral"
    "linux-no-runtime-dir  linux  no-runtime-dir   click  spiral"
    "linux-bad-runtime-dir linux  bad-runtime-dir  click  spiral"
    "wine-escape   wine   sound    escape  window picture spiral song fade"
    "wine-nosound  wine   nosound  click   window picture spiral"
    "wine-no-runtime-dir   wine   no-runtime-dir   click  spiral"
    "wine-unmanaged-escape wine   sound    escape  fade unmanaged"
)

# Faults, each a run of its own (tests/e2e/lib/faults.sh).
# name  platform  fault
faults=(
    "linux-storm            linux  storm"
    "linux-sound-killed     linux  sound-killed"
    "linux-x-gone           linux  x-gone"
    "linux-sigterm          linux  sigterm"
    "linux-sigterm-box      linux  sigterm-box"
    "linux-stopped          linux  stopped"
    "linux-empty-display    linux  empty-display"
    "linux-refused-display  linux  refused-display"
    "wine-storm             wine   storm"
    "wine-sound-killed      wine   sound-killed"
    "wine-sigterm           wine   sigterm"
)

ensure_packages "${x_packages[@]}" "${sound_packages[@]}" x11-apps xdotool imagemagick xfonts-base tesseract-ocr \
    sox || exit 1
ensure_packages_with_recommends "${wine_packages[@]}" || exit 1

suite_started=$(now_ms)
begin_script "${QZ_E2E_ARTIFACTS:-$repo/build/e2e-artifacts}"
verdicts_init "$artifacts/verdicts.txt"

# The checks each run makes, announced up front so that a run cut short names the ones it missed.
checks_for() {
    local name="$1" sound="$2" exit_how="$3" looks="$4" checks=()
    [ "$sound" != sound ] && checks+=("$name-warning" "$name-warning-dismissed")
    checks+=("$name-drop-above" "$name-drop-arrives" "$name-rest")
    [[ " $looks " == *" window "* ]] && checks+=("$name-window")
    [[ " $looks " == *" picture "* ]] && checks+=("$name-picture-colours" "$name-picture-exact" "$name-picture-placement")
    [[ " $looks " == *" spiral "* ]] && checks+=("$name-spiral-visible" "$name-spiral-moves")
    [[ " $looks " == *" spiral "* ]] && [ "$sound" != sound ] && checks+=("$name-spiral-silent")
    [[ " $looks " == *" spiral "* ]] && [ "$sound" = sound ] && checks+=("$name-spiral-music")
    [[ " $looks " == *" song "* ]] && checks+=("$name-song")
    [[ " $looks " == *" fade "* ]] && checks+=("$name-fade-start" "$name-fade-falls" "$name-fade-rate" "$name-fade-silence")
    [ "$sound" != sound ] && checks+=("$name-silence")
    [[ "$name" == linux-* ]] && [ "$sound" != sound ] && checks+=("$name-output")
    if [ "$exit_how" = close ]; then checks+=("$name-close"); else checks+=("$name-fall" "$name-fall-destroyed"); fi
    [[ " $looks " == *" unmanaged "* ]] && checks+=("$name-gone-soon")
    checks+=("$name-exit")
    echo "${checks[@]}"
}

# sound_described SOUND: the sound column of the runs, in words.
sound_described() {
    case "$1" in
        sound) echo "sound to the null sink" ;;
        nosound) echo "no sound server" ;;
        no-runtime-dir) echo "XDG_RUNTIME_DIR unset, so no sound server found" ;;
        bad-runtime-dir) echo "XDG_RUNTIME_DIR unwritable, so no sound server found" ;;
    esac
}

# unwritable_dir: a directory the show may not write in: a fresh one of mode 0500, or for root,
# who writes anywhere, one of the kernel's that refuses new entries to everyone.
unwritable_dir() {
    if [ "$(id -u)" -eq 0 ]; then
        echo /sys/kernel
    else
        [ -d "$work_dir/unwritable" ] || { mkdir "$work_dir/unwritable" && chmod 500 "$work_dir/unwritable"; }
        echo "$work_dir/unwritable"
    fi
}

# run_show NAME PLATFORM SOUND EXIT LOOKS: one start of the show, from launch to exit, then its judgement.
run_show() {
    local name="$1" platform="$2" sound="$3" exit_how="$4" looks="$5"
    local trace="$artifacts/$name-positions.txt" raw="$work_dir/$name.raw" log="$artifacts/$name-output.txt"
    local show_pid watch_pid window box arrival request capture_a capture_b reference
    local first_seen dismissed=0 play_seconds rest_timeout exit_timeout bottom edge_stall sound_after
    printf '\n== %s: %s show, %s, exit by %s\n' "$name" "$platform" \
        "$(sound_described "$sound")" "$exit_how"
    # shellcheck disable=SC2046
    expect_checks $(checks_for "$name" "$sound" "$exit_how" "$looks")

    local command=() environment=()
    case "$sound" in
        no-runtime-dir) environment=(-u XDG_RUNTIME_DIR) ;;
        bad-runtime-dir) environment=(XDG_RUNTIME_DIR="$(unwritable_dir)") ;;
    esac
    if [ "$platform" = linux ]; then
        [ -x "$linux_show" ] || { not_checked "$linux_show was not built"; return; }
        command=("$linux_show")
        [ "$sound" = nosound ] && environment=(-u XDG_RUNTIME_DIR PULSE_SERVER=unix:/nonexistent SDL_AUDIODRIVER=alsa)
        # The fall is judged by the show's law (at the bottom about 440 ms after the request,
        # destroyed at 521 ms), the music silent at 500 ms.
        rest_timeout=15 exit_timeout=5 bottom=$screen_height edge_stall=0 sound_after=0.6
    else
        [ -f "$windows_show" ] || { not_checked "$windows_show was not built"; return; }
        wait_wine 180 || { not_checked "the Wine prefix was not ready: $(tail -n 2 "$artifacts/wineboot-log.txt")"; return; }
        command=(wine "$windows_show")
        [ "$sound" = nosound ] && environment=(PULSE_SERVER=unix:/nonexistent)
        # Wine keeps the window at its last place above the screen's bottom edge and stalls the
        # show there 2 s, waiting for a window manager (the sound plays on at the volume reached
        # by then), before it goes (lib/suite.sh).
        rest_timeout=40 exit_timeout=10 bottom=$wine_fall_bottom edge_stall=$wine_edge_stall_ms sound_after=3.0
        if [[ " $looks " == *" unmanaged "* ]]; then
            # Wine's windows unmanaged: nothing waits for a window manager, and the fall, the
            # fade and the end are the law's, as on Linux.
            wine reg add "$wine_unmanaged_key" /v Managed /d N /f >>"$artifacts/$name-registry.txt" 2>&1
            bottom=$screen_height edge_stall=0 sound_after=0.6
        fi
    fi

    if xwininfo -root -tree | grep -q "\"$show_title\""; then
        not_checked "a window of an earlier run is still there ($(xwininfo -root -tree | grep "\"$show_title\""))"
        return
    fi
    # Under a window manager, as on a desktop, another window has the keyboard until the show starts.
    [ -n "$window_manager" ] && focus_other_window
    start_recorder "$raw" "$artifacts/$name-recorder.txt"
    "$e2e_tools/e2e-watch" "$show_title" "$trace" 120 &
    watch_pid=$!
    track "$watch_pid"
    env "${environment[@]}" "${command[@]}" >"$log" 2>&1 &
    show_pid=$!
    track "$show_pid"

    if [ "$sound" != sound ]; then
        # SDL's box can take over 10 s to appear in a UTF-8 locale (it builds its font set).
        if box=$(wait_box 40); then
            sleep 0.7  # drawn
            screenshot "$name-warning-screen"
            check_box_text "$name-warning" "$box" "$artifacts/$name-warning-screen.png"
            dismiss_box "$name-warning-dismissed" "$box"
            dismissed=$(now_ms)
        else
            screenshot "$name-warning-screen"
            fail "$name-warning" "a box titled ERROR within 40 s" "none (screen: $artifacts/$name-warning-screen.png)"
            fail "$name-warning-dismissed" "the box dismissed" "no box"
        fi
    fi

    if ! arrival=$(wait_rest "$trace" "$rest_timeout"); then
        screenshot "$name-no-rest"
        stop_tree "$show_pid"
        stop_pid "$watch_pid"
        stop_recorder
        judge drop "$name-drop" "$trace" "${screen_width}x${screen_height}"
        not_checked "the window never rested at x = $window_x, y in $((rest_y - 60))..$rest_y within $rest_timeout s \
(trace $trace, screen $artifacts/$name-no-rest.png, output $log)"
        return
    fi

    sleep_until $((arrival + 1000))
    screenshot "$name-resting"
    window=$(trace_window "$trace")
    [[ " $looks " == *" window "* ]] && check_window_attributes "$name-window" "$window"

    if [[ " $looks " == *" picture "* || " $looks " == *" spiral "* ]]; then
        # Three captures a moment apart, and three more 200 ms later: Wine may show a frame half
        # drawn for an instant as the window moves, so each judge takes the first whole one.
        sleep_until $((arrival + 2000))
        capture_a=$(now_ms)
        capture_window "$window" "$name-window-a1"
        capture_window "$window" "$name-window-a2"
        capture_window "$window" "$name-window-a3"
        sleep_until $((capture_a + 200))
        capture_b=$(now_ms)
        capture_window "$window" "$name-window-b1"
        capture_window "$window" "$name-window-b2"
        capture_window "$window" "$name-window-b3"
        echo "    window captured at $((capture_a - arrival)) ms after resting, again $((capture_b - capture_a)) ms later"
    fi

    [[ " $looks " == *" song "* ]] && play_seconds=6 || play_seconds=3
    sleep_until $((arrival + play_seconds * 1000))
    # Stamped before the input goes out, so no reading of the rest can fall after the request.
    request=$(now_ms)
    case "$exit_how" in
        click) xdotool mousemove 512 400 click 1 ;;
        space) xdotool mousemove 512 400 key space ;;
        escape) xdotool mousemove 512 400 key Escape ;;
        close) "$e2e_tools/e2e-close" "$window" || fail "$name-close" "a window taking WM_DELETE_WINDOW" "e2e-close refused" ;;
    esac
    if [ "$exit_how" != close ]; then
        # While the whole window is still on the screen (X refuses a screenshot while a window
        # hangs over its edge): by then it has fallen about 100 px.
        sleep_until $((request + 180))
        screenshot "$name-falling"
    fi

    wait_exit "$show_pid" "$exit_timeout"
    local exited
    exited=$(now_ms)
    stop_watch_once_gone $((exited + 8000))
    if [[ " $looks " == *" unmanaged "* ]]; then
        wine reg delete "$wine_unmanaged_key" /v Managed /f >>"$artifacts/$name-registry.txt" 2>&1
        local last_mapped
        last_mapped=$(awk '!/^#/ && $2 == "mapped" { last = $1 } END { print last }' "$trace")
        verdict "$([ -n "$last_mapped" ] && [ $((last_mapped - request)) -lt 1500 ] && echo 0 || echo 1)" \
            "$name-gone-soon" "no window of the show mapped 1.5 s after the request" \
            "$([ -n "$last_mapped" ] && echo "last seen mapped $((last_mapped - request)) ms after it" || echo "never seen mapped")"
    fi
    sleep 0.5  # what the sink plays after the show has gone
    stop_recorder
    sox -t raw -r 44100 -e signed -b 16 -c 1 -L "$raw" "$artifacts/$name.wav" 2>/dev/null

    # The judgement.
    local screen="${screen_width}x${screen_height}"
    judge drop "$name-drop" "$trace" "$screen"
    judge rest "$name-rest" "$trace" "$screen" $((arrival + 300)) "$request"
    if [ -n "${capture_a:-}" ]; then
        local shot_a shot_b
        shot_a=$(whole_capture "$name-window-a")
        shot_b=$(whole_capture "$name-window-b")
        if [ -f "$picture_file" ]; then
            [[ " $looks " == *" picture "* ]] && judge picture "$name-picture" "$shot_a" "$picture_file"
            if [[ " $looks " == *" spiral "* ]]; then
                judge spiral-moves "$name-spiral" "$shot_a" "$shot_b" "$picture_file"
                first_seen=$(awk '!/^#/ {print $1; exit}' "$trace")
                if [ "$sound" != sound ]; then
                    reference=$((first_seen > dismissed ? first_seen : dismissed))
                    judge silent-spiral "$name-spiral-silent" "$shot_a" "$picture_file" \
                        800 $((capture_a - reference + 1000))
                else
                    judge music-spiral "$name-spiral-music" "$picture_file" \
                        800 $((capture_b - first_seen + 1000)) "$shot_a" "$shot_b"
                fi
            fi
        fi
    fi
    if [[ " $looks " == *" song "* || " $looks " == *" fade "* ]] && [ -f "$song_file" ]; then
        local under=()
        [ "$platform" = wine ] && under=(wine)
        [[ " $looks " == *" song "* ]] && judge song "$name-song" "$raw" "$song_file" 5 "${under[@]}"
        [[ " $looks " == *" fade "* ]] &&
            judge fade "$name-fade" "$raw" "$song_file" "$(recording_index "$raw" "$request")" "$sound_after" "${under[@]}"
    fi
    [ "$sound" != sound ] && judge silence "$name-silence" "$raw"
    [ "$platform" = linux ] && [ "$sound" != sound ] && check_quiet_output "$name-output" "$log"
    if [ "$exit_how" = close ]; then
        judge close "$name-close" "$trace" "$screen" "$request"
    else
        judge fall "$name-fall" "$trace" "$screen" "$request" "$bottom" "$edge_stall"
    fi
    exit_verdict "$name" "$exit_timeout" $((exited - request))
    local absent=()
    [ -f "$picture_file" ] || absent+=("$picture_file")
    [ -f "$song_file" ] || absent+=("$song_file")
    not_checked "missing: ${absent[*]:-a capture or an input of its judge}"
}

need_built "$e2e_tools"/e2e-{check,watch,close,grab}

start_x || exit 1
if [ -n "$wanted_window_manager" ]; then
    ensure_packages "$(window_manager_package "$wanted_window_manager")" || exit 1
    start_window_manager "$wanted_window_manager" || exit 1
fi
start_sound || exit 1
for entry in "${runs[@]}" "${faults[@]}"; do
    read -r name platform _ <<<"$entry"
    if wanted "$name" && [ "$platform" = wine ]; then
        prepare_wine
        break
    fi
done

# A run that fails fails at once, with one exception: the sound server losing a stretch of the
# stream now and then on a busy machine (see sound_server_lapse). Such a run is tried once more;
# the first attempt's verdicts and artifacts are kept in first-attempt-NAME/ and listed at the end.
retried=()
for entry in "${runs[@]}"; do
    read -r name platform sound exit_how looks <<<"$entry"
    wanted "$name" || continue
    before=$(wc -l <"$verdict_log")
    run_show "$name" "$platform" "$sound" "$exit_how" "$looks"
    verdicts=$(tail -n +$((before + 1)) "$verdict_log")
    if sound_server_lapse "$verdicts"; then
        kept="$artifacts/first-attempt-$name"
        mkdir -p "$kept"
        printf '%s\n' "$verdicts" >"$kept/verdicts.txt"
        head -n "$before" "$verdict_log" >"$kept/.log" && mv "$kept/.log" "$verdict_log"
        for file in "$artifacts/$name"-* "$artifacts/$name".*; do [ -e "$file" ] && mv "$file" "$kept/"; done
        retried+=("$name: $(grep -m1 '^FAIL ' "$kept/verdicts.txt")")
        printf '\n== %s: the sound server (under Wine, its DirectSound) lost a stretch of the stream; once more (the first attempt is kept in %s)\n' \
            "$name" "$kept"
        run_show "$name" "$platform" "$sound" "$exit_how" "$looks"
    fi
done

for entry in "${faults[@]}"; do
    read -r name platform fault <<<"$entry"
    wanted "$name" && run_fault "$name" "$platform" "$fault"
done

printf '\nArtifacts (screenshots, window captures, recordings, position traces): %s\n' "$artifacts"
printf 'Suite time: %d s\n' $((($(now_ms) - suite_started) / 1000))
if [ ${#retried[@]} -gt 0 ]; then
    printf '\nRuns tried twice (the sound server, under Wine its DirectSound, lost a stretch of the stream in the first attempt):\n'
    printf '  %s\n' "${retried[@]}"
fi
verdicts_summary
