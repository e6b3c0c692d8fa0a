// Follows the pattern song (song_pattern.h) through everything a sound device played: the ring's
// silence, then the song sample for sample, and at each break whether the song went on further
// (a skip, and of how much), whether some samples were not the song at all (the ring's old
// content, played before the pump had written it), or whether silence came first and the song
// then went on where it was (a player that waited for what was not written yet). Also where in the song each output sample
// lies, so that what the pump had handed out can be set against what the device had played.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/audio/song_pattern.h"

struct PatternBreak {
    long at;       // output sample where the song stopped going on as it was
    long skipped;  // song samples passed over there
    long wrong;    // output samples from there that were not the song
    long silence;  // or: samples of silence from there, after which the song went on where it was
};

struct PatternFollowed {
    bool songFound = false;
    long silentBefore = 0;    // output samples of the ring's silence before the song
    long soundBefore = 0;     // output samples before the song that were not silent
    long songSamples = 0;     // output samples that were the song, at its place
    long fromSong = 0;        // output samples from the song's start on
    std::vector<PatternBreak> breaks;
    bool lost = false;        // a break after which the song was not found again
    long lostAt = -1;
    long followedTo = 0;      // output samples followed; beyond, too few were left to tell
    // Where the song stood (its sample index) at output sample `at`; before the song, negative.
    std::vector<long> pieceOutput, pieceSong;
    long SongIndexAt(long at) const;
    long TotalSkipped() const;
    long TotalWrong() const;
    long TotalSilence() const;
    long LongestSkip() const;
};

// `songStartOutput`: the output sample where the song's sample 0 was to be played (before any
// skip, output and stream run together). Skips are searched up to `maxSkip` samples on, and
// stretches of wrong samples up to `maxWrong` long.
inline PatternFollowed FollowPattern(const std::vector<int16_t>& output, long songStartOutput, long maxSkip,
                                     long maxWrong) {
    constexpr long kPin = 16;  // samples that must match to take a place as the song's
    PatternFollowed f;
    const long size = static_cast<long>(output.size());
    const long start = songStartOutput < size ? songStartOutput : size;
    for (long i = 0; i < start; ++i) (output[i] == 0 ? f.silentBefore : f.soundBefore) += 1;
    if (songStartOutput >= size) return f;
    f.songFound = true;
    f.fromSong = size - songStartOutput;
    auto songAt = [&](long j, long e) {
        for (long k = 0; k < kPin; ++k)
            if (j + k >= size || output[j + k] != PatternSample(static_cast<uint32_t>(e + k))) return false;
        return true;
    };
    long j = songStartOutput;
    long e = 0;
    f.pieceOutput.push_back(j);
    f.pieceSong.push_back(e);
    while (j < size) {
        if (output[j] == PatternSample(static_cast<uint32_t>(e))) {
            ++f.songSamples;
            ++j;
            ++e;
            continue;
        }
        if (size - j < kPin) break;  // too little left to tell
        // Silence, then the song where it was (no sample of the pattern is zero): a player that
        // waited for what was not written yet.
        long zeros = 0;
        while (j + zeros < size && output[j + zeros] == 0) ++zeros;
        if (zeros > 0 && zeros <= maxWrong && songAt(j + zeros, e)) {
            f.breaks.push_back({j, 0, 0, zeros});
            j += zeros;
            f.pieceOutput.push_back(j);
            f.pieceSong.push_back(e);
            continue;
        }
        PatternBreak found{j, 0, 0, 0};
        bool resumed = false;
        bool ended = false;
        for (long g = 1; g <= maxWrong && !resumed && !ended; ++g) {
            ended = j + g + kPin > size;  // what follows is too short to tell
            if (!ended && songAt(j + g, e + g)) {
                found.wrong = g;
                resumed = true;
            }
        }
        if (ended) break;
        for (long d = 1; d <= maxSkip && !resumed; ++d)
            if (songAt(j, e + d)) {
                found.skipped = d;
                resumed = true;
            }
        if (!resumed) {
            f.lost = true;
            f.lostAt = j;
            break;
        }
        f.breaks.push_back(found);
        j += found.wrong;
        e += found.wrong + found.skipped;
        f.pieceOutput.push_back(j);
        f.pieceSong.push_back(e);
    }
    f.followedTo = j;
    return f;
}

inline long PatternFollowed::SongIndexAt(long at) const {
    if (pieceOutput.empty()) return -1;
    if (at < pieceOutput.front()) return at - pieceOutput.front();
    long k = static_cast<long>(pieceOutput.size()) - 1;
    while (pieceOutput[k] > at) --k;
    const long index = pieceSong[k] + (at - pieceOutput[k]);
    // Within a silence the song stands where it went on after it.
    const long next = k + 1 < static_cast<long>(pieceSong.size()) ? pieceSong[k + 1] : index + 1;
    return index < next ? index : next - 1;
}

inline long PatternFollowed::TotalSkipped() const {
    long total = 0;
    for (const PatternBreak& b : breaks) total += b.skipped;
    return total;
}

inline long PatternFollowed::TotalWrong() const {
    long total = 0;
    for (const PatternBreak& b : breaks) total += b.wrong;
    return total;
}

inline long PatternFollowed::TotalSilence() const {
    long total = 0;
    for (const PatternBreak& b : breaks) total += b.silence;
    return total;
}

inline long PatternFollowed::LongestSkip() const {
    long longest = 0;
    for (const PatternBreak& b : breaks) longest = b.skipped > longest ? b.skipped : longest;
    return longest;
}
