// The song is found in the recording by its first non-zero samples; from there everything is
// compared sample for sample, the fade as the song times a falling volume.
#include "tests/e2e/sound_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr size_t kKeyLength = 32;                 // samples that must match to try a start
constexpr long kRealignWindow = 2 * kSampleRate;  // samples either side searched after a glitch
constexpr long kRealignLength = 512;              // samples that pin a realignment
constexpr double kBeforeRequest = 0.3;            // s before the request where the song is still whole
constexpr long kMaxGap = kSampleRate / 10;        // longest stretch of inserted silence taken as one
constexpr long kResumeLength = 64;                // samples that show the song resumed after a gap

double Seconds(long samples) { return static_cast<double>(samples) / kSampleRate; }

long Wrap(long songAt, long songLength) { return (songAt % songLength + songLength) % songLength; }

long ExactRun(const std::vector<int16_t>& recording, long at, const std::vector<int16_t>& song, long songAt,
              long limit = -1) {
    const long songLength = static_cast<long>(song.size());
    long run = 0;
    long s = Wrap(songAt, songLength);
    for (long i = at; i < static_cast<long>(recording.size()) && run != limit; ++i) {
        if (recording[i] != song[s]) break;
        ++run;
        if (++s == songLength) s = 0;
    }
    return run;
}

bool HasSound(const std::vector<int16_t>& samples, long from, long length);

long ZerosFrom(const std::vector<int16_t>& recording, long at) {
    long zeros = 0;
    while (at + zeros < static_cast<long>(recording.size()) && zeros <= kMaxGap && recording[at + zeros] == 0) ++zeros;
    return zeros;
}

// A stream that runs late loses its place: the sound server plays a short silence instead,
// or drops a few samples, and the song resumes a little further on (never earlier, never more
// than kMaxGap later). After a break at recording index `at` (song position `songAt`), finds
// the silence inserted there (`zeros`, maybe none) and how far the song moved on (`skipped`),
// by `resumes(recordingIndex, songPosition)`.
template <typename Resumes>
bool FindResume(const std::vector<int16_t>& recording, long at, long songAt, Resumes resumes, long& zeros,
                long& skipped) {
    zeros = ZerosFrom(recording, at);
    if (zeros > kMaxGap) return false;
    for (long d = zeros == 0 ? 1 : 0; d <= zeros + kMaxGap; ++d)
        if (resumes(at + zeros, songAt + d)) {
            skipped = d;
            return true;
        }
    return false;
}

// The song through the recording from (at, songAt), sample for sample, passing over the
// places where the stream lost its place (counted as gaps).
struct Followed {
    long end = 0;          // recording index of the first sample that is not the song
    long songEnd = 0;      // song position there (past any samples a gap skipped)
    long songSamples = 0;  // song samples found equal
    long gaps = 0;
    long gapSamples = 0;  // inserted silence and skipped song, in samples
};

Followed FollowExact(const std::vector<int16_t>& recording, long at, const std::vector<int16_t>& song, long songAt) {
    Followed f;
    long i = at;
    long s = songAt;
    const long size = static_cast<long>(recording.size());
    auto resumes = [&](long r, long q) {
        return HasSound(recording, r, kResumeLength) && ExactRun(recording, r, song, q, kResumeLength) >= kResumeLength;
    };
    for (;;) {
        const long run = ExactRun(recording, i, song, s);
        i += run;
        s += run;
        f.songSamples += run;
        long zeros = 0, skipped = 0;
        if (i >= size || !FindResume(recording, i, s, resumes, zeros, skipped)) break;
        ++f.gaps;
        f.gapSamples += std::max(zeros, skipped);
        i += zeros;
        s += skipped;
    }
    f.end = i;
    f.songEnd = s;
    return f;
}

bool HasSound(const std::vector<int16_t>& samples, long from, long length) {
    for (long i = from; i < from + length && i < static_cast<long>(samples.size()); ++i)
        if (samples[i] != 0) return true;
    return false;
}

// The song position playing at recording index `at`, searched within the window around
// `expected`; -1 when nothing there matches.
long Realign(const std::vector<int16_t>& recording, long at, const std::vector<int16_t>& song, long expected) {
    if (at < 0 || at + kRealignLength > static_cast<long>(recording.size()) || !HasSound(recording, at, kRealignLength))
        return -1;
    const long songLength = static_cast<long>(song.size());
    for (long delta = 0; delta <= kRealignWindow; ++delta)
        for (long sign : {1L, -1L}) {
            const long s = Wrap(expected + sign * delta, songLength);
            if (ExactRun(recording, at, song, s, kRealignLength) >= kRealignLength) return s;
            if (delta == 0) break;
        }
    return -1;
}

// One sample of the fade: out = song x volume truncated toward zero bounds the volume to
// [low, high). The volume only falls, so the tightest upper bound so far is carried forward.
bool FitsVolume(int in, int out, double& upper) {
    if (in == 0) return out == 0;
    const double low = static_cast<double>(out) / in;
    const double high = static_cast<double>(out + (in > 0 ? 1 : -1)) / in;
    if (low > upper + 1e-12 || high <= 0) return false;
    upper = std::min(upper, std::nextafter(high, 0.0));
    return true;
}

// Whether `count` samples from `at` are the song from `songAt` at a volume within the bound,
// with sound in them (silence would fit any place in the song).
bool FitsVolumeFor(const std::vector<int16_t>& recording, long at, const std::vector<int16_t>& song, long songAt,
                   long count, double upper) {
    const long songLength = static_cast<long>(song.size());
    if (at + count > static_cast<long>(recording.size()) || !HasSound(recording, at, count)) return false;
    for (long k = 0; k < count; ++k)
        if (!FitsVolume(song[Wrap(songAt + k, songLength)], recording[at + k], upper)) return false;
    return true;
}

std::string GapsText(long gaps, long gapSamples) {
    return gaps == 0 ? std::string()
                     : Format(", across %ld place%s where the stream lost its place (%ld samples of silence "
                              "inserted or song skipped)",
                              gaps, gaps == 1 ? "" : "s", gapSamples);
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
        const Followed followed = FollowExact(recording, start, song, 0);
        if (followed.songSamples > best.exactRun) {
            best = {true, start, followed.songSamples, followed.end, followed.gaps, followed.gapSamples};
            q = static_cast<size_t>(followed.end);  // a later start can only lie beyond this run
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
    const long end = start.runEnd;
    const std::string why = end >= static_cast<long>(recording.size())
                                ? std::string("to the recording's end")
                                : Format("to a difference at %.3f s of the recording (%d, song has %d)", Seconds(end),
                                         recording[end], song[start.exactRun % static_cast<long>(song.size())]);
    // A stream that loses its place now and then is the sound server's doing (the song resumes
    // unchanged); more than a little of it would be heard as broken sound all the same.
    constexpr double kMaxLostShare = 0.03;
    report.Verdict(Seconds(start.exactRun) >= minSeconds && start.gapSamples <= kMaxLostShare * start.exactRun, name,
                   expected + Format(", the stream losing its place for at most %.0f%% of that", 100 * kMaxLostShare),
                   Format("song sample 0 at %.3f s of the recording, equal for %.2f s of song %s%s",
                          Seconds(start.recordingIndex), Seconds(start.exactRun), why.c_str(),
                          GapsText(start.gaps, start.gapSamples).c_str()));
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
    const long anchor = std::max(start.recordingIndex, requestIndex - static_cast<long>(kBeforeRequest * kSampleRate));
    Followed whole;
    if (start.runEnd > anchor) {
        whole = FollowExact(recording, start.recordingIndex, song, 0);
    } else {
        const long found = Realign(recording, anchor, song, anchor - start.recordingIndex);
        if (found < 0) {
            report.Fail(name, expected,
                        Format("the recording %.2f s before the request is not the song", kBeforeRequest));
            return;
        }
        whole = FollowExact(recording, anchor, song, found);
    }
    const long songAt = whole.songEnd;
    const long fadeStart = whole.end;

    long soundEnd = size;  // one past the last non-zero sample
    while (soundEnd > fadeStart && recording[soundEnd - 1] == 0) --soundEnd;

    double upper = 1.0;
    long bad = 0, firstBad = -1, at90 = -1, at50 = -1, at10 = -1, gaps = 0, gapSamples = 0;
    long s = songAt;
    constexpr long kMinGap = 8;  // zeros fewer than this are the volume's own
    for (long i = fadeStart; i < soundEnd; ++i, ++s) {
        const int in = song[Wrap(s, songLength)];
        auto resumes = [&](long r, long q) { return FitsVolumeFor(recording, r, song, q, kResumeLength, upper); };
        long zeros = 0, skipped = 0;
        // Zeros where the song has sound: the volume's own if the song goes on after them as if
        // they were played, inserted silence if it goes on from an earlier place.
        const bool silenceInserted = recording[i] == 0 && in != 0 && ZerosFrom(recording, i) >= kMinGap &&
                                     !resumes(i + ZerosFrom(recording, i), s + ZerosFrom(recording, i)) &&
                                     FindResume(recording, i, s, resumes, zeros, skipped);
        double bound = upper;
        if (!silenceInserted && FitsVolume(in, recording[i], bound)) {
            upper = bound;
        } else if (silenceInserted || FindResume(recording, i, s, resumes, zeros, skipped)) {
            ++gaps;
            gapSamples += std::max(zeros, skipped);
            i += zeros - 1;
            s += skipped - 1;
            continue;
        } else if (bad++ == 0) {
            firstBad = i;
        }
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
                   bad == 0 ? Format("%.3f s of fade, all samples fit%s", Seconds(fadeLength),
                                     GapsText(gaps, gapSamples).c_str())
                            : Format("%ld of %ld samples break it, first at %.3f s of the recording%s", bad,
                                     fadeLength, Seconds(firstBad), GapsText(gaps, gapSamples).c_str()));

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
