#!/usr/bin/env bash
# The servers' teardown, on stand-ins for them: each process stopped and gone (its children
# too, one deaf to TERM included) before the folder it writes in is removed, and a folder that
# cannot be removed one line on stderr that leaves the script's own exit status as it was, under
# set -e too.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/checks.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A stand-in server that writes in FOLDER all the while it runs (making it again if it is gone:
# a folder removed too soon comes back) and, told to stop, writes on for a while before it ends,
# as a sound server does; with "deaf" it does not hear TERM at all, with "parent" it runs as the
# child of a shell that waits for it.
cat >"$scratch/server" <<'STAND_IN'
#!/usr/bin/env bash
folder=$1
write() { mkdir -p "$folder" && date >"$folder/$1"; }
case "${2:-}" in
    deaf) trap '' TERM ;;
    parent) "$0" "$folder" & echo $! >"$folder/child"; wait; exit 0 ;;
    *) trap 'for i in $(seq 40); do write "ending-$i"; sleep 0.01; done; exit 0' TERM ;;
esac
while :; do write running; sleep 0.01; done
STAND_IN
# An rm that removes nothing, as on a folder still in use.
mkdir "$scratch/stuck"
printf '#!/bin/sh\necho "rm: cannot remove: Device or resource busy" >&2\nexit 1\n' >"$scratch/stuck/rm"
chmod +x "$scratch/server" "$scratch/stuck/rm"

# stop_with HOW: a script that starts the stand-in server (HOW: ends, deaf or parent) in its
# work folder, then stops everything (given up after 20 s); prints the folder and the server's
# PIDs, then the script's stderr as "said: LINE".
stop_with() {
    rm -f "$scratch/pids" "$scratch/said"
    timeout -k 5 20 bash -c '
        source "$1/base.sh"
        begin_script ""
        "$2" "$work_dir" "$3" >/dev/null 2>&1 &
        track $!
        server=$!
        for i in $(seq 100); do [ -e "$work_dir/running" ] && break; sleep 0.01; done
        echo "$work_dir $server $(cat "$work_dir/child" 2>/dev/null)" >"$4/pids"
        stop_services 2>"$4/said"' stop_with "$here" "$scratch/server" "$1" "$scratch"
    cat "$scratch/pids"
    sed 's/^/said: /' "$scratch/said"
}

gone() {
    local pid
    for pid in "$@"; do ! kill -0 "$pid" 2>/dev/null || return 1; done
}

for how in ends deaf parent; do
    output=$(stop_with "$how")
    read -r folder pids <<<"$(head -n 1 <<<"$output")"
    said=$(grep '^said: ' <<<"$output")
    check "a server that $how: gone when the teardown returns ($pids)" gone $pids
    check "a server that $how: its folder removed behind it, not written in again" \
        bash -c 'sleep 0.5; [ ! -e "$1" ]' - "$folder"
    check "a server that $how: nothing said on stderr (${said:-nothing})" test -z "$said"
    # shellcheck disable=SC2086
    kill -9 $pids 2>/dev/null  # what a failed teardown left running, and wrote
    rm -rf "$folder"
done

# ends_with SHELL_OPTIONS STATUS: a script that exits with STATUS while its work folder cannot
# be removed; prints its exit status, then its stderr.
ends_with() {
    local status
    PATH="$scratch/stuck:$PATH" bash "$1" -c '
        source "$1/base.sh"
        begin_script ""
        exit "$2"' ends_with "$here" "$2" 2>"$scratch/stderr"
    status=$?
    echo "$status"
    cat "$scratch/stderr"
    sed -n 's/^[^:]*: \(.*\) left behind$/\1/p' "$scratch/stderr" | while read -r left; do rm -rf "$left"; done
}

for row in "+e 0" "+e 3" "-e 0" "-e 3"; do
    read -r options status <<<"$row"
    output=$(ends_with "$options" "$status")
    check "set $options, exit $status with a folder left behind: the status stays $status ($(head -n 1 <<<"$output"))" \
        test "$(head -n 1 <<<"$output")" = "$status"
    check "set $options, exit $status with a folder left behind: one line on stderr naming it ($(tail -n +2 <<<"$output" | tr '\n' '|'))" \
        test "$(tail -n +2 <<<"$output" | grep -c 'left behind$')" = 1 -a "$(tail -n +2 <<<"$output" | wc -l)" = 1
done

# A tracked process that has ended, its PID given since to another process: the teardown must
# leave that one alone. In a PID namespace of its own (as root) the kernel's next PID can be set,
# so the PID really is given again.
if [ "$(id -u)" = 0 ] && unshare --pid --fork --mount-proc true 2>/dev/null; then
    reused=$(timeout -k 5 20 unshare --pid --fork --mount-proc bash -c '
        source "$1/base.sh"
        begin_script ""
        sleep 30 &
        first=$!
        track "$first"
        kill "$first"; wait "$first" 2>/dev/null
        sleep 0.05  # a start in another clock tick, as a PID given again after a wrap always is
        echo $((first - 1)) >/proc/sys/kernel/ns_last_pid
        sleep 30 &
        second=$!
        [ "$second" = "$first" ] || { echo "no-reuse $first $second"; exit 0; }
        stop_services
        if kill -0 "$second" 2>/dev/null; then echo "left-alone $second"; else echo "killed $second"; fi
        kill "$second" 2>/dev/null' reused "$here" 2>&1)
    case "$reused" in
        no-reuse*) echo "  skipped: the PID was not given again ($reused)" ;;
        *) check "a PID given again to a process we did not start: left alone ($reused)" \
               test "${reused%% *}" = left-alone ;;
    esac
else
    echo "  skipped: a PID given again needs root and a PID namespace of its own"
fi

[ "$failures" -eq 0 ]
