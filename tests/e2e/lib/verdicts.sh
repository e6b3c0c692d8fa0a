# Bookkeeping of the suite's verdicts: every check of a run is announced before the run, so a
# run that breaks off still reports each check it could not make, and why.
# Verdict lines have the form "PASS name: seen" or "FAIL name: expected ...; seen ...".

verdict_log=""      # every verdict line of the suite, in order
pending_checks=()   # announced checks of the current run not yet judged

verdicts_init() {
    verdict_log="$1"
    : >"$verdict_log"
}

# record_line LINE: one verdict line (from e2e-check or from here).
record_line() {
    local line="$1" name
    printf '    %s\n' "$line"
    printf '%s\n' "$line" >>"$verdict_log"
    name=${line#* }
    name=${name%%:*}
    local kept=() check
    for check in "${pending_checks[@]}"; do [ "$check" = "$name" ] || kept+=("$check"); done
    pending_checks=("${kept[@]}")
}

pass() { record_line "PASS $1: $2"; }
fail() { record_line "FAIL $1: expected $2; seen $3"; }

# verdict OK NAME EXPECTED SEEN: OK is 0 (passed) or anything else.
verdict() {
    if [ "$1" -eq 0 ]; then pass "$2" "$4"; else fail "$2" "$3" "$4"; fi
}

# judge COMMAND NAME ARGS...: runs e2e-check and records its verdict lines.
judge() {
    local line output status
    output=$("$e2e_tools/e2e-check" "$@" 2>&1)
    status=$?
    while IFS= read -r line; do
        case "$line" in
            PASS\ * | FAIL\ *) record_line "$line" ;;
            *) [ -n "$line" ] && printf '      %s\n' "$line" ;;
        esac
    done <<<"$output"
    if [ "$status" -gt 1 ] && ! grep -q "^FAIL $2" <<<"$output"; then
        record_line "FAIL $2: expected the judge to run; seen exit status $status"
    fi
    return 0
}

expect_checks() { pending_checks=("$@"); }

# not_checked REASON: fails every announced check still pending, with the reason.
not_checked() {
    local reason="$1" check
    for check in "${pending_checks[@]}"; do record_line "FAIL $check: not checked: $reason"; done
    pending_checks=()
}

verdicts_summary() {
    local passed failed
    passed=$(grep -c '^PASS ' "$verdict_log")
    failed=$(grep -c '^FAIL ' "$verdict_log")
    if [ "$failed" -gt 0 ]; then
        printf '\nFailed checks:\n'
        grep '^FAIL ' "$verdict_log" | sed 's/^/  /'
    fi
    printf '\ne2e: %d passed, %d failed\n' "$passed" "$failed"
    [ "$failed" -eq 0 ]
}

# sound_server_lapse VERDICTS: whether a run's verdict lines fail only because the sound server
# lost a stretch of the stream: the show moved and ended as it should (exit status 0 included),
# every failed check is one of the song's or the fade's, and the song's failed for the server's
# doing alone, by either of:
# - losing its place more than a few times, each place passed over as the server's;
# - under Wine, breaking off where the song goes on exactly one ring (4,096 samples) further with
#   no silence before it. Wine's DirectSound counts as the server: on a busy machine its play
#   cursor can stand still across a whole pass of the pump, which then refills the whole ring as
#   a ring played.
# Whatever else broke the song (a ring skipped by the Linux show's pump, a repeat, a changed
# sample, no song at all) is ours, and so is a fade failure without such a song failure, however
# many harmless places the verdicts mention.
sound_server_lapse() {
    local failed songs line
    failed=$(grep '^FAIL ' <<<"$1")
    [ -n "$failed" ] || return 1
    grep -qvE '^FAIL [^ :]+-(song|fade-start|fade-falls|fade-rate|fade-silence): ' <<<"$failed" && return 1
    songs=$(grep -E '^FAIL [^ :]+-song: ' <<<"$failed")
    [ -n "$songs" ] || return 1
    while IFS= read -r line; do
        if [[ "$line" == *"; broken off too soon"* ]]; then
            grep -qE '^FAIL wine-[^ :]+-song: .*; 0 samples of silence, then the song 4096 samples on \(a skip\)' \
                <<<"$line" || return 1
        elif [[ "$line" != *"; too many places lost"* ]]; then
            return 1
        fi
    done <<<"$songs"
    return 0
}
