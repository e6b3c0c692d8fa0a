#!/usr/bin/env bash
# Which failed runs the end-to-end suite tries once more as the sound server's lapse, against
# verdict lines as the judges write them.
set -uo pipefail
source "$(dirname "$0")/lib/verdicts.sh"

# song_fail RUN BREAK [PLACES] [WHY]: a song check that failed at a break described by BREAK,
# after the places PLACES were passed over, for WHY (the judge's closing words).
song_fail() {
    printf 'FAIL %s-song: expected the song from its first sample on, equal sample for sample for at least 5.0 s, but for the server'"'"'s losing its place at no more than 3 places; seen song sample 0 at 1.160 s of the recording, equal for %s of song to a difference at 3.261 s of the recording (120, song has -340%s)%s%s\n' \
        "$1" "${5:-2.10 s}" "$2" "${3:-}" "${4:-; broken off too soon}"
}
one_place=', across 1 place where the stream lost its place, the server'"'"'s doing (at 1.5 s 200 samples of silence, 98 of song dropped)'
four_places=', across 4 places where the stream lost its place, the server'"'"'s doing (at 1.5 s 200 samples of silence, 98 of song dropped; at 1.9 s 3 samples of silence, 0 of song dropped; at 2.2 s 180 samples of silence, 120 of song dropped; at 2.4 s 0 samples of silence, 2 of song dropped)'
ring_skip='; 0 samples of silence, then the song 4096 samples on (a skip)'
at_the_fade='; 0 samples of silence, then no song near'
too_many='; too many places lost'
both='; broken off too soon; too many places lost'
fade_with_places='FAIL linux-space-fade-falls: expected every sample of the fade the song times a volume that never rises (at most 0.5% glitches); seen 900 of 20000 samples break it, first at 4.100 s of the recording, across 1 place where the stream lost its place, the server'"'"'s doing (at 4.0 s 220 samples of silence, 57 of song dropped)'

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

expect yes "too many places where the server lost its place" "$(song_fail linux-click "$at_the_fade" "$four_places" "$too_many" "5.62 s")"
expect yes "Wine's cursor standing still: exactly one ring skipped with no silence" "$(song_fail wine-escape "$ring_skip")"
expect yes "Wine's one ring skipped after a harmless place" "$(song_fail wine-escape "$ring_skip" "$one_place")"
expect yes "Wine's one ring skipped, and too many places before it" "$(song_fail wine-escape "$ring_skip" "$four_places" "$both")"
expect no "the Linux show skipping a ring is the pump's fault" "$(song_fail linux-escape "$ring_skip")"
expect no "the Linux show skipping a ring after a harmless place" "$(song_fail linux-click "$ring_skip" "$one_place")"
expect no "the Linux show skipping a ring, and too many places before it" "$(song_fail linux-click "$ring_skip" "$four_places" "$both")"
expect no "Wine skipping less than a ring (the judge passes over the few its mixer loses)" "$(song_fail wine-escape '; 0 samples of silence, then the song 65 samples on (a skip)')"
expect no "Wine skipping other than one ring" "$(song_fail wine-escape '; 0 samples of silence, then the song 4095 samples on (a skip)')"
expect no "the Linux show passing over a few samples" "$(song_fail linux-escape '; 0 samples of silence, then the song 18 samples on (a skip)')"
expect no "Wine passing over a few samples after silence" "$(song_fail wine-escape '; 300 samples of silence, then the song 18 samples on (a skip)')"
expect no "Wine skipping a ring after silence" "$(song_fail wine-escape '; 300 samples of silence, then the song 4096 samples on (a skip)')"
expect no "Wine repeating a ring" "$(song_fail wine-escape '; 0 samples of silence, then the song 4096 samples back (a repeat)')"
expect no "the song broken off where no song follows" "$(song_fail wine-escape "$at_the_fade" "$four_places" "$both")"
expect no "no song at all" "FAIL wine-escape-song: expected the song from its first sample on; seen the song's opening nowhere in 9.00 s of recording (largest |sample| 0)"
expect no "a ring skipped but the window fell wrong too" "$(song_fail wine-escape "$ring_skip")
FAIL wine-escape-fall: expected y >= 768 within 1.5 s; seen y 300 at the end"
expect yes "a ring skipped and the fade judged wrong for it" "$(song_fail wine-escape "$ring_skip")
FAIL wine-escape-fade-rate: expected the law; seen 0.9 late"
expect no "a fade failure alone, however many harmless places it mentions" "$fade_with_places"
expect no "a non-zero exit" "FAIL wine-escape-exit: expected exit status 0; seen 139"
expect no "nothing failed" "PASS wine-escape-song: fine"

[ "$failures" -eq 0 ]
