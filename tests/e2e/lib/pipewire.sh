# PipeWire as the show's sound server, the default on most Linux desktops today: its own private
# home, runtime and session bus, its clock at 44,100 Hz and its quantum at least 1,024 frames
# (with its defaults it resamples to 48 kHz, and 20 ms clients push the quantum down to 128
# frames, which a busy machine cannot keep up with); with its session manager and a null sink,
# or without the session manager, when no stream it is asked for ever starts.
# Needs tests/lib/services.sh (track, remove_folder) and the suite's $artifacts.

pipewire_dir=""

# start_pipewire WITH_SESSION_MANAGER (yes or no): exports the environment the show finds it by.
start_pipewire() {
    local i
    pipewire_dir=$(mktemp -d)
    export HOME="$pipewire_dir/home" XDG_CONFIG_HOME="$pipewire_dir/config" XDG_STATE_HOME="$pipewire_dir/state"
    export XDG_RUNTIME_DIR="$pipewire_dir/runtime"
    unset PULSE_SERVER
    mkdir -p "$HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d"
    chmod 700 "$XDG_RUNTIME_DIR"
    echo 'context.properties = { default.clock.rate = 44100 default.clock.allowed-rates = [ 44100 ]
        default.clock.min-quantum = 1024 }' >"$XDG_CONFIG_HOME/pipewire/pipewire.conf.d/rate.conf"
    local bus
    bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 --nopidfile 2>>"$artifacts/pipewire-log.txt")
    export DBUS_SESSION_BUS_ADDRESS="${bus%%$'\n'*}"
    track "${bus##*$'\n'}"
    pipewire >>"$artifacts/pipewire-log.txt" 2>&1 &
    track $!
    for i in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && break; sleep 0.1; done
    if [ "$1" = yes ]; then
        wireplumber >>"$artifacts/pipewire-log.txt" 2>&1 &
        track $!
    fi
    pipewire-pulse >>"$artifacts/pipewire-log.txt" 2>&1 &
    track $!
    # Its socket, not pactl: pactl would make the pulse folder first.
    for i in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/pulse/native" ] && break; sleep 0.1; done
    if [ ! -S "$XDG_RUNTIME_DIR/pulse/native" ]; then
        echo "PipeWire did not come up: $(tail -n 3 "$artifacts/pipewire-log.txt")" >&2
        return 1
    fi
    [ "$1" = yes ] || return 0
    pactl load-module module-null-sink sink_name=nullsink rate=44100 >/dev/null &&
        pactl set-default-sink nullsink || return 1
    pacat --format=s16le --rate=44100 --channels=1 --raw --latency-msec=20 /dev/zero 2>/dev/null &
    track $!
}

# stop_pipewire: its folders removed, once stop_services (or the runs' own stop) has ended and
# waited for its processes.
stop_pipewire() {
    remove_folder "$pipewire_dir"
    pipewire_dir=""
}

# PipeWire's sink is stereo: a mono recording of its monitor would give the song times the square
# root of 2. So the suite records two channels (start_recorder RAW LOG 2) and keeps one.
# stereo_to_mono STEREO MONO: the left channel.
stereo_to_mono() {
    sox -t raw -r 44100 -e signed -b 16 -c 2 -L "$1" -t raw -e signed -b 16 -c 1 -L "$2" remix 1
}
