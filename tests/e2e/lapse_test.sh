#!/usr/bin/env bash
# Which failed runs the end-to-end suite tries once more as the sound server's lapse, against
# verdict lines as the judges write them.
set -uo pipefail
source "$(dirname "$0")/lib/verdicts.sh"

song_fail() {  # song_fail RUN BREAK: a song check that failed at a break described by BREAK
    printf 'FAIL %s-song: expected the song from its first sample on, equal sample for sample for at least 3.0 s, but for the server'"'"'s losing its place at no more than 3 places; seen song sample 0 at 1.160 s of the recording, equal for 2.10 s of song to a difference at 3.261 s of the recording (120, song has -340%s)\n' "$1" "$2"
}
lost_places=', across 4 places where the stream lost its place, the server'"'"'s doing (at 1.5 s 200 samples of silence, 98 of song dropped)'
ring_skip='; 0 samples of silence, then the song 4096 samples on (a skip)'

failures=0
expect() {  # expect yes|no WHAT VERDICTS
    local got=no
    sound_server_lapse "$3" && got=yes
    if [ "$got" = "$1" ]; then
        echo "ok      $2"
    else
        echo "FAILED  $2: expected ${1}, got $got"
        failures=$((failures + 1))
    fi
}

expect yes "too many places where the server lost its place" "$(song_fail linux-click "$lost_places")"
expect yes "Wine's cursor standing still: exactly one ring skipped with no silence" "$(song_fail wine-escape "$ring_skip")"
expect no "the Linux show skipping a ring is the pump's fault" "$(song_fail linux-escape "$ring_skip")"
expect no "Wine skipping other than one ring" "$(song_fail wine-escape '; 0 samples of silence, then the song 4095 samples on (a skip)')"
expect no "Wine skipping a ring after silence" "$(song_fail wine-escape '; 300 samples of silence, then the song 4096 samples on (a skip)')"
expect no "Wine repeating a ring" "$(song_fail wine-escape '; 0 samples of silence, then the song 4096 samples back (a repeat)')"
expect no "a ring skipped but the window fell wrong too" "$(song_fail wine-escape "$ring_skip")
FAIL wine-escape-fall: expected y >= 768 within 1.5 s; seen y 300 at the end"
expect yes "a ring skipped and the fade judged wrong for it" "$(song_fail wine-escape "$ring_skip")
FAIL wine-escape-fade-rate: expected the law; seen 0.9 late"
expect no "a non-zero exit" "FAIL wine-escape-exit: expected exit status 0; seen 139"
expect no "nothing failed" "PASS wine-escape-song: fine"

[ "$failures" -eq 0 ]
