# Looking at the screen as a person would: screenshots, window captures, the window's
# properties, the warning box and its text; and waiting for what is expected to happen. The
# checks among them give their verdicts through the end-to-end suite's (tests/e2e/lib/verdicts.sh).

show_title="Quorvanelt Zedeve1"

# grab OUTPUT XWD-ARGS...: one xwd image. X refuses an image (BadMatch) while a window hangs
# over the screen's edge, and now and then as one moves; a refused one is taken again.
grab() {
    local output="$1" _
    shift
    for _ in 1 2 3 4 5; do
        xwd "$@" -silent >"$output" 2>/dev/null && [ -s "$output" ] && return 0
        sleep 0.02
    done
    echo "    xwd $* gave no image" >&2
    return 1
}

# screenshot NAME: the whole screen, as artifacts/NAME.png.
screenshot() {
    grab "$work_dir/screen.xwd" -root && convert "xwd:$work_dir/screen.xwd" "png:$artifacts/$1.png"
}

# capture_window WINDOW NAME: the window's own pixels as the show drew them (e2e-grab: from its
# pixmap where a compositing window manager holds one, which the compositor's repaint cannot
# tear), kept as the PPM judged; finish_capture makes the PNG kept (converting takes longer than
# the 200 ms between two captures). A refused read is taken again, as grab does.
capture_window() {
    local _
    for _ in 1 2 3 4 5; do
        "$e2e_tools/e2e-grab" "$1" "$work_dir/$2.ppm" 2>/dev/null && return 0
        sleep 0.02
    done
    echo "    e2e-grab $1 gave no image" >&2
    return 1
}
finish_capture() {
    [ -s "$work_dir/$1.ppm" ] && convert "ppm:$work_dir/$1.ppm" "png:$artifacts/$1.png"
}

# whole_capture NAME: finishes captures NAME1..NAME3 and prints the PPM of the first whole frame
# among them (the first one if none is: its judges then say what is wrong with it).
whole_capture() {
    local shots=() i chosen
    for i in 1 2 3; do
        finish_capture "$1$i" && shots+=("$work_dir/$1$i.ppm")
    done
    [ ${#shots[@]} -eq 0 ] && { echo "$work_dir/$1-missing.ppm"; return; }
    if chosen=$("$e2e_tools/e2e-check" first-whole "$1" "${shots[@]}"); then
        [ "$chosen" != "${shots[0]}" ] && echo "    $(basename "${shots[0]}" .ppm) caught a frame half drawn; judging $(basename "$chosen" .ppm)" >&2
        echo "$chosen"
    else
        echo "    no whole frame among $1 1..3" >&2
        echo "${shots[0]}"
    fi
}

# trace_window TRACE: the window id from e2e-watch's trace, once it has found the window.
trace_window() { sed -n 's/^# window \(0x[0-9a-f]*\) .*/\1/p' "$1" | head -n 1; }

# wait_rest TRACE TIMEOUT_S: waits until the trace shows the window mapped in its resting band;
# prints the time (ms) of that reading.
wait_rest() {
    local trace="$1" deadline=$(($(now_ms) + $2 * 1000)) line ms state x y
    while [ "$(now_ms)" -le "$deadline" ]; do
        line=$(tail -n 1 "$trace" 2>/dev/null)
        read -r ms state x y _ <<<"$line"
        if [ "$state" = mapped ] && [ "$x" -eq "$window_x" ] && [ "$y" -le "$rest_y" ] &&
            [ "$y" -ge $((rest_y - 60)) ]; then
            echo "$ms"
            return 0
        fi
        [ "$state" = gone ] && return 1
        sleep 0.02
    done
    return 1
}

# sleep_until MS: waits until the wall clock reaches MS.
sleep_until() {
    local left=$(($1 - $(now_ms)))
    [ "$left" -gt 0 ] && sleep "$(printf '%d.%03d' $((left / 1000)) $((left % 1000)))"
    return 0
}

# wait_exit PID TIMEOUT_S: sets exit_status to the process's exit status, or to "timeout" (the
# process is then stopped). Not in a subshell: only the shell that started it can wait for it.
exit_status=""
wait_exit() {
    local pid="$1" deadline=$(($(now_ms) + $2 * 1000))
    while kill -0 "$pid" 2>/dev/null; do
        if [ "$(now_ms)" -gt "$deadline" ]; then
            stop_tree "$pid"
            wait "$pid" 2>/dev/null
            exit_status=timeout
            return 0
        fi
        sleep 0.05
    done
    wait "$pid"
    exit_status=$?
}

# check_window_attributes NAME WINDOW: the window's size, place, border, decorations and layer
# as X has them.
check_window_attributes() {
    local name="$1" window="$2" info props width height border x motif state transient ok=0
    info=$(xwininfo -id "$window" 2>&1)
    props=$(xprop -id "$window" WM_NAME _MOTIF_WM_HINTS _NET_WM_STATE WM_TRANSIENT_FOR 2>&1)
    width=$(sed -n 's/^ *Width: //p' <<<"$info")
    height=$(sed -n 's/^ *Height: //p' <<<"$info")
    border=$(sed -n 's/^ *Border width: //p' <<<"$info")
    x=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
    motif=$(sed -n 's/^_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = //p' <<<"$props")
    state=$(sed -n 's/^_NET_WM_STATE(ATOM) = //p' <<<"$props")
    transient=$(sed -n 's/^WM_TRANSIENT_FOR(WINDOW): window id # //p' <<<"$props")
    [ "$width" = 640 ] && [ "$height" = 400 ] && [ "$border" = 0 ] && [ "$x" = "$window_x" ] || ok=1
    grep -q "^WM_NAME(STRING) = \"$show_title\"" <<<"$props" || ok=1
    # No decorations asked for: Motif hints (flags, functions, decorations, ...) with the
    # decorations flag (bit 1) set and none of them; or, where no window manager has named the
    # Motif atom yet (as here), SDL's stand-in for them: transient for the root window.
    local flags decorations root
    root=$(xwininfo -root | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')
    IFS=', ' read -r flags _ decorations _ <<<"$motif"
    if [ -n "$flags" ]; then
        { [ $((flags & 2)) -ne 0 ] && [ $((decorations)) -eq 0 ]; } || ok=1
    elif [ -z "$transient" ] || [ $((transient)) -ne $((root)) ]; then
        ok=1
    fi
    # Kept above: asked of a window manager, or override-redirect, which no window manager
    # stacks under the windows it manages (a window manager may rewrite the state it never reads).
    local override
    override=$(sed -n 's/^ *Override Redirect State: //p' <<<"$info")
    grep -q '_NET_WM_STATE_ABOVE' <<<"$state" || [ "$override" = yes ] || ok=1
    verdict "$ok" "$name" \
        "titled \"$show_title\", 640x400 at x = $window_x, no border, no decorations, kept above" \
        "$(grep '^WM_NAME' <<<"$props"), ${width}x${height} at x = $x, border $border, Motif hints [${motif:-none}], transient for [${transient:-none}] (root $root), state [${state:-none}], override-redirect ${override:-unknown}"
}

# wait_box TIMEOUT_S: prints the id of the top-level window titled "ERROR" once it shows.
wait_box() { "$e2e_tools/e2e-watch" --find ERROR "$1"; }

# check_box_text NAME BOX SHOT: reads the box's text off the screenshot SHOT (a PNG in the
# artifacts) and wants the warning in it. The box alone is kept as NAME.png.
check_box_text() {
    local name="$1" box="$2" shot="$3" geometry text letters scale found=1
    geometry=$(xwininfo -id "$box" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                                          /Width/ {w=$NF} /Height/ {h=$NF} END {print w "x" h "+" x "+" y}')
    convert "$shot" -crop "$geometry" +repage "png:$artifacts/$name.png"
    for scale in 300 400 200; do
        text=$(convert "$artifacts/$name.png" -colorspace gray -resize "$scale%" png:- | tesseract - - 2>/dev/null | tr '\n' ' ')
        letters=$(tr -cd '[:alpha:]' <<<"$text" | tr '[:upper:]' '[:lower:]')
        if grep -q 'errorcantopenthesoundserver' <<<"$letters"; then
            found=0
            break
        fi
    done
    verdict "$found" "$name" "a box titled ERROR reading \"ERROR: Can't open the SoundServer.\"" \
        "a box $geometry reading \"$(sed 's/  */ /g; s/ *$//' <<<"$text")\""
}

# dismiss_box NAME BOX: Return with the pointer over the box, as a person would; it must go.
dismiss_box() {
    local name="$1" box="$2" centre gone=1 i
    centre=$(xwininfo -id "$box" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                                        /Width/ {w=$NF} /Height/ {h=$NF} END {print int(x + w / 2), int(y + h / 2)}')
    # shellcheck disable=SC2086
    xdotool mousemove $centre key Return
    for i in $(seq 50); do
        xwininfo -id "$box" >/dev/null 2>&1 || { gone=0; break; }
        sleep 0.1
    done
    verdict "$gone" "$name" "the box gone within 5 s of Return over it" \
        "$([ "$gone" -eq 0 ] && echo "gone after $((i * 100)) ms or less" || echo "still there after 5 s")"
}
