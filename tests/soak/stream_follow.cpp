// Following the song through a recording; see stream_follow.h.
#include "tests/soak/stream_follow.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr long kKeyLength = 256;      // samples of the song's opening that find its start
constexpr long kResumeLength = 64;    // samples that show the song going on after a break
constexpr long kSearchWindow = 88200; // samples either side searched for where it went on (2 s)
constexpr long kStepOver = 64;        // samples passed over at a time when nothing near fits

long Wrap(long position, long length) {
    position %= length;
    return position < 0 ? position + length : position;
}

long ExactRun(const int16_t* recording, long at, long end, const int16_t* song, long songLength, long songAt,
              long limit) {
    long run = 0;
    long s = Wrap(songAt, songLength);
    while (at + run < end && run < limit && recording[at + run] == song[s]) {
        ++run;
        if (++s == songLength) s = 0;
    }
    return run;
}

bool HasSound(const int16_t* samples, long from, long count) {
    for (long i = from; i < from + count; ++i)
        if (samples[i] != 0) return true;
    return false;
}

// Where in the song, within the window around `songAt`, the recording at `at` goes on; nearest
// first. False when nowhere.
bool FindResume(const int16_t* recording, long at, long end, const int16_t* song, long songLength, long songAt,
                long* resumedAt) {
    if (at + kResumeLength > end || !HasSound(recording, at, kResumeLength)) return false;
    for (long delta = 0; delta <= kSearchWindow; ++delta)
        for (long sign : {1L, -1L}) {
            const long q = songAt + sign * delta;
            if (song[Wrap(q, songLength)] == recording[at] &&
                ExactRun(recording, at, end, song, songLength, q, kResumeLength) == kResumeLength) {
                *resumedAt = q;
                return true;
            }
            if (delta == 0) break;
        }
    return false;
}

}  // namespace

StreamFollowed FollowStream(const int16_t* recording, long end, const int16_t* song, long songLength) {
    StreamFollowed f;
    long firstSound = 0;
    while (firstSound < songLength && song[firstSound] == 0) ++firstSound;
    if (firstSound + kKeyLength > songLength) return f;
    long found = -1;
    for (long q = 0; q + kKeyLength <= end && found < 0; ++q)
        if (std::memcmp(recording + q, song + firstSound, kKeyLength * sizeof(int16_t)) == 0) found = q;
    if (found < 0) return f;
    f.songFound = true;
    f.start = found - firstSound;

    long r = found;
    long s = firstSound;
    while (r < end) {
        const long run = ExactRun(recording, r, end, song, songLength, s, end);
        r += run;
        s += run;
        f.songSamples += run;
        if (r >= end) break;

        // A break: silence, then maybe what is no song, until the song goes on somewhere near.
        long zeros = 0;
        long garbage = 0;
        long q = 0;
        bool resumed = false;
        for (;;) {
            while (r + zeros + garbage < end && recording[r + zeros + garbage] == 0) ++zeros;
            const long at = r + zeros + garbage;
            if (at >= end) break;
            const long passed = zeros + garbage;
            // Near where it stood, or where it would stand had it gone on in real time.
            if (FindResume(recording, at, end, song, songLength, s, &q) ||
                (passed > kSearchWindow && FindResume(recording, at, end, song, songLength, s + passed, &q))) {
                resumed = true;
                break;
            }
            garbage += std::min(kStepOver, end - at);
        }
        f.insertedSilence += zeros;
        f.unmatched += garbage;
        if (!resumed) break;
        if (q < s) {
            ++f.repeats;
            f.repeatedSamples += s - q;
        } else {
            ++f.lostPlaces;
            f.skippedSamples += q - s;
        }
        f.longestGap = std::max({f.longestGap, zeros + garbage, q - s});
        r += zeros + garbage;
        s = q;
    }
    return f;
}
