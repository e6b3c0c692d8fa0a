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

source "$(dirname "$0")/../lib/base.sh"
source "$repo/tests/lib/checks.sh"
show=$(realpath "${1:-$linux_show}")
[ -x "$show" ] || { echo "run.sh: no show at $show (build it first)" >&2; exit 2; }
ensure_packages "${x_packages[@]}" "${sound_packages[@]}" x11-xserver-utils xdotool time gcc libsdl2-dev

readonly kMaxThreads=4
readonly kMaxResidentKiB=$((64 * 1024))
readonly kStarts=5
readonly kWatchSeconds=3      # how long the running show is watched
readonly kGraphicsLibraries='libGL|libGLX|libEGL|libLLVM|libgallium|_dri\.so'

# No artifacts folder: the servers' output goes nowhere, and the work folder holds the
# first-frame library and what it and GNU time write.
begin_script ""

# start_screen SIZE [DPI]: a private Xvfb of SIZE (WxHxDEPTH) in place of the one before, with
# Xft.dpi set when DPI is given (-noreset either way); exports DISPLAY.
start_screen() {
    stop_x
    if [ -n "${2:-}" ]; then start_x_at_dpi "$1" "$2"; else start_x "$1" -noreset; fi
}

start_sound

gcc -O2 -shared -fPIC $(sdl2-config --cflags) "$repo/tests/footprint/first_frame.c" -o "$work_dir/first_frame.so" -ldl

# Starts the show with the first-frame library; sets `pid` (the show's) and `runner` (what was
# started: GNU time when asked for).
launch() {
    local timed=$1
    rm -f "$work_dir/first_frame"
    local start
    start=$(date +%s%N)
    if [ "$timed" = timed ]; then
        QZ_LAUNCH_NS=$start QZ_FIRST_FRAME_FILE="$work_dir/first_frame" QZ_FRAME_RATE_FILE="$work_dir/frame_rate" \
            LD_PRELOAD="$work_dir/first_frame.so" /usr/bin/time -v -o "$work_dir/time" "$show" &
    else
        QZ_LAUNCH_NS=$start QZ_FIRST_FRAME_FILE="$work_dir/first_frame" LD_PRELOAD="$work_dir/first_frame.so" "$show" &
    fi
    runner=$!
    track "$runner"
    pid=""
    for _ in $(seq 100); do
        [ -s "$work_dir/first_frame" ] && break
        sleep 0.05
    done
    [ -s "$work_dir/first_frame" ] || { echo "run.sh: the show presented no frame within 5 s" >&2; exit 1; }
    if [ "$timed" = timed ]; then pid=$(pgrep -P "$runner" | head -1); else pid=$runner; fi
}

# Asks the show to leave as a user would and waits for it.
stop() {
    xdotool key Escape
    wait "$runner"
}

# CPU time of a process in clock ticks.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# The footprint, once under GNU time, on each screen: the show's own size, then twice it.
for screen in "1024x768x24 -" "2560x1600x24 192"; do
    read -r size dpi <<<"$screen"
    [ "$dpi" = - ] && dpi=""
    start_screen "$size" "$dpi"
    echo "On a ${size%x*} screen${dpi:+ at Xft.dpi $dpi}:"
    rm -f "$work_dir/frame_rate"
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
    width=$(xwininfo -name "$show_title" 2>/dev/null | awk '/Width:/ {print $2}')
    stop
    graphics=$(printf '%s\n' $graphics | sort -u | tr '\n' ' ' | sed 's/ $//')
    resident=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work_dir/time")
    rate=$(awk '$2 > 0 { printf "%.0f frames a second (%d frames in %.1f s)", $1 / $2, $1, $2 }' \
        "$work_dir/frame_rate" 2>/dev/null || true)

    check "no OpenGL or LLVM library mapped${graphics:+ (mapped: $graphics)}" test -z "$graphics"
    check "$threads threads at most (limit $kMaxThreads)" test "$threads" -le $kMaxThreads
    check "peak resident $((resident / 1024)) MB ($resident KiB; limit 64 MB)" test "$resident" -lt $kMaxResidentKiB
    check "the window ${width:-not found} px wide, $((${dpi:-96} / 96)) times its own 640" \
        test "${width:-0}" -eq $((640 * ${dpi:-96} / 96))
    echo "    processor: $cores cores while the show ran; ${rate:-no frame rate written}"
done

# Start-up on the first screen.
start_screen 1024x768x24
# Start-up: the median of several starts.
times=()
for _ in $(seq "$kStarts"); do
    launch plain
    times+=("$(cat "$work_dir/first_frame")")
    stop
done
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
echo "    start to first frame: median $median ms of $kStarts starts (${times[*]} ms)"

exit $((failures > 0))
