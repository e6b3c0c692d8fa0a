# The installed show watched on a private X server with no window manager, as a person sees it:
# its window drops in to rest at the screen's centre and shows the picture, and Escape ends it.
# Sourced after tests/lib/base.sh and checks.sh; uses the caller's artifacts and work_dir.

# window_place WINDOW: "x y" of the window as X has it, or nothing once it is gone.
window_place() {
    xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
                                          /Map State/ {m = $NF} END {if (m == "IsViewable") print x, y}'
}

# wait_for_rest TIMEOUT_S: prints the show's window once it has dropped in to its resting band.
wait_for_rest() {
    local deadline=$(($(now_ms) + $1 * 1000)) window="" x y
    while [ "$(now_ms)" -le "$deadline" ]; do
        [ -z "$window" ] && window=$(xwininfo -root -tree 2>/dev/null |
            awk -v t="\"$show_title\"" 'index($0, t) && / 640x400/ {print $1; exit}')
        if [ -n "$window" ]; then
            read -r x y <<<"$(window_place "$window")"
            if [ "${x:-}" = "$window_x" ] && [ "${y:-99999}" -le "$rest_y" ] && [ "$y" -ge $((rest_y - 60)) ]; then
                echo "$window"
                return 0
            fi
        fi
        sleep 0.05
    done
    return 1
}

# watch_show NAME PID REST_TIMEOUT_S EXIT_TIMEOUT_S [COMMAND...]: the show, started as PID with
# its output in NAME-output.txt, drops in to rest and shows the picture; COMMAND runs while it
# rests; then Escape ends it, with status 0.
watch_show() {
    local name="$1" show_pid="$2" rest_timeout="$3" exit_timeout="$4" window colours
    shift 4
    if ! window=$(wait_for_rest "$rest_timeout"); then
        screenshot "$name-screen"
        fail "its window drops in to rest within $rest_timeout s (screen: $artifacts/$name-screen.png, output: $artifacts/$name-output.txt)"
        stop_tree "$show_pid"
        return
    fi
    pass "its window drops in to rest at x = $window_x, y in $((rest_y - 60))..$rest_y"
    sleep 1
    grab "$work_dir/$name.xwd" -id "$window" && convert "xwd:$work_dir/$name.xwd" "png:$artifacts/$name-window.png"
    colours=$(identify -format '%k' "$artifacts/$name-window.png" 2>/dev/null)
    check "it shows the picture, not an empty window ($colours colours)" test "${colours:-0}" -ge 32
    [ $# -gt 0 ] && "$@"
    xdotool mousemove $((window_x + 320)) $((rest_y + 100)) key Escape
    wait_exit "$show_pid" "$exit_timeout"
    check "Escape ends it, with status 0 (status: $exit_status)" test "$exit_status" = 0
}
