// Checks on recordings of the sound server's monitor (44,100 Hz, mono, 16-bit) against the
// song file: the song plays exactly from its start, it fades out after an exit request, or
// nothing plays at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/check_report.h"

constexpr int kSampleRate = 44100;  // Hz

// A place where the stream lost its place: the sound server played silence while the stream
// ran late and dropped what came too late, or its monitor lost a few samples.
struct LostPlace {
    long recordingIndex;  // where the silence begins
    long silence;         // samples of it
    long skipped;         // song samples dropped
};

struct SongStart {
    bool found = false;
    long recordingIndex = 0;  // where the song's sample 0 lies in the recording
    long exactRun = 0;        // song samples equal from there on
    long runEnd = 0;          // recording index where the equal run ends
    long runSongEnd = 0;      // song position there
    std::vector<LostPlace> places;  // passed over on the way
};

// Samples the server may lose without any silence before them (its monitor, a few at a time);
// Wine's sound, woken late, catches up within one of its 10 ms periods (441 samples), passing
// over less than that (seen: 18, 20, 77). The show's own faults skip a pump pass or a ring.
constexpr long kDropWithoutSilence = 8;
constexpr long kWineDropWithoutSilence = 440;

// A server run dry while the stream's client was stopped drops what it had in hand of the stream
// when the client comes back (PulseAudio: 99 to 175 samples seen, with any client): less than a
// 10 ms period.
constexpr long kDropAfterPause = 440;

constexpr long kMaxLostPlaces = 3;  // in one run's few seconds; more is heard as broken sound all the same

// The place in the recording from which the song plays sample for sample; among several, the
// one with the longest exact run.
SongStart FindSongStart(const std::vector<int16_t>& recording, const std::vector<int16_t>& song,
                        long dropWithoutSilence = kDropWithoutSilence);

void CheckSongPlays(const std::string& name, const std::vector<int16_t>& recording, const std::vector<int16_t>& song,
                    double minSeconds, CheckReport& report, long dropWithoutSilence = kDropWithoutSilence);

// A show stopped a while (SIGSTOP, then SIGCONT): the song from its first sample, sample for
// sample to one pause of silence at least `minPauseSeconds` long (the server ran dry), after which
// it goes on from where it was, no replay and no skip beyond what the server drops
// (kDropAfterPause), then sample for sample for at least `minSecondsAfter` more (no skip later). The server's lost places
// pass, as in CheckSongPlays.
void CheckSongResumesAfterPause(const std::string& name, const std::vector<int16_t>& recording,
                                const std::vector<int16_t>& song, double minPauseSeconds, double minSecondsAfter,
                                CheckReport& report);

struct FadeLimits {
    // The fade's first quieter sample after the request (dated from the recording's end, within
    // some 50 ms): the pump's next pass, the ring and the device's buffers, and the input's way.
    double earliestStartSeconds = -0.05;
    double latestStartSeconds = 0.40;
    // The show's law, 0.002 a ms from the request on: the volume reaches each level that long
    // after the fade began (in the stream's time) less one lead for all, the time from the
    // request to the first quieter pass; each level within this of the others, for the pump's
    // 20 ms passes (longer on a busy machine) and how far the device's position trails what it
    // has taken.
    double lawSpreadSeconds = 0.07;
    double maxSilenceAfterSeconds = 1.0;  // from the fade's start until nothing plays (more where the
                                          // window system stalls the show as its window leaves)
    double minSilenceSeconds = 0.2;       // recorded silence after it, to tell silence from a cut recording
    double maxBadShare = 0.005;           // of the fade's samples that may break the volume law (glitches)
    long dropWithoutSilence = kDropWithoutSilence;
};

// After the exit request (at `requestIndex` in the recording, from the wall clock) the song goes
// on with a volume that only falls, from 1 through intermediate values, to silence.
void CheckFade(const std::string& name, const std::vector<int16_t>& recording, const std::vector<int16_t>& song,
               long requestIndex, const FadeLimits& limits, CheckReport& report);

void CheckSilence(const std::string& name, const std::vector<int16_t>& recording, CheckReport& report);
