// The song is found in the recording by its first non-zero samples; from there everything is
// compared sample for sample, the fade as the song times a falling volume.
#include "tests/e2e/sound_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr size_t kKeyLength = 32;          // samples that must match to try a start
constexpr long kRealignWindow = 2 * kSampleRate;  // samples either side searched after a glitch
constexpr size_t kRealignLength = 512;     // samples that pin a realignment
constexpr double kBeforeRequest = 0.3;     // s before the request where the song is still whole

double Seconds(long samples) { return static_cast<double>(samples) / kSampleRate; }

long ExactRun(const std::vector<int16_t>& recording, long at, const std::vector<int16_t>& song, long songAt) {
    const long songLength = static_cast<long>(song.size());
    long run = 0;
    long s = songAt % songLength;
    for (long i = at; i < static_cast<long>(recording.size()); ++i) {
        if (recording[i] != song[s]) break;
        ++run;
        if (++s == songLength) s = 0;
    }
    return run;
}

bool HasSound(const std::vector<int16_t>& samples, size_t from, size_t length) {
    for (size_t i = from; i < from + length && i < samples.size(); ++i)
        if (samples[i] != 0) return true;
    return false;
}

// The song position playing at recording index `at`, searched within the window around
// `expected`; -1 when nothing there matches.
long Realign(const std::vector<int16_t>& recording, long at, const std::vector<int16_t>& song, long expected) {
    if (at < 0 || at + static_cast<long>(kRealignLength) > static_cast<long>(recording.size()) ||
        !HasSound(recording, static_cast<size_t>(at), kRealignLength))
        return -1;
    const long songLength = static_cast<long>(song.size());
    for (long delta = 0; delta <= kRealignWindow; ++delta)
        for (long sign : {1L, -1L}) {
            long s = ((expected + sign * delta) % songLength + songLength) % songLength;
            if (ExactRun(recording, at, song, s) >= static_cast<long>(kRealignLength)) return s;
            if (delta == 0) break;
        }
    return -1;
}

}  // namespace

SongStart FindSongStart(const std::vector<int16_t>& recording, const std::vector<int16_t>& song) {
    SongStart best;
    size_t firstSound = 0;
    while (firstSound < song.size() && song[firstSound] == 0) ++firstSound;
    if (firstSound + kKeyLength > song.size() || recording.size() < kKeyLength) return best;
    for (size_t q = firstSound; q + kKeyLength <= recording.size(); ++q) {
        if (!std::equal(song.begin() + static_cast<long>(firstSound),
                        song.begin() + static_cast<long>(firstSound + kKeyLength), recording.begin() + static_cast<long>(q)))
            continue;
        const long start = static_cast<long>(q - firstSound);
        const long run = ExactRun(recording, start, song, 0);
        if (run > best.exactRun) {
            best = {true, start, run};
            q = static_cast<size_t>(start + run);  // a later start can only lie beyond this run
        }
    }
    return best;
}

void CheckSongPlays(const std::string& name, const std::vector<int16_t>& recording, const std::vector<int16_t>& song,
                    double minSeconds, CheckReport& report) {
    const std::string expected =
        Format("the song from its first sample on, equal sample for sample for at least %.1f s", minSeconds);
    const SongStart start = FindSongStart(recording, song);
    if (!start.found) {
        long loudest = 0;
        for (int16_t s : recording) loudest = std::max(loudest, std::labs(s));
        report.Fail(name, expected,
                    Format("the song's opening nowhere in %.2f s of recording (largest |sample| %ld)",
                           Seconds(static_cast<long>(recording.size())), loudest));
        return;
    }
    const long end = start.recordingIndex + start.exactRun;
    const std::string why = end >= static_cast<long>(recording.size())
                                ? std::string("to the recording's end")
                                : Format("to a difference at recording sample %ld (%d, song has %d)", end,
                                         recording[end], song[start.exactRun % static_cast<long>(song.size())]);
    report.Verdict(Seconds(start.exactRun) >= minSeconds, name, expected,
                   Format("song sample 0 at %.3f s of the recording, equal for %.2f s %s",
                          Seconds(start.recordingIndex), Seconds(start.exactRun), why.c_str()));
}

void CheckFade(const std::string& name, const std::vector<int16_t>& recording, const std::vector<int16_t>& song,
               long requestIndex, const FadeLimits& limits, CheckReport& report) {
    const long size = static_cast<long>(recording.size());
    const long songLength = static_cast<long>(song.size());
    const std::string expected = "the song going on at a falling volume from shortly after the request to silence";
    const SongStart start = FindSongStart(recording, song);
    if (!start.found || requestIndex <= start.recordingIndex) {
        report.Fail(name, expected,
                    start.found ? Format("the song starting only at %.3f s, after the request at %.3f s",
                                         Seconds(start.recordingIndex), Seconds(requestIndex))
                                : std::string("no song in the recording to follow"));
        return;
    }

    // Where the song stands a little before the request; a glitch before then only moves it.
    long anchor = std::max(start.recordingIndex, requestIndex - static_cast<long>(kBeforeRequest * kSampleRate));
    long songAt = anchor - start.recordingIndex;
    if (ExactRun(recording, anchor, song, songAt) < static_cast<long>(kRealignLength)) {
        songAt = Realign(recording, anchor, song, songAt);
        if (songAt < 0) {
            report.Fail(name, expected,
                        Format("the recording %.2f s before the request is not the song", kBeforeRequest));
            return;
        }
    }
    const long fadeStart = anchor + ExactRun(recording, anchor, song, songAt);
    songAt += fadeStart - anchor;

    long soundEnd = size;  // one past the last non-zero sample
    while (soundEnd > fadeStart && recording[soundEnd - 1] == 0) --soundEnd;

    // Each sample out = song x volume, truncated: it bounds the volume to [low, high). The volume
    // may only fall, so its upper bound is carried forward.
    double upper = 1.0;
    long bad = 0, firstBad = -1, at90 = -1, at50 = -1, at10 = -1;
    long s = songAt % songLength;
    for (long i = fadeStart; i < soundEnd; ++i, s = (s + 1) % songLength) {
        const int in = song[s];
        const int out = recording[i];
        bool fits;
        if (in == 0) {
            fits = out == 0;
        } else {
            const double low = static_cast<double>(out) / in;
            const double high = static_cast<double>(out + (in > 0 ? 1 : -1)) / in;
            fits = low <= upper + 1e-12 && high > 0;
            if (fits) upper = std::min(upper, std::nextafter(high, 0.0));
        }
        if (!fits && bad++ == 0) firstBad = i;
        if (at90 < 0 && upper <= 0.9) at90 = i;
        if (at50 < 0 && upper <= 0.5) at50 = i;
        if (at10 < 0 && upper <= 0.1) at10 = i;
    }

    const double startDelay = Seconds(fadeStart - requestIndex);
    report.Verdict(startDelay >= limits.earliestStartSeconds && startDelay <= limits.latestStartSeconds,
                   name + "-start",
                   Format("the song's volume falling from %.1f to %.1f s after the request",
                          limits.earliestStartSeconds, limits.latestStartSeconds),
                   Format("exact song until %.3f s after the request (recording %.3f s)", startDelay,
                          Seconds(fadeStart)));

    const long fadeLength = soundEnd - fadeStart;
    report.Verdict(fadeLength > 0 && bad <= limits.maxBadShare * fadeLength, name + "-falls",
                   Format("every sample of the fade the song times a volume that never rises (at most %.1f%% "
                          "glitches)",
                          100 * limits.maxBadShare),
                   bad == 0 ? Format("%.3f s of fade, all samples fit", Seconds(fadeLength))
                            : Format("%ld of %ld samples break it, first at %.3f s of the recording", bad, fadeLength,
                                     Seconds(firstBad)));

    const bool halved = at90 >= 0 && at50 >= 0 &&
                        Seconds(at50 - at90) >= limits.minHalvingSeconds &&
                        Seconds(at50 - at90) <= limits.maxHalvingSeconds;
    report.Verdict(halved, name + "-rate",
                   Format("volume from 0.9 to 0.5 in %.2f..%.2f s (the show lowers it by 0.002 a ms)",
                          limits.minHalvingSeconds, limits.maxHalvingSeconds),
                   at90 < 0 || at50 < 0
                       ? Format("volume still at most %.3f when the sound ended %.3f s into the fade", upper,
                                Seconds(fadeLength))
                       : Format("0.9 at %.3f s, 0.5 at %.3f s, 0.1 %s into the fade", Seconds(at90 - fadeStart),
                                Seconds(at50 - fadeStart),
                                at10 < 0 ? "not reached before the sound ended"
                                         : Format("at %.3f s", Seconds(at10 - fadeStart)).c_str()));

    const double silentFor = Seconds(size - soundEnd);
    report.Verdict(Seconds(fadeLength) <= limits.maxSilenceAfterSeconds && silentFor >= limits.minSilenceSeconds,
                   name + "-silence",
                   Format("silence at most %.1f s after the fade began, recorded for at least %.1f s",
                          limits.maxSilenceAfterSeconds, limits.minSilenceSeconds),
                   Format("last sound %.3f s after the fade began (last volume bound %.3f), then %.2f s of silence",
                          Seconds(fadeLength), upper, silentFor));
}

void CheckSilence(const std::string& name, const std::vector<int16_t>& recording, CheckReport& report) {
    long loudest = 0, where = 0;
    for (size_t i = 0; i < recording.size(); ++i)
        if (std::labs(recording[i]) > loudest) {
            loudest = std::labs(recording[i]);
            where = static_cast<long>(i);
        }
    report.Verdict(loudest == 0 && !recording.empty(), name, "a recording of nothing but silence",
                   recording.empty() ? std::string("an empty recording")
                                     : Format("%.2f s, largest |sample| %ld at %.3f s",
                                              Seconds(static_cast<long>(recording.size())), loudest, Seconds(where)));
}
