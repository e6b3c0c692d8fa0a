#!/usr/bin/env bash
# The package installer run against stand-ins for dpkg-query, apt-get and sudo: what is missing
# is installed, what is there is left alone, and apt's own lines (its progress) reach the
# terminal rather than being swallowed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT

# dpkg-query says only "present" is installed; apt-get says what it was asked, as it would.
cat >"$fake/dpkg-query" <<'STAND_IN'
#!/bin/sh
for last; do :; done
[ "$last" = present ] && printf 'install ok installed'
exit 0
STAND_IN
cat >"$fake/apt-get" <<'STAND_IN'
#!/bin/sh
echo "apt-get $*" >>"$QZ_FAKE_LOG"
case " $* " in
    *" update "*) echo "Reading package lists... Done" ;;
    *" install "*) for name; do case "$name" in -*|install) ;; *) echo "Unpacking $name ..."; echo "Setting up $name ..." ;; esac; done ;;
esac
STAND_IN
printf '#!/bin/sh\nexec "$@"\n' >"$fake/sudo"
chmod +x "$fake/dpkg-query" "$fake/apt-get" "$fake/sudo"

failures=0
expect() {  # expect WHAT CONDITION...
    local what="$1"
    shift
    if "$@"; then echo "PASS $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

log="$fake/log"
output=$(QZ_FAKE_LOG="$log" PATH="$fake:$PATH" bash -c \
    "source '$here/packages.sh'; ensure_packages present missing-one missing-two" 2>&1)
expect "names what it installs" grep -q "^Installing: missing-one missing-two$" <<<"$output"
expect "shows apt's progress" grep -q "^Unpacking missing-one \.\.\.$" <<<"$output"
expect "shows apt's progress to the end" grep -q "^Setting up missing-two \.\.\.$" <<<"$output"
expect "does not ask apt to be silent" bash -c "! grep -q -- ' -qq\| -q ' '$log'"
expect "installs only what is missing" grep -q "install -y --no-install-recommends missing-one missing-two$" "$log"

: >"$log"
output=$(QZ_FAKE_LOG="$log" PATH="$fake:$PATH" bash -c "source '$here/packages.sh'; ensure_packages present" 2>&1)
expect "installs nothing when nothing is missing" test ! -s "$log"
expect "says nothing when nothing is missing" test -z "$output"

[ "$failures" -eq 0 ]
