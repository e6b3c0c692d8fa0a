# The desktops the Linux show meets: a window manager started on the suite's X server, an
# ordinary window that has the keyboard before the show starts, as a user's terminal has, and
# an X server with two monitors, the primary one not at the corner of the screen.
# Needs services.sh (track, now_ms) and observe.sh.

window_manager=""    # the one running on $DISPLAY, or "" for the bare server
other_window=""      # id of the ordinary window, once opened
other_window_pid=""

# window_manager_command NAME: the command line that starts window manager NAME on $DISPLAY.
window_manager_command() {
    case "$1" in
        mutter) echo "dbus-run-session -- mutter --x11 --replace" ;;  # GNOME's
        metacity) echo "dbus-run-session -- metacity --replace" ;;
        openbox) echo "openbox" ;;
        xfwm4) echo "dbus-run-session -- xfwm4 --compositor=off" ;;     # Xfce's
        kwin_x11) echo "dbus-run-session -- kwin_x11 --replace" ;;     # KDE's
        *) return 1 ;;
    esac
}

# window_manager_package NAME: the Debian package that has it.
window_manager_package() {
    case "$1" in
        kwin_x11) echo kwin-x11 ;;
        *) echo "$1" ;;
    esac
}

# start_window_manager NAME: starts it and waits until it has claimed the screen (the EWMH
# check window on the root), or fails after 20 s. One that ends before it has claimed the screen
# is started once more: on a loaded machine mutter now and then gave up on an X server that had
# only just come up ("Unable to open display").
start_window_manager() {
    local name="$1" command attempt i pid
    command=$(window_manager_command "$name") || { echo "no such window manager: $name" >&2; return 1; }
    for attempt in 1 2; do
        # shellcheck disable=SC2086
        $command >>"$artifacts/$name-log.txt" 2>&1 &
        pid=$!
        track "$pid"
        for i in $(seq 200); do
            if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
                sleep 1  # it goes on setting itself up a moment after claiming the screen
                window_manager="$name"
                return 0
            fi
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -0 "$pid" 2>/dev/null && break  # still running, yet it never took the screen
        [ "$attempt" = 1 ] && echo "    $name ended before it took the screen; starting it again" >&2 && sleep 1
    done
    echo "$name did not take the screen within 20 s: $(tail -n 3 "$artifacts/$name-log.txt")" >&2
    return 1
}

# focus_other_window: an ordinary window (xmessage, top left, away from the show) that has the
# keyboard focus, opened the first time and given the focus again each time after.
focus_other_window() {
    local i
    if [ -z "$other_window" ] || ! xwininfo -id "$other_window" >/dev/null 2>&1; then
        xmessage -geometry 300x100+10+10 -name qz-other "the window used before the show" >/dev/null 2>&1 &
        other_window_pid=$!
        track "$other_window_pid"
        other_window=""
        for i in $(seq 100); do
            other_window=$(xdotool search --sync --limit 1 --classname '^qz-other$' 2>/dev/null | head -n 1)
            [ -n "$other_window" ] && break
            sleep 0.05
        done
    fi
    [ -n "$other_window" ] || { echo "    the ordinary window did not open" >&2; return 1; }
    # windowactivate asks the window manager; without one, only the focus can be set.
    if [ -n "$window_manager" ]; then
        xdotool windowactivate --sync "$other_window" 2>/dev/null
    fi
    xdotool windowfocus --sync "$other_window" 2>/dev/null
    for i in $(seq 50); do
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$((other_window))" ] && return 0
        sleep 0.05
    done
    echo "    the ordinary window did not take the focus (it is on $(xdotool getwindowfocus getwindowname 2>&1))" >&2
    return 1
}

# other_window_alive: whether the ordinary window is still there (no close went to it).
other_window_alive() { [ -n "$other_window" ] && xwininfo -id "$other_window" >/dev/null 2>&1; }

# start_two_monitors: Xorg with its dummy driver (Xvfb gives SDL one monitor only, whatever its
# screens) on the first free display from :120, made into two monitors side by side: a
# 1280x800 one at the left, and the primary, 1024x768, right of it and 32 px lower. Exports
# DISPLAY, and sets primary_x and primary_y. Needs root (Xorg reads its configuration from a
# path of ours only then).
primary_x=0
primary_y=0
start_two_monitors() {
    local config="$work_dir/two-monitors.conf"
    cat >"$config" <<'CONF'
Section "ServerFlags"
  Option "DontVTSwitch" "true"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 2304 800
  EndSubSection
EndSection
CONF
    DISPLAY=$(free_display)
    export DISPLAY
    unset WAYLAND_DISPLAY
    Xorg "$DISPLAY" -config "$config" -noreset -nolisten tcp -novtswitch -sharevts \
        -logfile "$artifacts/xorg-two-monitors-log.txt" >/dev/null 2>&1 &
    track $!
    wait_for_x "$DISPLAY"
    xrandr --output DUMMY0 --mode 1280x800 --pos 0x0 &&
        xrandr --addmode DUMMY1 1024x768 &&
        xrandr --output DUMMY1 --mode 1024x768 --pos 1280x32 --primary || {
        echo "Xorg's dummy monitors could not be set up: $(xrandr 2>&1 | head -n 3)" >&2
        return 1
    }
    primary_x=1280
    primary_y=32
}

# check_quiet_output NAME LOG: the show said why it has no sound, and ALSA's library said nothing
# of its own (it complains of every missing card while SDL probes it).
check_quiet_output() {
    local lines alsa
    lines=$(grep -c . "$2")
    alsa=$(grep -c '^ALSA lib' "$2")
    verdict "$([ "$alsa" -eq 0 ] && [ "$lines" -gt "$alsa" ] && echo 0 || echo 1)" "$1" \
        "the show's own line on the missing sound, none of ALSA's" "$lines lines, $alsa of ALSA's ($2)"
}
