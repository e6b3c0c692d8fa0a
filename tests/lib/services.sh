# The servers the suite runs the show against, each started here and stopped by its PID:
# a private X server with no window manager, a PulseAudio null sink kept running by a player of
# silence, a recorder of the sink's monitor per run, and a fresh Wine prefix.

started_pids=()   # everything started, stopped in reverse order by stop_services
work_dir=""
sound_dir=""
wine_prefix=""
wine_init_pid=""

now_ms() { date +%s%3N; }

# track PID: remember a process to stop at the end.
track() { started_pids+=("$1"); }

# stop_tree PID: ends a process we started and the processes it started (SDL's message box,
# for one, runs in a forked child that keeps the parent's X connection and window alive).
stop_tree() {
    local child
    for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do stop_tree "$child"; done
    stop_pid "$1"
}

# stop_pid PID: ends one process we started (TERM, then KILL if it lingers).
stop_pid() {
    local pid="$1" i
    kill -0 "$pid" 2>/dev/null || return 0
    kill "$pid" 2>/dev/null
    for i in $(seq 30); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
    return 0
}

stop_services() {
    local i
    if [ -n "$wine_prefix" ] && [ -d "$wine_prefix" ]; then
        WINEPREFIX="$wine_prefix" wineserver -k 2>/dev/null
    fi
    for ((i = ${#started_pids[@]} - 1; i >= 0; i--)); do stop_tree "${started_pids[i]}"; done
    started_pids=()
    [ -n "$wine_prefix" ] && rm -rf "$wine_prefix"
    [ -n "$sound_dir" ] && rm -rf "$sound_dir"
    [ -n "$work_dir" ] && rm -rf "$work_dir"
    wine_prefix=""
    sound_dir=""
    work_dir=""
}

# start_x WIDTHxHEIGHTxDEPTH [XVFB_OPTION...]: Xvfb on the first free display from :120;
# exports DISPLAY.
start_x() {
    local display=120 i
    while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do display=$((display + 1)); done
    Xvfb ":${display}" -screen 0 "$1" "${@:2}" -nolisten tcp >"$artifacts/xvfb-log.txt" 2>&1 &
    track $!
    export DISPLAY=":${display}"
    unset WAYLAND_DISPLAY
    for i in $(seq 100); do
        xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "Xvfb on $DISPLAY did not come up: $(tail -n 3 "$artifacts/xvfb-log.txt")" >&2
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
    local i
    pulseaudio --daemonize=no --exit-idle-time=-1 --system=false -n \
        --load="module-null-sink sink_name=nullsink rate=44100" --load="module-native-protocol-unix" \
        >>"$artifacts/pulseaudio-log.txt" 2>&1 &
    sound_pid=$!
    track "$sound_pid"
    for i in $(seq 100); do
        pactl info >/dev/null 2>&1 && break
        sleep 0.1
    done
    if ! pactl info >/dev/null 2>&1; then
        echo "PulseAudio did not come up: $(tail -n 3 "$artifacts/pulseaudio-log.txt")" >&2
        return 1
    fi
    pactl set-default-sink nullsink >/dev/null 2>&1
    pacat --format=s16le --rate=44100 --channels=1 --raw --latency-msec=20 /dev/zero 2>/dev/null &
    track $!
}

# kill_sound_server: the sound server dies (SIGKILL), as a crashed one does; its clients (the
# keeper, a recorder) lose it too.
kill_sound_server() {
    kill -KILL "$sound_pid" 2>/dev/null
    wait "$sound_pid" 2>/dev/null
    sound_pid=""
}

# start_private_x: one more Xvfb, for a run that takes its server away; sets private_display
# and private_x_pid.
private_display=""
private_x_pid=""
start_private_x() {
    local display=$((${DISPLAY#:} + 1)) i
    while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do display=$((display + 1)); done
    Xvfb ":${display}" -screen 0 "$1" -nolisten tcp >>"$artifacts/xvfb-private-log.txt" 2>&1 &
    private_x_pid=$!
    track "$private_x_pid"
    private_display=":${display}"
    for i in $(seq 100); do
        DISPLAY="$private_display" xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "Xvfb on $private_display did not come up" >&2
    return 1
}

# free_display: a display number no server has.
free_display() {
    local display=200
    while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do display=$((display + 1)); done
    echo ":${display}"
}

recorder_pid=""
recorder_stopped_ms=0

# start_recorder RAW LOG [CHANNELS]: records the sink's monitor, 16-bit at 44,100 Hz, mono unless
# told; returns once the recording runs (connecting can take a second, and the song must not
# start before).
start_recorder() {
    local i channels="${3:-1}"
    parec -d nullsink.monitor --format=s16le --rate=44100 --channels="$channels" --raw --latency-msec=20 >"$1" 2>"$2" &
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
    [ -n "$recorder_pid" ] && stop_pid "$recorder_pid"
    recorder_pid=""
}

# recording_index RAW MS: the sample of the recording made at wall-clock time MS.
recording_index() {
    local samples=$(($(stat -c %s "$1") / 2))
    echo $((samples - (recorder_stopped_ms - $2) * 441 / 10))
}

# prepare_wine: a fresh prefix, made in the background without a display so that nothing of
# it shows on the screen the Linux runs are watched on.
prepare_wine() {
    wine_prefix=$(mktemp -d)
    export WINEPREFIX="$wine_prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    (env -u DISPLAY wineboot -i && env -u DISPLAY wineserver -w) >"$artifacts/wineboot-log.txt" 2>&1 &
    wine_init_pid=$!
    track "$wine_init_pid"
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
