#!/usr/bin/env bash
# The Linux show on the desktops people use: on the bare X server and under each window manager
# here (GNOME's mutter, metacity, openbox, Xfce's xfwm4, KDE's kwin_x11), each on a fresh
# 1024x768 Xvfb, with an ordinary window holding the keyboard before every start. Four starts
# each, ended by Escape, by Space, by a click (after an ordinary window has opened over the
# show: it must stay on top) and by Alt+F4. Each is judged by its motion (the law's drop from
# above the screen, rest and bob, fall below it), its exit, the other window left alone, what
# is left on the screen after it, and, on every screenshot taken at random moments from start
# to end, how much of the class brush's grey it shows.
#
# And the show forced onto Wayland itself (desktop "wayland"): it says once that it cannot move
# itself there, and runs on; on two monitors (desktop "two-monitors", Xorg's dummy driver),
# the primary right of the other and lower: the show drops, rests and falls on the primary one;
# and on a HiDPI screen (desktop "hidpi": 2560x1600 at Xft.dpi 192, as GNOME and KDE set it at
# 200 %, then GDK_SCALE=3 over it): the window at the scale times its size, centred, each of the
# program's pixels a square of the scale's side showing the show's picture, and its motion the
# law's in the program's coordinates.
#
# Usage: tests/e2e/window_managers.sh [DESKTOP...]
#   (bare mutter metacity openbox xfwm4 kwin_x11 wayland two-monitors hidpi)
# Environment: QZ_E2E_ARTIFACTS (default build/e2e-artifacts-desktops).
set -uo pipefail

source "$(dirname "$0")/lib/suite.sh"
if [ "${1:-}" = -h ] || [ "${1:-}" = --help ]; then
    script_help
    exit 0
fi
screen="${screen_width}x${screen_height}"

desktops=("$@")
[ ${#desktops[@]} -gt 0 ] || desktops=(bare mutter metacity openbox xfwm4 kwin_x11 wayland two-monitors hidpi)

brush_grey=C8C8C8          # the class brush, COLOR_SCROLLBAR's grey
most_grey=8000             # px a shot: a strip of rows that one frame's move uncovers
over_colour=FF00FF         # the ordinary window opened over the show: no pixel of the show is this
bob_ms=800                 # at rest before the exit

# What Alt+F4 does there, as docs/desktops.md says: "closes" (the key reaches the show, whose default
# handling closes it at once: judged as a close) or "kept" (the window manager keeps the key for
# itself: the show goes on, and Escape ends it).
alt_f4_on() {
    case "$1" in
        openbox | xfwm4 | kwin_x11) echo kept ;;
        *) echo closes ;;
    esac
}

ensure_packages "${x_packages[@]}" x11-apps x11-xserver-utils xdotool || exit 1
need_built "$e2e_tools"/e2e-{check,watch,colour-shots,grab} "$linux_show"

suite_started=$(now_ms)
begin_script "${QZ_E2E_ARTIFACTS:-$repo/build/e2e-artifacts-desktops}"
verdicts_init "$artifacts/verdicts.txt"
summary=()

# root_children: the ids of the root window's children (frames included), one a line, sorted.
root_children() { xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p' | sort; }

# one_start DESKTOP EXIT: one start of the show, ended by EXIT (escape, space, click, alt-f4).
one_start() {
    local desktop="$1" exit_how="$2" name="$1-$2" shots request before after window gone over_pid=""
    local closes=false
    [ "$exit_how" = alt-f4 ] && [ "$(alt_f4_on "$desktop")" = closes ] && closes=true
    printf '\n== %s: the show on %s, ended by %s\n' "$name" "$desktop" "$exit_how"
    local checks=("$name-focus" "$name-drop-above" "$name-drop-arrives" "$name-rest" "$name-unmanaged")
    [ "$exit_how" = click ] && checks+=("$name-topmost")
    [ "$exit_how" = alt-f4 ] && [ "$closes" = false ] && checks+=("$name-alt-f4")
    if [ "$closes" = true ]; then checks+=("$name-close"); else checks+=("$name-fall" "$name-fall-destroyed"); fi
    checks+=("$name-exit" "$name-other-window" "$name-leftovers" "$name-grey")
    expect_checks "${checks[@]}"

    focus_other_window && pass "$name-focus" "the ordinary window had the keyboard before the start" ||
        fail "$name-focus" "the ordinary window holding the keyboard" "$(xdotool getwindowfocus getwindowname 2>&1)"
    before=$(root_children)
    shots="$artifacts/$name-shots.txt"
    "$e2e_tools/e2e-colour-shots" "$shots" 30 "$brush_grey" &
    local shots_pid=$!
    track "$shots_pid"
    launch "$name" linux SDL_AUDIODRIVER=dummy
    if ! await_rest "$name" linux; then
        stop_pid "$shots_pid"
        return
    fi
    window=$(trace_window "$trace")
    # Not managed: no frame, no taskbar entry that could outlive it.
    local clients
    clients=$(xprop -root _NET_CLIENT_LIST 2>/dev/null)
    verdict "$(grep -qi "$window" <<<"$clients" && echo 1 || echo 0)" "$name-unmanaged" \
        "the window in no window manager's client list" "client list [${clients#*# }]"

    if [ "$exit_how" = click ]; then
        # An ordinary window opened over the show after it started: the show stays on top.
        sleep_until $((arrival + 200))
        xmessage -geometry 400x200+$((primary_x + 300))+$((primary_y + 300)) -bg "#$over_colour" \
            -fg "#$over_colour" -name qz-over "over" \
            >/dev/null 2>&1 &
        over_pid=$!
        track "$over_pid"
        xdotool search --sync --limit 1 --classname '^qz-over$' >/dev/null 2>&1
        sleep 0.5
        screenshot "$name-topmost"
        local showing
        # The show's band that every reading of the rest covers, where the other window lies too.
        showing=$(convert "$artifacts/$name-topmost.png" -crop 640x340+"$window_x"+"$rest_y" +repage \
            -fill black +opaque "#$over_colour" -fill white -opaque "#$over_colour" \
            -format '%[fx:round(mean*w*h)]' info:)
        verdict "$([ "${showing:-1}" -eq 0 ] && echo 0 || echo 1)" "$name-topmost" \
            "none of the window opened over it shows through the show's window" \
            "${showing:-no} pixels of it ($artifacts/$name-topmost.png)"
    fi

    sleep_until $((arrival + bob_ms))
    request=$(now_ms)
    case "$exit_how" in
        escape) xdotool key Escape ;;
        space) xdotool key space ;;
        click) xdotool mousemove $((primary_x + 512)) $((primary_y + 400)) click 1 ;;
        alt-f4) xdotool key alt+F4 ;;
    esac
    if [ "$exit_how" = alt-f4 ] && [ "$closes" = false ]; then
        # The window manager keeps the key: the show goes on until Escape.
        sleep 1
        verdict "$(kill -0 "$show_pid" 2>/dev/null && echo 0 || echo 1)" "$name-alt-f4" \
            "the key kept by the window manager: the show still running 1 s later, ended by Escape" \
            "$(kill -0 "$show_pid" 2>/dev/null && echo "running" || echo "ended")"
        request=$(now_ms)
        xdotool key Escape
    fi
    check_exit_zero "$name" "$request"
    sleep 0.3
    stop_pid "$watch_pid"
    stop_pid "$shots_pid"
    # The judges know the program's coordinates: those of X less the primary monitor's corner.
    local judged="$trace"
    if [ "$primary_x" != 0 ] || [ "$primary_y" != 0 ]; then
        judged="$artifacts/$name-positions-on-the-primary.txt"
        awk -v dx="$primary_x" -v dy="$primary_y" '!/^#/ && NF >= 6 { $3 -= dx; $4 -= dy } { print }' \
            "$trace" >"$judged"
    fi
    judge drop "$name-drop" "$judged" "$screen"
    if [ "$closes" = true ]; then
        judge close "$name-close" "$judged" "$screen" "$request"
    else
        judge fall "$name-fall" "$judged" "$screen" "$request" "$screen_height"
    fi

    verdict "$(other_window_alive && echo 0 || echo 1)" "$name-other-window" \
        "the ordinary window that had the keyboard left alone" "$(other_window_alive && echo there || echo gone)"
    [ -n "$over_pid" ] && stop_pid "$over_pid"
    sleep 0.2
    after=$(root_children)
    local extra
    extra=$(comm -13 <(echo "$before") <(echo "$after") | tr '\n' ' ')
    verdict "$([ -z "$extra" ] && ! xwininfo -root -tree | grep -q "\"$show_title\"" && echo 0 || echo 1)" \
        "$name-leftovers" "nothing of the show left on the screen (no window, frame or shadow)" \
        "${extra:+windows left: $extra}$(xwininfo -root -tree | grep "\"$show_title\"")"

    # The grey: the worst shot, and how the shots fell over the drop, the rest and the fall.
    local first_move worst count drop_shots rest_shots fall_shots
    first_move=$(awk '!/^#/ {print $1; exit}' "$trace")
    gone=$(awk '$2 == "gone" {print $1; exit}' "$trace")
    read -r count worst drop_shots rest_shots fall_shots < <(awk -v start="$first_move" -v rest="$arrival" \
        -v end="$request" -v gone="${gone:-0}" '
        { n++; if ($2 > worst) worst = $2
          if ($1 >= start && $1 < rest) d++; else if ($1 >= rest && $1 < end) r++; else if ($1 >= end && $1 <= gone) f++ }
        END { print n + 0, worst + 0, d + 0, r + 0, f + 0 }' "$shots")
    verdict "$([ "$count" -gt 0 ] && [ "$worst" -le "$most_grey" ] && echo 0 || echo 1)" "$name-grey" \
        "no screenshot with more than $most_grey px of the class brush's grey" \
        "$count shots ($drop_shots in the drop, $rest_shots at rest, $fall_shots in the fall), the worst $worst px"
    summary+=("$name: $count shots, worst $worst px of grey")
    grey_shots=$((grey_shots + count))
    [ "$worst" -gt "$grey_worst" ] && grey_worst=$worst
}

# on_wayland: the show forced onto Wayland itself (mutter as a headless Wayland compositor, with
# no X server), where a window cannot place itself: it says so once and runs on.
on_wayland() {
    local name=wayland-forced runtime i said compositor
    printf '\n== %s: the show with SDL_VIDEODRIVER=wayland under mutter --wayland --headless\n' "$name"
    expect_checks "$name-starts" "$name-said" "$name-runs-on"
    runtime="$work_dir/runtime"
    mkdir -m 700 "$runtime"
    XDG_RUNTIME_DIR="$runtime" dbus-run-session -- mutter --wayland --headless --no-x11 \
        --virtual-monitor "$screen" >>"$artifacts/mutter-wayland-log.txt" 2>&1 &
    compositor=$!
    track "$compositor"
    for i in $(seq 100); do [ -S "$runtime/wayland-0" ] && break; sleep 0.1; done
    if [ ! -S "$runtime/wayland-0" ]; then
        fail "$name-starts" "mutter's Wayland socket within 10 s" "none (see $artifacts/mutter-wayland-log.txt)"
        not_checked "no compositor"
        return
    fi
    pass "$name-starts" "mutter's Wayland socket there"
    log="$artifacts/$name-output.txt"
    env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=wayland-0 SDL_VIDEODRIVER=wayland \
        SDL_AUDIODRIVER=dummy "$linux_show" >"$log" 2>&1 &
    show_pid=$!
    track "$show_pid"
    sleep 3
    said=$(grep -c 'on Wayland itself the window cannot move itself' "$log")
    verdict "$([ "$said" -eq 1 ] && echo 0 || echo 1)" "$name-said" \
        "one line saying the window cannot move itself there" "$said such lines; output: $(head -c 300 "$log")"
    verdict "$(kill -0 "$show_pid" 2>/dev/null && echo 0 || echo 1)" "$name-runs-on" "the show still running 3 s on" \
        "$(kill -0 "$show_pid" 2>/dev/null && echo running || echo ended)"
    stop_tree "$show_pid"
}

# on_two_monitors: the show centred on the primary monitor, right of the other and lower.
on_two_monitors() {
    if [ "$(id -u)" -ne 0 ]; then
        printf '\n== two-monitors: skipped: Xorg takes a configuration of ours only from root\n'
        return
    fi
    ensure_packages xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils || exit 1
    printf '\n== two-monitors: Xorg (dummy driver), a 1280x800 monitor and right of it the primary, 1024x768, 32 px lower\n'
    expect_checks two-monitors-starts
    if ! start_two_monitors; then
        fail two-monitors-starts "two monitors" "see $artifacts/xorg-two-monitors-log.txt"
        return
    fi
    pass two-monitors-starts "$(xrandr | grep -c ' connected') monitors: $(xrandr | sed -n 's/ connected//p' | tr '\n' ';')"
    # Where X has the window: the program's place shifted by the primary monitor's corner.
    local program_x=$window_x program_rest_y=$rest_y
    window_x=$((program_x + primary_x)) rest_y=$((program_rest_y + primary_y))
    for exit_how in escape click; do one_start two-monitors "$exit_how"; done
    window_x=$program_x rest_y=$program_rest_y primary_x=0 primary_y=0
}

# hidpi_start NAME SCALE [VAR=VALUE...]: one start on the HiDPI screen, where the show must take
# the desktop's scale to be SCALE; ended by Escape after a capture of the window at rest.
hidpi_start() {
    local name="$1" scale="$2" width=$((hidpi_width / $2)) height=$((hidpi_height / $2)) shot judged request
    shift 2
    printf '\n== %s: the show on a %dx%d screen%s, scaled %d times: a %dx%d screen to it\n' "$name" \
        "$hidpi_width" "$hidpi_height" "${1:+ with $*}" "$scale" "$width" "$height"
    expect_checks "$name-rest" "$name-size" "$name-squares" "$name-picture-colours" "$name-picture-exact" \
        "$name-picture-placement" "$name-drop-above" "$name-drop-arrives" "$name-bob" "$name-exit" "$name-fall" \
        "$name-fall-destroyed"
    # Where X has it: the program's place times the scale.
    local program_x=$(((width - 640) / 2)) program_rest_y=$(((height - 400) / 2))
    window_x=$((program_x * scale)) rest_y=$((program_rest_y * scale))
    launch "$name" linux SDL_AUDIODRIVER=dummy "$@"
    await_rest "$name" linux || return
    sleep 0.3
    shot="$name-at-rest"
    capture_window "$(trace_window "$trace")" "$shot" && finish_capture "$shot"
    judge squares "$name" "$work_dir/$shot.ppm" "$scale" "$repo/build/release/resources/background.bmp"
    sleep_until $((arrival + bob_ms))
    request=$(now_ms)
    xdotool key Escape
    check_exit_zero "$name" "$request"
    stop_watch_once_gone $(($(now_ms) + 1000))
    # Every reading: the window at the scale times its size, centred, on the program's grid.
    local readings
    readings=$(awk -v s="$scale" -v x="$window_x" -v w=$((640 * scale)) -v h=$((400 * scale)) '
        !/^#/ && $2 == "mapped" {
            if ($3 != x || $5 != w || $6 != h) what = "at x " $3 ", " $5 "x" $6
            else if ($4 % s != 0) what = "at y " $4 ", off the program'"'"'s grid"
            else what = "as it should"
            print what }' "$trace" | sort | uniq -c | sed 's/^ *//' | tr '\n' ';')
    verdict "$([[ "$readings" =~ ^[0-9]+\ as\ it\ should\;$ ]] && echo 0 || echo 1)" "$name-size" \
        "the window $((640 * scale))x$((400 * scale)) at x = $window_x (centred) and at a y the scale divides, in every reading" \
        "${readings:-no reading}"
    # The judges know the program's coordinates: X's divided by the scale.
    judged="$artifacts/$name-positions-in-the-programs-pixels.txt"
    awk -v s="$scale" '!/^#/ && NF >= 6 { $3 /= s; $4 /= s; $5 /= s; $6 /= s } { print }' "$trace" >"$judged"
    local program_screen="${width}x${height}"
    judge drop "$name-drop" "$judged" "$program_screen"
    judge rest "$name-bob" "$judged" "$program_screen" $((arrival + 300)) "$request"
    judge fall "$name-fall" "$judged" "$program_screen" "$request" "$height"
    screen_geometry "$screen_width" "$screen_height"
}

# on_hidpi: a HiDPI screen, 2560x1600, whose desktop asks for 200 % (Xft.dpi 192); then the same
# with GDK_SCALE=3, which decides over Xft.dpi where it is set.
hidpi_width=2560
hidpi_height=1600
on_hidpi() {
    start_x_at_dpi "${hidpi_width}x${hidpi_height}x24" 192 || exit 1
    printf '\n== hidpi: the X resources say %s\n' "$(xrdb -query | tr '\t' ' ')"
    hidpi_start hidpi-xft-dpi 2
    hidpi_start hidpi-gdk-scale 3 GDK_SCALE=3
}

for desktop in "${desktops[@]}"; do
    start_afresh
    window_manager="" other_window=""
    grey_shots=0 grey_worst=0
    if [ "$desktop" = hidpi ]; then
        on_hidpi
        continue
    fi
    if [ "$desktop" = two-monitors ]; then
        on_two_monitors
        summary+=("two-monitors: $grey_shots shots in all, the worst $grey_worst px of grey")
        continue
    fi
    if [ "$desktop" = wayland ]; then
        ensure_packages mutter dbus || exit 1
        on_wayland
        continue
    fi
    if [ "$desktop" != bare ]; then
        if ! window_manager_command "$desktop" >/dev/null; then
            echo "no such desktop: $desktop (bare mutter metacity openbox xfwm4 kwin_x11)" >&2
            exit 2
        fi
        ensure_packages "$(window_manager_package "$desktop")" || exit 1
    fi
    start_x || exit 1
    if [ "$desktop" != bare ]; then
        printf '\n== %s: starting it\n' "$desktop"
        expect_checks "$desktop-starts"
        if ! start_window_manager "$desktop"; then
            fail "$desktop-starts" "$desktop taking the screen" "see $artifacts/$desktop-log.txt"
            continue
        fi
        pass "$desktop-starts" "on the screen"
    fi
    for exit_how in escape space click alt-f4; do one_start "$desktop" "$exit_how"; done
    summary+=("$desktop: $grey_shots shots in all, the worst $grey_worst px of grey")
done

printf '\nArtifacts (screenshots, traces, the shots'"'"' grey counts): %s\n' "$artifacts"
printf '%s\n' "${summary[@]}"
printf 'Time: %d s\n' $((($(now_ms) - suite_started) / 1000))
verdicts_summary
