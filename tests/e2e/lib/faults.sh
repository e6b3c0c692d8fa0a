# The faults a desktop throws at the show, each a run of its own: a storm of input, the sound
# server killed (and started again), the X server gone, SIGTERM (with the warning box up too), a
# stop and a continue, and a display that is empty or refuses the connection. Each run announces
# its checks, as run_show does.

fault_exit_timeout=30  # s: a show that has not ended by then hangs
quick_end_ms=1000      # what "ends at once" and "within a second" allow

# launch NAME PLATFORM [VAR=VALUE...]: starts the show (on $DISPLAY) and e2e-watch on its window;
# sets show_pid, watch_pid, trace and log.
launch() {
    local name="$1" platform="$2"
    shift 2
    trace="$artifacts/$name-positions.txt"
    log="$artifacts/$name-output.txt"
    "$e2e_tools/e2e-watch" "$show_title" "$trace" 180 2>>"$artifacts/$name-watch.txt" &
    watch_pid=$!
    track "$watch_pid"
    if [ "$platform" = linux ]; then
        env "$@" "$linux_show" >"$log" 2>&1 &
    else
        env "$@" wine "$windows_show" >"$log" 2>&1 &
    fi
    show_pid=$!
    track "$show_pid"
}

# rest_timeout_for PLATFORM: seconds to wait for the window to come to rest.
rest_timeout_for() { [ "$1" = linux ] && echo 15 || echo 40; }

# await_rest NAME PLATFORM: waits for the window to rest; sets arrival and passes NAME-rest, or
# fails it and every check left (the show is then stopped).
await_rest() {
    local timeout
    timeout=$(rest_timeout_for "$2")
    if arrival=$(wait_rest "$trace" "$timeout"); then
        pass "$1-rest" "the window at rest within $timeout s"
        return 0
    fi
    screenshot "$1-no-rest"
    stop_tree "$show_pid"
    stop_pid "$watch_pid"
    fail "$1-rest" "the window at rest within $timeout s" "no rest (trace $trace, output $log)"
    not_checked "the window never came to rest"
    return 1
}

# await_end PID LIMIT_MS: waits up to LIMIT_MS for the process to end, polling every 10 ms; sets
# ended_after (ms, or "never") and exit_status (or "running": the process is then stopped).
await_end() {
    local pid="$1" from
    from=$(now_ms)
    while kill -0 "$pid" 2>/dev/null && [ $(($(now_ms) - from)) -le "$2" ]; do sleep 0.01; done
    if kill -0 "$pid" 2>/dev/null; then
        ended_after=never
        stop_tree "$pid"
        wait "$pid" 2>/dev/null
        exit_status=running
        return
    fi
    ended_after=$(($(now_ms) - from))
    wait "$pid"
    exit_status=$?
}

# The verdicts of a show's end, each the same for every run that judges it.
# exit_verdict NAME TIMEOUT_S AFTER_MS: after wait_exit, NAME-exit: exit status 0 within
# TIMEOUT_S seconds of the request, the show having ended AFTER_MS ms after it.
exit_verdict() {
    verdict "$([ "$exit_status" = 0 ] && echo 0 || echo 1)" "$1-exit" \
        "exit status 0 within $2 s of the request" \
        "$([ "$exit_status" = timeout ] && echo "still running after $2 s, stopped" ||
            echo "exit status $exit_status after $3 ms")"
}

# ended_verdict NAME WHEN: after await_end, NAME-ends: the show ended WHEN (in words: "within
# 1000 ms of SIGTERM").
ended_verdict() {
    verdict "$([ "$ended_after" != never ] && echo 0 || echo 1)" "$1-ends" "the show ended $2" \
        "$([ "$ended_after" = never ] && echo "still running, stopped" || echo "ended after $ended_after ms")"
}

# own_failure_verdict NAME: after await_end, NAME-status: a status of the show's own failure,
# 1 to 127, not a signal's (no crash, no core dump).
own_failure_verdict() {
    verdict "$([[ "$exit_status" =~ ^[0-9]+$ ]] && [ "$exit_status" -ge 1 ] && [ "$exit_status" -lt 128 ] && echo 0 || echo 1)" \
        "$1-status" "a non-zero exit status, not a signal's" "exit status $exit_status"
}

# check_exit_zero NAME WHEN: waits for the show, then exit_verdict: status 0 within
# fault_exit_timeout s of WHEN (ms).
check_exit_zero() {
    wait_exit "$show_pid" "$fault_exit_timeout"
    exit_verdict "$1" "$fault_exit_timeout" $(($(now_ms) - $2))
}

# stop_watch_once_gone UNTIL_MS: the watcher is given until then to see the window go (it ends
# by itself on that), then stopped: a show that has just ended may have taken its window away
# between two readings, and stopping the watcher at once would lose the last of them.
stop_watch_once_gone() {
    while ! grep -q ' gone$' "$trace" && kill -0 "$watch_pid" 2>/dev/null && [ "$(now_ms)" -le "$1" ]; do
        sleep 0.02
    done
    stop_pid "$watch_pid"
}

# check_gone NAME WHEN LIMIT_MS: the trace shows the window destroyed within LIMIT_MS of WHEN.
check_gone() {
    local gone
    stop_watch_once_gone $(($2 + $3))
    gone=$(awk '$2 == "gone" {print $1; exit}' "$trace")
    verdict "$([ -n "$gone" ] && [ $((gone - $2)) -le "$3" ] && echo 0 || echo 1)" "$1-gone" \
        "the window destroyed within $3 ms" \
        "$([ -n "$gone" ] && echo "destroyed $((gone - $2)) ms after" || echo "never destroyed")"
}

# output_lines FILE: how many lines of the output are not empty.
output_lines() { tr -d '\r' <"$1" | grep -c .; }

# fault_storm NAME PLATFORM: thousands of key presses (Space, Escape and others) and clicks
# within a second or so while the window rests. Each click, Space or Escape restarts the exit;
# the show takes one message a frame, so it plays the storm out over some seconds, then must end
# with status 0. Under Wine the show gets through far fewer messages a second (about 40 here),
# so its storm is one of hundreds, given longer. The senders take about half a second, but a
# busy X server slows them (seen: 3.3 s); what makes the storm is that the messages come many
# times faster than the show's 60 a second, so up to storm_send_ms is still one.
storm_send_ms=6000
fault_storm() {
    local name="$1" platform="$2" started sent senders=() sender repeats=250 clicks=750 limit=30
    [ "$platform" = wine ] && repeats=20 clicks=80 limit=60
    local presses=$((2 * repeats * 4)) total_clicks=$((2 * clicks))
    expect_checks "$name-rest" "$name-storm" "$name-gone" "$name-exit"
    launch "$name" "$platform"
    await_rest "$name" "$platform" || return
    sleep_until $((arrival + 1000))
    xdotool mousemove 512 400
    started=$(now_ms)
    # Four senders at once, two of keys (4 keys each time round) and two of clicks.
    for _ in 1 2; do
        xdotool key --delay 0 --repeat "$repeats" a space Return Escape &
        senders+=($!)
        xdotool click --delay 0 --repeat "$clicks" 1 &
        senders+=($!)
    done
    for sender in "${senders[@]}"; do wait "$sender"; done
    sent=$(($(now_ms) - started))
    verdict "$([ "$sent" -le "$storm_send_ms" ] && echo 0 || echo 1)" "$name-storm" \
        "$presses key presses and $total_clicks clicks sent within $storm_send_ms ms" "sent in $sent ms"
    fault_exit_timeout=$limit check_exit_zero "$name" "$((started + sent))"
    check_gone "$name" "$((started + sent))" $((limit * 1000))
}

# fault_sound_killed NAME PLATFORM: the sound server dies 3 s into the rest, and is started
# again 2 s later. The show runs on silently (at rest, bobbing) and ends with status 0 on a click.
fault_sound_killed() {
    local name="$1" platform="$2" killed restarted request
    local screen="${screen_width}x${screen_height}"
    expect_checks "$name-rest" "$name-runs-on" "$name-runs-on-restarted" "$name-fall" "$name-fall-destroyed" "$name-exit"
    launch "$name" "$platform"
    await_rest "$name" "$platform" || return
    sleep_until $((arrival + 3000))
    killed=$(now_ms)
    kill_sound_server
    echo "    sound server killed at $((killed - arrival)) ms after resting"
    sleep_until $((killed + 2000))
    start_sound_server || { not_checked "the sound server did not come back"; return; }
    restarted=$(now_ms)
    sleep_until $((restarted + 2000))
    request=$(now_ms)
    xdotool mousemove 512 400 click 1
    check_exit_zero "$name" "$request"
    stop_watch_once_gone $(($(now_ms) + 1000))
    # The rest's judge: x and y in place at every reading, and bobbing.
    judge rest "$name-runs-on" "$trace" "$screen" $((killed + 300)) "$restarted"
    judge rest "$name-runs-on-restarted" "$trace" "$screen" $((restarted + 300)) "$request"
    if [ "$platform" = linux ]; then
        judge fall "$name-fall" "$trace" "$screen" "$request" "$screen_height"
    else
        judge fall "$name-fall" "$trace" "$screen" "$request" "$wine_fall_bottom" "$wine_edge_stall_ms"
    fi
}

# fault_x_gone NAME: the show on an X server of its own, which is killed while the window
# rests. The show must end within a second, with a non-zero status that is not a signal's (no
# crash, no core dump) and one line saying what happened.
fault_x_gone() {
    local name="$1" killed lines
    expect_checks "$name-rest" "$name-ends" "$name-status" "$name-one-line"
    start_private_x "${screen_width}x${screen_height}x24" || { not_checked "no private X server"; return; }
    DISPLAY="$private_display" launch "$name" linux DISPLAY="$private_display"
    await_rest "$name" linux || return
    sleep_until $((arrival + 1000))
    killed=$(now_ms)
    kill -KILL "$private_x_pid"
    wait "$private_x_pid" 2>/dev/null
    await_end "$show_pid" "$quick_end_ms"
    stop_pid "$watch_pid"
    ended_verdict "$name" "within $quick_end_ms ms of the X server's end"
    own_failure_verdict "$name"
    lines=$(output_lines "$log")
    verdict "$([ "$lines" -eq 1 ] && echo 0 || echo 1)" "$name-one-line" "one line of output" \
        "$lines lines: $(tr -d '\r' <"$log" | head -n 3 | tr '\n' '|')"
    echo "    X server killed $((killed - arrival)) ms after resting"
}

# terminate NAME: SIGTERM to the show, which must end at once, by the signal (status 143); sets
# signalled (ms).
terminate() {
    signalled=$(now_ms)
    kill -TERM "$show_pid"
    await_end "$show_pid" "$quick_end_ms"
    ended_verdict "$1" "within $quick_end_ms ms of SIGTERM"
    verdict "$([ "$exit_status" = 143 ] && echo 0 || echo 1)" "$1-status" \
        "exit status 143 (ended by SIGTERM)" "exit status $exit_status"
}

# fault_sigterm NAME PLATFORM: SIGTERM while the window rests ends the show at once, as
# killing ends a Win32 program: status 143 and the window gone.
fault_sigterm() {
    local name="$1" platform="$2" signalled
    expect_checks "$name-rest" "$name-ends" "$name-status" "$name-gone"
    launch "$name" "$platform"
    await_rest "$name" "$platform" || return
    sleep_until $((arrival + 1000))
    terminate "$name"
    check_gone "$name" "$signalled" "$quick_end_ms"
}

# process_ended PID: the process is gone, or dead and waiting to be reaped.
process_ended() { [ ! -e "/proc/$1" ] || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ]; }

# fault_sigterm_box NAME: SIGTERM while the warning box is up (no sound device: SDL_AUDIODRIVER
# names none there is). SDL shows the box from a process of its own, which must end with the
# show: the show ends at once (status 143), and the box, its process and the show's window go.
fault_sigterm_box() {
    local name="$1" box boxes signalled from
    expect_checks "$name-ends" "$name-status" "$name-box-gone" "$name-box-process" "$name-gone"
    launch "$name" linux SDL_AUDIODRIVER=bogus
    if ! box=$(wait_box 40); then
        stop_tree "$show_pid"
        not_checked "no box titled ERROR within 40 s (output $log)"
        return
    fi
    sleep 0.5  # drawn
    boxes=$(cat /proc/"$show_pid"/task/*/children 2>/dev/null)
    terminate "$name"
    from=$(now_ms)
    while xwininfo -id "$box" >/dev/null 2>&1 && [ $(($(now_ms) - from)) -le "$quick_end_ms" ]; do sleep 0.02; done
    verdict "$(xwininfo -id "$box" >/dev/null 2>&1 && echo 1 || echo 0)" "$name-box-gone" \
        "the box gone within $quick_end_ms ms of the show's end" \
        "$(xwininfo -id "$box" >/dev/null 2>&1 && echo "still on the screen" || echo "gone after $(($(now_ms) - from)) ms or less")"
    local left=()
    for pid in $boxes; do process_ended "$pid" || left+=("$pid"); done
    verdict "$([ -n "$boxes" ] && [ ${#left[@]} -eq 0 ] && echo 0 || echo 1)" "$name-box-process" \
        "the box's process (the show's child) ended with it" \
        "$([ -z "$boxes" ] && echo "no child of the show to be seen" || echo "children $(echo $boxes); still running: ${left[*]:-none}")"
    for pid in "${left[@]}"; do kill -KILL "$pid" 2>/dev/null; done
    check_gone "$name" "$signalled" "$quick_end_ms"
}

# fault_stopped NAME: the show stopped (SIGSTOP) for a second while it bobs, then let go on
# (SIGCONT), as a job stopped from its shell or a debugger does. Its sound and its pump stop
# together: the song pauses (the server runs dry) and goes on from where it was, with no replay
# and no skip later; the window bobs on, and a click ends the show with status 0.
stop_ms=1000
fault_stopped() {
    local name="$1" raw="$work_dir/$1.raw" stopped continued request
    local screen="${screen_width}x${screen_height}"
    expect_checks "$name-rest" "$name-resumes" "$name-runs-on" "$name-exit"
    start_recorder "$raw" "$artifacts/$name-recorder.txt" || { not_checked "nothing recorded"; return; }
    launch "$name" linux
    await_rest "$name" linux || { stop_recorder; return; }
    sleep_until $((arrival + 2000))
    stopped=$(now_ms)
    kill -STOP "$show_pid"
    sleep_until $((stopped + stop_ms))
    kill -CONT "$show_pid"
    continued=$(now_ms)
    echo "    stopped at $((stopped - arrival)) ms after resting, for $((continued - stopped)) ms"
    sleep_until $((continued + 3500))
    request=$(now_ms)
    xdotool mousemove 512 400 click 1
    check_exit_zero "$name" "$request"
    stop_watch_once_gone $(($(now_ms) + 1000))
    sleep 0.5  # what the sink plays after the show has gone
    stop_recorder
    sox -t raw -r 44100 -e signed -b 16 -c 1 -L "$raw" "$artifacts/$name.wav" 2>/dev/null
    judge resume "$name-resumes" "$raw" "$song_file" 0.5 3
    judge rest "$name-runs-on" "$trace" "$screen" $((continued + 300)) "$request"
}

# fault_display NAME KIND: DISPLAY empty, or naming a display no server answers. The show must
# end, without a window anywhere, with a non-zero status and one line that says so.
fault_display() {
    local name="$1" kind="$2" display lines started
    expect_checks "$name-ends" "$name-status" "$name-one-line"
    [ "$kind" = empty ] && display="" || display=$(free_display 200)
    log="$artifacts/$name-output.txt"
    started=$(now_ms)
    env DISPLAY="$display" "$linux_show" >"$log" 2>&1 &
    show_pid=$!
    track "$show_pid"
    await_end "$show_pid" 10000
    ended_verdict "$name" "within 10 s with DISPLAY=\"$display\""
    own_failure_verdict "$name"
    lines=$(output_lines "$log")
    verdict "$([ "$lines" -eq 1 ] && grep -qi display "$log" && echo 0 || echo 1)" "$name-one-line" \
        "one line of output about the display" "$lines lines: $(head -n 3 "$log" | tr '\n' '|')"
}

# run_fault NAME PLATFORM FAULT: one fault run.
run_fault() {
    local name="$1" platform="$2" fault="$3"
    printf '\n== %s: %s show, %s\n' "$name" "$platform" "$fault"
    if [ "$platform" = linux ]; then
        [ -x "$linux_show" ] || { expect_checks "$name-run"; not_checked "$linux_show was not built"; return; }
    else
        [ -f "$windows_show" ] || { expect_checks "$name-run"; not_checked "$windows_show was not built"; return; }
        wait_wine 180 || { expect_checks "$name-run"; not_checked "the Wine prefix was not ready"; return; }
    fi
    case "$fault" in
        storm) fault_storm "$name" "$platform" ;;
        sound-killed) fault_sound_killed "$name" "$platform" ;;
        x-gone) fault_x_gone "$name" ;;
        sigterm) fault_sigterm "$name" "$platform" ;;
        sigterm-box) fault_sigterm_box "$name" ;;
        stopped) fault_stopped "$name" ;;
        empty-display) fault_display "$name" empty ;;
        refused-display) fault_display "$name" refused ;;
    esac
    not_checked "a check of the run was cut short"
}
