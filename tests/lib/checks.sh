# The checks of the scripts that keep no verdict file (the packages, the installers, the
# footprint, a fresh clone): one line per check, "ok:" or "FAILED:", the failures counted in
# failures.
failures=0
pass() { echo "  ok: $1"; }
fail() { echo "  FAILED: $1"; failures=$((failures + 1)); }
# check WHAT COMMAND...: passes when the command succeeds.
check() {
    local what="$1"
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}
# check_fails WHAT COMMAND...: passes when the command fails.
check_fails() {
    local what="$1"
    shift
    if "$@"; then fail "$what"; else pass "$what"; fi
}
