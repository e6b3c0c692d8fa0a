# The servers the test scripts run the show against, each started here and stopped by its PID:
# private X servers with no window manager, a PulseAudio null sink kept running by a player of
# silence, a recorder of the sink's monitor, and Wine prefixes. Each process is stopped and
# waited for before the folder it used is removed (a server still ending changes its files
# there); a folder that cannot be removed is one line on stderr, not a failure. Server logs go
# to the script's artifacts folder, or nowhere for a script that keeps none. Safe under set -e.

# What the servers need installed: Xvfb with xdpyinfo (x11-utils), which tells when it is up;
# PulseAudio with pactl, pacat and parec; Wine, with what it recommends (its fonts and the X
# libraries it loads at run time): ensure_packages_with_recommends "${wine_packages[@]}".
x_packages=(xvfb xauth x11-utils)
sound_packages=(pulseaudio pulseaudio-utils)
wine_packages=(wine wine64)

started_pids=()   # everything started, stopped in reverse order by stop_services
work_dir=""       # the script's scratch folder
sound_dir=""
wine_prefix=""
wine_init_pid=""

now_ms() { date +%s%3N; }

# log_file NAME: where a server's output goes.
log_file() {
    if [ -n "${artifacts:-}" ]; then echo "$artifacts/$1"; else echo /dev/null; fi
}

# A PID is given again once its process has ended and been reaped, which on a machine with a
# small pid_max (32,768) and a build running beside comes within minutes: so each tracked
# process is known by its start time too, and a PID that has since gone to another process is
# never signalled.
declare -gA started_at=()

# process_start PID: the process's start, in clock ticks since boot (field 22 of its stat;
# the name before it may hold spaces and parentheses).
process_start() {
    local stat
    stat=$(cat /proc/"$1"/stat 2>/dev/null) || return 1
    stat=${stat##*) }
    # shellcheck disable=SC2086
    set -- $stat
    echo "${20}"
}

# ours PID: the process at PID is one we track, still the one we started, or one not tracked.
ours() {
    [ -z "${started_at[$1]+set}" ] && return 0
    [ "$(process_start "$1")" = "${started_at[$1]}" ]
}

# track PID: remember a process to stop at the end; untrack PID: forget one stopped already.
track() {
    started_pids+=("$1")
    started_at[$1]=$(process_start "$1") || started_at[$1]=gone
}
untrack() {
    local kept=() pid
    for pid in "${started_pids[@]}"; do
        if [ "$pid" != "$1" ]; then kept+=("$pid"); fi
    done
    started_pids=("${kept[@]}")
    unset "started_at[$1]"
}

# stop_tree PID: ends a process we started and the processes it started (SDL's message box,
# for one, runs in a forked child that keeps the parent's X connection and window alive).
stop_tree() {
    local child
    ours "$1" || return 0
    for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do stop_tree "$child"; done
    stop_pid "$1"
}

# stop_pid PID: ends one process we started (TERM, then KILL if it lingers), and reaps it when
# it is this shell's child, so that it is gone when this returns.
stop_pid() {
    local pid="$1" i
    kill -0 "$pid" 2>/dev/null && ours "$pid" || return 0
    kill "$pid" 2>/dev/null || true
    for i in $(seq 30); do
        kill -0 "$pid" 2>/dev/null && ours "$pid" || break
        sleep 0.1
    done
    ours "$pid" && kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# remove_folder FOLDER: removed, or one line on stderr that it is left behind.
remove_folder() {
    if [ -n "$1" ] && ! rm -rf "$1" 2>/dev/null; then
        echo "$(basename "$0"): $1 left behind" >&2
    fi
}

# begin_script ARTIFACTS: the artifacts folder made afresh (none when ARTIFACTS is empty) and a
# work folder; whatever ends the script, a failure or a signal, stops everything started.
begin_script() {
    artifacts="$1"
    if [ -n "$artifacts" ]; then
        rm -rf "$artifacts"
        mkdir -p "$artifacts"
        artifacts=$(cd "$artifacts" && pwd)  # so that it holds wherever a step cds to
    fi
    work_dir=$(mktemp -d)
    trap stop_services EXIT
    trap 'exit 130' INT TERM
}

# stop_services: the Wine prefix's programs, then everything started, newest first, each waited
# for; then the folders they used.
stop_services() {
    local i
    stop_wine "$wine_prefix"
    for ((i = ${#started_pids[@]} - 1; i >= 0; i--)); do stop_tree "${started_pids[i]}"; done
    started_pids=()
    started_at=()
    remove_folder "$wine_prefix"
    remove_folder "$sound_dir"
    remove_folder "$work_dir"
    wine_prefix=""
    sound_dir=""
    work_dir=""
}

# start_afresh: stop_services, and a new work folder.
start_afresh() {
    stop_services
    work_dir=$(mktemp -d)
}

# free_display [FROM]: the first display from :FROM (default :120) that no server has.
free_display() {
    local display="${1:-120}"
    while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do display=$((display + 1)); done
    echo ":${display}"
}

# wait_for_x DISPLAY: until the X server there answers (10 s at most).
wait_for_x() {
    local i
    for i in $(seq 100); do
        DISPLAY="$1" xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# start_x [WIDTHxHEIGHTxDEPTH] [XVFB_OPTION...]: Xvfb on the first free display, of the screen's
# geometry unless given; exports DISPLAY and sets x_pid.
x_pid=""
start_x() {
    local size="${screen_width}x${screen_height}x24"
    if [[ "${1:-}" =~ ^[0-9]+x[0-9]+x[0-9]+$ ]]; then
        size="$1"
        shift
    fi
    DISPLAY=$(free_display)
    export DISPLAY
    unset WAYLAND_DISPLAY
    Xvfb "$DISPLAY" -screen 0 "$size" "$@" -nolisten tcp >>"$(log_file xvfb-log.txt)" 2>&1 &
    x_pid=$!
    track "$x_pid"
    wait_for_x "$DISPLAY" && return 0
    echo "Xvfb on $DISPLAY did not come up: $(tail -n 3 "$(log_file xvfb-log.txt)")" >&2
    return 1
}

# start_x_at_dpi WIDTHxHEIGHTxDEPTH DPI: start_x, with the desktop asking for DPI (Xft.dpi, as
# GNOME and KDE set it); -noreset: the server keeps the resource when xrdb, its last client, leaves.
start_x_at_dpi() {
    start_x "$1" -noreset || return 1
    echo "Xft.dpi: $2" | xrdb -merge
}

# stop_x: the X server start_x started last, stopped.
stop_x() {
    if [ -n "$x_pid" ]; then
        stop_pid "$x_pid"
        untrack "$x_pid"
    fi
    x_pid=""
}

# start_private_x WIDTHxHEIGHTxDEPTH: one more Xvfb, for a run that takes its server away; sets
# private_display and private_x_pid.
private_display=""
private_x_pid=""
start_private_x() {
    private_display=$(free_display $((${DISPLAY#:} + 1)))
    Xvfb "$private_display" -screen 0 "$1" -nolisten tcp >>"$(log_file xvfb-private-log.txt)" 2>&1 &
    private_x_pid=$!
    track "$private_x_pid"
    wait_for_x "$private_display" && return 0
    echo "Xvfb on $private_display did not come up" >&2
    return 1
}

# start_sound: PulseAudio with one null sink, found through a private XDG_RUNTIME_DIR, and a
# player of silence that keeps the sink running (without it the show's stream is paced
# unevenly at first).
sound_pid=""
start_sound() {
    sound_dir=$(mktemp -d)
    chmod 700 "$sound_dir"
    export XDG_RUNTIME_DIR="$sound_dir"
    unset PULSE_SERVER
    start_sound_server
}

# start_sound_server: the server, its sink and the keeper, in the XDG_RUNTIME_DIR already made
# (again, after kill_sound_server, at the place where the shows look for it).
start_sound_server() {
    local i log
    log=$(log_file pulseaudio-log.txt)
    pulseaudio --daemonize=no --exit-idle-time=-1 --system=false -n \
        --load="module-null-sink sink_name=nullsink rate=44100" --load="module-native-protocol-unix" \
        >>"$log" 2>&1 &
    sound_pid=$!
    track "$sound_pid"
    for i in $(seq 100); do
        pactl info >/dev/null 2>&1 && break
        sleep 0.1
    done
    if ! pactl info >/dev/null 2>&1; then
        echo "PulseAudio did not come up: $(tail -n 3 "$log")" >&2
        return 1
    fi
    pactl set-default-sink nullsink >/dev/null 2>&1 || true
    pacat --format=s16le --rate=44100 --channels=1 --raw --latency-msec=20 /dev/zero 2>/dev/null &
    track $!
}

# kill_sound_server: the sound server dies (SIGKILL), as a crashed one does; its clients (the
# keeper, a recorder) lose it too.
kill_sound_server() {
    kill -KILL "$sound_pid" 2>/dev/null || true
    wait "$sound_pid" 2>/dev/null || true
    sound_pid=""
}

recorder_pid=""
recorder_stopped_ms=0

# start_recorder RAW LOG [CHANNELS [LATENCY_MS [NICENESS]]]: records the sink's monitor, 16-bit
# at 44,100 Hz, mono with 20 ms of latency unless told; returns once the recording runs
# (connecting can take a second, and the song must not start before).
start_recorder() {
    local i channels="${3:-1}" niceness=()
    if [ -n "${5:-}" ]; then niceness=(nice -n "$5"); fi
    "${niceness[@]}" parec -d nullsink.monitor --format=s16le --rate=44100 --channels="$channels" --raw \
        --latency-msec="${4:-20}" >"$1" 2>"$2" &
    recorder_pid=$!
    track "$recorder_pid"
    for i in $(seq 100); do
        [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -ge $((4410 * channels)) ] && return 0
        sleep 0.05
    done
    echo "    the recorder has recorded nothing after 5 s: $(tail -n 2 "$2")" >&2
    return 1
}

# stop_recorder: the time of stopping dates the recording: it runs in real time, so its last
# sample is about then (its start is known less well: connecting takes a varying while).
stop_recorder() {
    recorder_stopped_ms=$(now_ms)
    if [ -n "$recorder_pid" ]; then stop_pid "$recorder_pid"; fi
    recorder_pid=""
}

# recording_index RAW MS: the sample of the recording made at wall-clock time MS.
recording_index() {
    local samples=$(($(stat -c %s "$1") / 2))
    echo $((samples - (recorder_stopped_ms - $2) * 441 / 10))
}

# wine_environment: what every Wine run here has: no debug output, and no Mono or Gecko
# installer asked for.
wine_environment() { export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="; }

# make_wine_prefix PREFIX: Wine's first start in PREFIX, without a display so that nothing of it
# shows on the screen the runs are watched on; returns once its server has ended.
make_wine_prefix() {
    WINEPREFIX="$1" env -u DISPLAY wineboot -i && WINEPREFIX="$1" env -u DISPLAY wineserver -w
}

# prepare_wine: a fresh prefix, made in the background (wait_wine waits for it); exports
# WINEPREFIX and the Wine environment.
prepare_wine() {
    wine_prefix=$(mktemp -d)
    export WINEPREFIX="$wine_prefix"
    wine_environment
    make_wine_prefix "$wine_prefix" >"$(log_file wineboot-log.txt)" 2>&1 &
    wine_init_pid=$!
    track "$wine_init_pid"
}

# prepare_wine_for_installers: prepare_wine in a home of its own in the work folder. Wine links
# the user's Desktop and other folders into HOME: a home of its own keeps what an installer puts
# there off this machine, and the settings and caches of the servers and of Wine out of it.
# winemenubuilder, which would copy the Start menu into this machine's menus, is turned off.
prepare_wine_for_installers() {
    export HOME="$work_dir/home" XDG_CONFIG_HOME="$work_dir/config" XDG_CACHE_HOME="$work_dir/cache" \
        XDG_DATA_HOME="$work_dir/data"
    mkdir -p "$HOME"
    prepare_wine
    export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d"
}

# wait_wine TIMEOUT_S: until the prefix is made.
wait_wine() {
    local deadline=$(($(now_ms) + $1 * 1000))
    while kill -0 "$wine_init_pid" 2>/dev/null; do
        [ "$(now_ms)" -gt "$deadline" ] && return 1
        sleep 0.2
    done
    wait "$wine_init_pid"
}

# wine_run NAME PROGRAM ARGUMENT...: a Windows program, without a display, its output kept as
# NAME.txt in the artifacts; waits for every process of the prefix to end (an uninstaller goes
# on in a copy of itself) and for Wine to write the registry. Sets status.
status=""
wine_run() {
    local name="$1"
    shift
    env -u DISPLAY timeout 300 wine "$@" >"$(log_file "$name.txt")" 2>&1 && status=0 || status=$?
    env -u DISPLAY timeout 300 wineserver -w || true
}

# stop_wine PREFIX: the prefix's server, and with it its programs, ended and waited for.
stop_wine() {
    if [ -n "$1" ] && [ -d "$1" ] && WINEPREFIX="$1" wineserver -k 2>/dev/null; then
        WINEPREFIX="$1" timeout 30 wineserver -w 2>/dev/null || true
    fi
}

# remove_wine_prefix PREFIX: stop_wine, then the prefix removed.
remove_wine_prefix() {
    stop_wine "$1"
    remove_folder "$1"
}
