#!/usr/bin/env bash
# The verdicts of a show's end (tests/e2e/lib/faults.sh) on the statuses and times a run can
# leave: a status of the show's own failure is 1 to 127, never a signal's or none at all.
set -uo pipefail
source "$(dirname "$0")/lib/suite.sh"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
verdicts_init "$log"

# expect VERDICT WHAT HELPER ARGUMENT...: HELPER, run with the show's end as the variables set
# before it, records the verdict VERDICT (PASS or FAIL).
failures=0
expect() {
    local wanted="$1" what="$2" line
    shift 2
    "$@" >/dev/null
    line=$(tail -n 1 "$log")
    if [[ "$line" == "$wanted "* ]]; then
        echo "ok      $what: $line"
    else
        echo "FAILED  $what: expected $wanted, got $line"
        failures=$((failures + 1))
    fi
}

for row in "1 PASS" "2 PASS" "127 PASS" "128 FAIL" "134 FAIL" "139 FAIL" "143 FAIL" "0 FAIL" \
    "timeout FAIL" "running FAIL" "'' FAIL"; do
    read -r status wanted <<<"$row"
    [ "$status" = "''" ] && status=""
    exit_status=$status expect "$wanted" "exit status \"$status\" as the show's own failure" own_failure_verdict x
done

for row in "0 PASS" "999 PASS" "never FAIL"; do
    read -r after wanted <<<"$row"
    ended_after=$after expect "$wanted" "ended after \"$after\"" ended_verdict x "within 1000 ms of SIGTERM"
done

for row in "0 PASS" "1 FAIL" "143 FAIL" "timeout FAIL"; do
    read -r status wanted <<<"$row"
    exit_status=$status expect "$wanted" "exit status \"$status\" as a clean exit" exit_verdict x 5 500
done

[ "$failures" -eq 0 ]
