// Checks on recordings of the sound server's monitor (44,100 Hz, mono, 16-bit) against the
// song file: the song plays exactly from its start, it fades out after an exit request, or
// nothing plays at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/check_report.h"

constexpr int kSampleRate = 44100;  // Hz

struct SongStart {
    bool found = false;
    long recordingIndex = 0;  // where the song's sample 0 lies in the recording
    long exactRun = 0;        // song samples equal from there on
    long runEnd = 0;          // recording index where the equal run ends
    long gaps = 0;            // silences the sound server inserted on the way (the song resumed
    long gapSamples = 0;      // exactly where it stopped)
};

// The place in the recording from which the song plays sample for sample; among several, the
// one with the longest exact run.
SongStart FindSongStart(const std::vector<int16_t>& recording, const std::vector<int16_t>& song);

void CheckSongPlays(const std::string& name, const std::vector<int16_t>& recording, const std::vector<int16_t>& song,
                    double minSeconds, CheckReport& report);

struct FadeLimits {
    double earliestStartSeconds = -0.3;  // fade start in the recording relative to the request (as
                                         // dated from the recording's end, within some 0.1 s)
    double latestStartSeconds = 1.0;
    double minHalvingSeconds = 0.10;  // from volume 0.9 down to 0.5; the show's law takes 0.2 s
    double maxHalvingSeconds = 0.40;
    double maxSilenceAfterSeconds = 1.0;  // from the fade's start until nothing plays (more where the
                                          // window system stalls the show as its window leaves)
    double minSilenceSeconds = 0.2;       // recorded silence after it, to tell silence from a cut recording
    double maxBadShare = 0.005;           // of the fade's samples that may break the volume law (glitches)
};

// After the exit request (at `requestIndex` in the recording, from the wall clock) the song goes
// on with a volume that only falls, from 1 through intermediate values, to silence.
void CheckFade(const std::string& name, const std::vector<int16_t>& recording, const std::vector<int16_t>& song,
               long requestIndex, const FadeLimits& limits, CheckReport& report);

void CheckSilence(const std::string& name, const std::vector<int16_t>& recording, CheckReport& report);
