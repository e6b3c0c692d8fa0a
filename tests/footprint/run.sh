#!/usr/bin/env bash
# The Linux show's footprint, on a private X server and a PulseAudio null sink: it must map no
# OpenGL or LLVM library, run with at most 4 threads and peak under 64 MB resident, on a
# 1024x768 screen and on a 2560x1600 one at Xft.dpi 192, where it shows itself twice as large.
# Also prints, without judging them, the processor it takes, its frame rate and how long it
# takes from launch to its first frame (measured by a small library preloaded into it,
# first_frame.c).
set -euo pipefail

usage() {
    cat <<'EOF'
usage: tests/footprint/run.sh [SHOW]
Runs SHOW (default build/release/quorvanelt) on a private Xvfb and PulseAudio null sink, checks
that it maps no libGL/libLLVM, has at most 4 threads and peaks under 64 MB (GNU time's maximum
resident set size), and prints its processor use and frame rate; once on a 1024x768 screen, once
on a 2560x1600 one scaled twice (Xft.dpi 192). Then the median time from launch to its first
frame over five starts on the first. Exits non-zero when a check fails.
EOF
}
case "${1:-}" in -h | --help) usage; exit 0 ;; esac

cd "$(dirname "$0")/../.."
show=$(realpath "${1:-build/release/quorvanelt}")
[ -x "$show" ] || { echo "run.sh: no show at $show (build it first)" >&2; exit 2; }
source scripts/packages.sh
ensure_packages xvfb xauth x11-utils x11-xserver-utils xdotool pulseaudio pulseaudio-utils time gcc libsdl2-dev

readonly kMaxThreads=4
readonly kMaxResidentKiB=$((64 * 1024))
readonly kStarts=5
readonly kWatchSeconds=3      # how long the running show is watched
readonly kGraphicsLibraries='libGL|libGLX|libEGL|libLLVM|libgallium|_dri\.so'

work=$(mktemp -d)
xvfb=""
sound=""
# What was started is ended and waited for before the folder goes: a sound server still ending
# changes its files there, and the removal then fails on a folder not yet empty.
cleanup() {
    local pid
    for pid in ${runner:-} $sound $xvfb; do kill "$pid" 2>/dev/null || true; done
    for pid in ${runner:-} $sound $xvfb; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work" || echo "run.sh: $work left behind" >&2  # not a failure of the checks
}
trap cleanup EXIT

# start_screen SIZE [DPI]: a private Xvfb of SIZE (WxHxDEPTH), with Xft.dpi set when DPI is
# given (-noreset: the server keeps the resource when its last client leaves); exports DISPLAY.
start_screen() {
    if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
    local display=120
    while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do display=$((display + 1)); done
    Xvfb ":$display" -screen 0 "$1" -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb=$!
    export DISPLAY=":$display"
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    if [ -n "${2:-}" ]; then echo "Xft.dpi: $2" | xrdb -merge; fi
}

mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
pulseaudio --daemonize=no --exit-idle-time=-1 --system=false -n --log-target=stderr --log-level=error \
    --load="module-null-sink sink_name=nullsink rate=44100" --load="module-native-protocol-unix" 2>/dev/null &
sound=$!
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done

gcc -O2 -shared -fPIC $(sdl2-config --cflags) tests/footprint/first_frame.c -o "$work/first_frame.so" -ldl

# Starts the show with the first-frame library; sets `pid` (the show's) and `runner` (what was
# started: GNU time when asked for).
launch() {
    local timed=$1
    rm -f "$work/first_frame"
    local start
    start=$(date +%s%N)
    if [ "$timed" = timed ]; then
        QZ_LAUNCH_NS=$start QZ_FIRST_FRAME_FILE="$work/first_frame" QZ_FRAME_RATE_FILE="$work/frame_rate" \
            LD_PRELOAD="$work/first_frame.so" /usr/bin/time -v -o "$work/time" "$show" &
    else
        QZ_LAUNCH_NS=$start QZ_FIRST_FRAME_FILE="$work/first_frame" LD_PRELOAD="$work/first_frame.so" "$show" &
    fi
    runner=$!
    pid=""
    for _ in $(seq 100); do
        [ -s "$work/first_frame" ] && break
        sleep 0.05
    done
    [ -s "$work/first_frame" ] || { echo "run.sh: the show presented no frame within 5 s" >&2; exit 1; }
    if [ "$timed" = timed ]; then pid=$(pgrep -P "$runner" | head -1); else pid=$runner; fi
}

# Asks the show to leave as a user would and waits for it.
stop() {
    xdotool key Escape
    wait "$runner"
}

# CPU time of a process in clock ticks.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

failed=0
verdict() {  # verdict OK? WHAT
    if [ "$1" = 1 ]; then echo "ok      $2"; else echo "FAILED  $2"; failed=1; fi
}

# The footprint, once under GNU time, on each screen: the show's own size, then twice it.
for screen in "1024x768x24 -" "2560x1600x24 192"; do
    read -r size dpi <<<"$screen"
    [ "$dpi" = - ] && dpi=""
    start_screen "$size" "$dpi"
    echo "On a ${size%x*} screen${dpi:+ at Xft.dpi $dpi}:"
    rm -f "$work/frame_rate"
    launch timed
    threads=0
    graphics=""
    samples=$((kWatchSeconds * 5))
    ticksBefore=$(ticks "$pid")
    nanosecondsBefore=$(date +%s%N)
    for _ in $(seq "$samples"); do
        now=$(ls "/proc/$pid/task" | wc -l)
        [ "$now" -gt "$threads" ] && threads=$now
        graphics+=$(grep -oE "[^/ ]*($kGraphicsLibraries)[^/ ]*$" "/proc/$pid/maps" | tr '\n' ' ' || true)
        sleep 0.2
    done
    cores=$(awk -v t="$(( $(ticks "$pid") - ticksBefore ))" -v hz="$(getconf CLK_TCK)" \
        -v ns="$(( $(date +%s%N) - nanosecondsBefore ))" 'BEGIN { printf "%.2f", t / hz / (ns / 1e9) }')
    width=$(xwininfo -name "Quorvanelt Zedeve1" 2>/dev/null | awk '/Width:/ {print $2}')
    stop
    graphics=$(printf '%s\n' $graphics | sort -u | tr '\n' ' ' | sed 's/ $//')
    resident=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time")
    rate=$(awk '$2 > 0 { printf "%.0f frames a second (%d frames in %.1f s)", $1 / $2, $1, $2 }' \
        "$work/frame_rate" 2>/dev/null || true)

    verdict "$([ -z "$graphics" ] && echo 1)" "no OpenGL or LLVM library mapped${graphics:+ (mapped: $graphics)}"
    verdict "$([ "$threads" -le $kMaxThreads ] && echo 1)" "$threads threads at most (limit $kMaxThreads)"
    verdict "$([ "$resident" -lt $kMaxResidentKiB ] && echo 1)" "peak resident $((resident / 1024)) MB ($resident KiB; limit 64 MB)"
    verdict "$([ "${width:-0}" -eq $((640 * ${dpi:-96} / 96)) ] && echo 1)" \
        "the window ${width:-not found} px wide, $((${dpi:-96} / 96)) times its own 640"
    echo "        processor: $cores cores while the show ran; ${rate:-no frame rate written}"
done

# Start-up on the first screen.
start_screen 1024x768x24
# Start-up: the median of several starts.
times=()
for _ in $(seq "$kStarts"); do
    launch plain
    times+=("$(cat "$work/first_frame")")
    stop
done
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
echo "        start to first frame: median $median ms of $kStarts starts (${times[*]} ms)"

exit "$failed"
