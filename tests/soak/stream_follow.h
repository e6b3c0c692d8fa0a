// Following the song through a long recording of the sound device: where it played sample for
// sample, where the stream lost its place (silence inserted, or song skipped), where it repeated
// itself, and what was not the song at all.
#pragma once

#include <cstdint>

struct StreamFollowed {
    bool songFound = false;
    long start = 0;          // recording index of the song's sample 0
    long songSamples = 0;    // recording samples equal to the song where it should be
    long lostPlaces = 0;     // breaks after which the song went on at the same place or later
    long insertedSilence = 0;  // samples of silence in those breaks
    long skippedSamples = 0;   // song samples passed over in them
    long repeats = 0;          // breaks after which the song went on from an earlier place
    long repeatedSamples = 0;
    long longestGap = 0;  // samples: the longest break, silence inserted or song skipped
    long unmatched = 0;   // samples of the breaks that were neither silence nor the song
    // Every recording sample from the start is one of songSamples, insertedSilence, unmatched.
};

// Follows `song` (looped) through recording[0..end), from the first place its opening is heard.
StreamFollowed FollowStream(const int16_t* recording, long end, const int16_t* song, long songLength);
