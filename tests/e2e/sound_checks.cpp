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

// A stream that runs late loses its place: the sound server plays silence until the stream's
// next samples arrive, then drops what came too late, so the song resumes where it stopped or
// as far on as the silence lasted (a little further where the server rounds). The server's
// monitor may also lose a few samples without any silence. After a break at recording index
// `at` (song position `songAt`) finds such a place by `resumes(recordingIndex, songPosition)`,
// trying skips up to `maxSkipped`. Anything else (a longer skip, a repeat, a changed sample) is
// not the server's doing: a pump that refills the whole ring skips 4,096 samples without
// silence, a device that plays what was not written yet repeats a ring's worth.
constexpr long kSkipBeyondSilence = 64;  // samples

template <typename Resumes>
bool FindLostPlace(const std::vector<int16_t>& recording, long at, long songAt, long maxSkipped, long dropWithoutSilence,
                   Resumes resumes, LostPlace& place) {
    const long zeros = ZerosFrom(recording, at);
    if (zeros > kMaxGap) return false;
    const long most = std::min(maxSkipped, zeros == 0 ? dropWithoutSilence : zeros + kSkipBeyondSilence);
    for (long skipped = zeros == 0 ? 1 : 0; skipped <= most; ++skipped)
        if (resumes(at + zeros, songAt + skipped)) {
            place = {at, zeros, skipped};
            return true;
        }
    return false;
}

// The song through the recording from (at, songAt), sample for sample, passing over the
// places where the stream lost its place.
struct Followed {
    long end = 0;          // recording index of the first sample that is not the song
    long songEnd = 0;      // song position there
    long songSamples = 0;  // song samples found equal
    std::vector<LostPlace> places;
};

Followed FollowExact(const std::vector<int16_t>& recording, long at, const std::vector<int16_t>& song, long songAt,
                     long dropWithoutSilence) {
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
        LostPlace place;
        if (i >= size || !FindLostPlace(recording, i, s, kMaxGap, dropWithoutSilence, resumes, place)) break;
        f.places.push_back(place);
        i += place.silence;
        s += place.skipped;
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

// What follows a break the song's check does not pass over: where the song goes on, if nearby.
std::string BreakText(const std::vector<int16_t>& recording, long at, const std::vector<int16_t>& song, long songAt) {
    const long zeros = ZerosFrom(recording, at);
    const long found = Realign(recording, at + zeros, song, songAt);
    const long songLength = static_cast<long>(song.size());
    if (found < 0) return Format("; %ld samples of silence, then no song near", zeros);
    long moved = (found - Wrap(songAt, songLength)) % songLength;
    if (moved > songLength / 2) moved -= songLength;
    if (moved < -songLength / 2) moved += songLength;
    return Format("; %ld samples of silence, then the song %ld samples %s", zeros, moved < 0 ? -moved : moved,
                  moved < 0 ? "back (a repeat)" : "on (a skip)");
}

std::string PlacesText(const std::vector<LostPlace>& places) {
    if (places.empty()) return std::string();
    std::string text = Format(", across %zu place%s where the stream lost its place, the server's doing (",
                              places.size(), places.size() == 1 ? "" : "s");
    constexpr size_t kListed = 5;
    for (size_t k = 0; k < places.size() && k < kListed; ++k)
        text += Format("%sat %.3f s %ld samples of silence, %ld of song dropped", k == 0 ? "" : "; ",
                       Seconds(places[k].recordingIndex), places[k].silence, places[k].skipped);
    return text + (places.size() > kListed ? ", ...)" : ")");
}

}  // namespace

SongStart FindSongStart(const std::vector<int16_t>& recording, const std::vector<int16_t>& song,
                        long dropWithoutSilence) {
    SongStart best;
    size_t firstSound = 0;
    while (firstSound < song.size() && song[firstSound] == 0) ++firstSound;
    if (firstSound + kKeyLength > song.size() || recording.size() < kKeyLength) return best;
    for (size_t q = firstSound; q + kKeyLength <= recording.size(); ++q) {
        if (!std::equal(song.begin() + static_cast<long>(firstSound),
                        song.begin() + static_cast<long>(firstSound + kKeyLength), recording.begin() + static_cast<long>(q)))
            continue;
        const long start = static_cast<long>(q - firstSound);
        const Followed followed = FollowExact(recording, start, song, 0, dropWithoutSilence);
        if (followed.songSamples > best.exactRun) {
            best = {true, start, followed.songSamples, followed.end, followed.songEnd, followed.places};
            q = static_cast<size_t>(followed.end);  // a later start can only lie beyond this run
        }
    }
    return best;
}

void CheckSongPlays(const std::string& name, const std::vector<int16_t>& recording, const std::vector<int16_t>& song,
                    double minSeconds, CheckReport& report, long dropWithoutSilence) {
    const std::string expected =
        Format("the song from its first sample on, equal sample for sample for at least %.1f s", minSeconds);
    const SongStart start = FindSongStart(recording, song, dropWithoutSilence);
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
                                : Format("to a difference at %.3f s of the recording (%d, song has %d%s)", Seconds(end),
                                         recording[end], song[start.runSongEnd % static_cast<long>(song.size())],
                                         BreakText(recording, end, song, start.runSongEnd).c_str());
    // A stream that loses its place now and then is the sound server's doing (the song resumes
    // unchanged); more than a few times would be heard as broken sound all the same. A failure
    // names which of the two it is: the retry of a run reads it.
    const long places = static_cast<long>(start.places.size());
    const bool longEnough = Seconds(start.exactRun) >= minSeconds;
    const bool fewPlaces = places <= kMaxLostPlaces;
    report.Verdict(longEnough && fewPlaces, name,
                   expected + Format(", but for the server's losing its place at no more than %ld places",
                                     kMaxLostPlaces),
                   Format("song sample 0 at %.3f s of the recording, equal for %.2f s of song %s%s%s%s",
                          Seconds(start.recordingIndex), Seconds(start.exactRun), why.c_str(),
                          PlacesText(start.places).c_str(), longEnough ? "" : "; broken off too soon",
                          fewPlaces ? "" : "; too many places lost"));
}

void CheckSongResumesAfterPause(const std::string& name, const std::vector<int16_t>& recording,
                                const std::vector<int16_t>& song, double minPauseSeconds, double minSecondsAfter,
                                CheckReport& report) {
    const std::string expected = Format(
        "the song from its first sample on, through a pause of at least %.1f s going on where it was, then equal "
        "sample for sample for at least %.1f s more",
        minPauseSeconds, minSecondsAfter);
    const long size = static_cast<long>(recording.size());
    const SongStart start = FindSongStart(recording, song);
    if (!start.found) {
        report.Fail(name, expected, "the song's opening nowhere in the recording");
        return;
    }
    const std::string before = Format("song sample 0 at %.3f s, equal for %.2f s", Seconds(start.recordingIndex),
                                      Seconds(start.exactRun));
    long zeros = 0;
    while (start.runEnd + zeros < size && recording[start.runEnd + zeros] == 0) ++zeros;
    const long resumeAt = start.runEnd + zeros;
    if (Seconds(zeros) < minPauseSeconds || resumeAt >= size) {
        report.Fail(name, expected,
                    before + Format(" to %.3f s%s", Seconds(start.runEnd),
                                    resumeAt >= size ? ", then silence to the end"
                                                     : BreakText(recording, start.runEnd, song, start.runSongEnd).c_str()));
        return;
    }
    // The server may have dropped what it had in hand; the song never goes back.
    long skipped = -1;
    for (long d = 0; d <= kDropAfterPause && skipped < 0; ++d)
        if (ExactRun(recording, resumeAt, song, start.runSongEnd + d, kResumeLength) >= kResumeLength) skipped = d;
    const std::string pause = Format(" to a pause at %.3f s of %.3f s", Seconds(start.runEnd), Seconds(zeros));
    if (skipped < 0) {
        report.Fail(name, expected,
                    before + pause + BreakText(recording, resumeAt, song, start.runSongEnd));
        return;
    }
    const Followed after =
        FollowExact(recording, resumeAt, song, start.runSongEnd + skipped, kDropWithoutSilence);
    const long places = static_cast<long>(start.places.size() + after.places.size());
    const bool longEnough = Seconds(after.songSamples) >= minSecondsAfter;
    const std::string why = after.end >= size ? std::string("to the recording's end")
                                              : Format("to a difference at %.3f s%s", Seconds(after.end),
                                                       BreakText(recording, after.end, song, after.songEnd).c_str());
    std::vector<LostPlace> all = start.places;
    all.insert(all.end(), after.places.begin(), after.places.end());
    report.Verdict(longEnough && places <= kMaxLostPlaces, name, expected,
                   before + pause + Format(", then the song %ld samples on, equal for %.2f s %s%s%s%s", skipped,
                                           Seconds(after.songSamples), why.c_str(), PlacesText(all).c_str(),
                                           longEnough ? "" : "; broken off too soon",
                                           places <= kMaxLostPlaces ? "" : "; too many places lost"));
}

void CheckFade(const std::string& name, const std::vector<int16_t>& recording, const std::vector<int16_t>& song,
               long requestIndex, const FadeLimits& limits, CheckReport& report) {
    const long size = static_cast<long>(recording.size());
    const long songLength = static_cast<long>(song.size());
    const std::string expected = "the song going on at a falling volume from shortly after the request to silence";
    const SongStart start = FindSongStart(recording, song, limits.dropWithoutSilence);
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
        whole = FollowExact(recording, start.recordingIndex, song, 0, limits.dropWithoutSilence);
    } else {
        const long found = Realign(recording, anchor, song, anchor - start.recordingIndex);
        if (found < 0) {
            report.Fail(name, expected,
                        Format("the recording %.2f s before the request is not the song", kBeforeRequest));
            return;
        }
        whole = FollowExact(recording, anchor, song, found, limits.dropWithoutSilence);
    }
    // A break before the fade can have begun is for the song's own check to judge: the song is
    // taken up again after it.
    constexpr int kMaxTakenUp = 50;
    const long earliestFade = requestIndex + static_cast<long>(limits.earliestStartSeconds * kSampleRate);
    for (int k = 0; k < kMaxTakenUp && whole.end < earliestFade; ++k) {
        long at = whole.end;
        while (at < size && recording[at] == 0) ++at;
        const long found = Realign(recording, at, song, whole.songEnd);
        if (found < 0) break;
        whole = FollowExact(recording, at, song, found, limits.dropWithoutSilence);
    }
    const long songAt = whole.songEnd;
    const long fadeStart = whole.end;

    long soundEnd = size;  // one past the last non-zero sample
    while (soundEnd > fadeStart && recording[soundEnd - 1] == 0) --soundEnd;

    // Each level's first sample in the stream's time (the delay of inserted silence taken out), from the
    // fade's start; the show's law reaches level L (1 - L) / 0.002 ms after the request.
    constexpr double kLevels[] = {0.9, 0.7, 0.5, 0.3, 0.1};
    constexpr int kLevelCount = static_cast<int>(sizeof kLevels / sizeof kLevels[0]);
    constexpr int kLawLevels = 4;  // 0.1 is only reported: Wine stalls the show about then
    constexpr double kLawSecondsPerUnit = 0.5;  // from volume 1 to 0
    long reached[kLevelCount];
    for (long& r : reached) r = -1;

    double upper = 1.0;
    long bad = 0, firstBad = -1, inserted = 0;
    std::vector<LostPlace> places;
    long s = songAt;
    constexpr long kMinGap = 8;  // zeros fewer than this are the volume's own
    for (long i = fadeStart; i < soundEnd; ++i, ++s) {
        const int in = song[Wrap(s, songLength)];
        auto resumes = [&](long r, long q) { return FitsVolumeFor(recording, r, song, q, kResumeLength, upper); };
        // Zeros where the song has sound: the volume's own if the song goes on after them as if
        // they were played, else the server's losing its place. So is a sample off the volume
        // where the song goes on a little further.
        const long zeros = recording[i] == 0 && in != 0 ? ZerosFrom(recording, i) : 0;
        const bool silence = zeros >= kMinGap && !resumes(i + zeros, s + zeros);
        double bound = upper;
        LostPlace place;
        if (!silence && FitsVolume(in, recording[i], bound)) {
            upper = bound;
        } else if (FindLostPlace(recording, i, s, kMaxGap, limits.dropWithoutSilence, resumes, place)) {
            places.push_back(place);
            inserted += place.silence - place.skipped;  // how much later the stream plays from here
            i += place.silence - 1;
            s += place.skipped - 1;
            continue;
        } else if (bad++ == 0) {
            firstBad = i;
        }
        for (int k = 0; k < kLevelCount; ++k)
            if (reached[k] < 0 && upper <= kLevels[k]) reached[k] = i - inserted - fadeStart;
    }

    const double startDelay = Seconds(fadeStart - requestIndex);
    report.Verdict(startDelay >= limits.earliestStartSeconds && startDelay <= limits.latestStartSeconds,
                   name + "-start",
                   Format("the song's volume falling from %.2f to %.2f s after the request",
                          limits.earliestStartSeconds, limits.latestStartSeconds),
                   Format("exact song until %.3f s after the request (recording %.3f s)", startDelay,
                          Seconds(fadeStart)));

    const long fadeLength = soundEnd - fadeStart;
    report.Verdict(fadeLength > 0 && bad <= limits.maxBadShare * fadeLength, name + "-falls",
                   Format("every sample of the fade the song times a volume that never rises (at most %.1f%% "
                          "glitches)",
                          100 * limits.maxBadShare),
                   bad == 0 ? Format("%.3f s of fade, all samples fit%s", Seconds(fadeLength),
                                     PlacesText(places).c_str())
                            : Format("%ld of %ld samples break it, first at %.3f s of the recording%s", bad,
                                     fadeLength, Seconds(firstBad), PlacesText(places).c_str()));

    // The law's pace: each level comes when the law says, less the same lead for all (the first
    // quieter pass came some ms after the request), give or take a pass.
    bool allReached = true;
    double earliest = 1e9, latest = -1e9;
    std::string lawSeen;
    for (int k = 0; k < kLevelCount; ++k) {
        const double law = (1.0 - kLevels[k]) * kLawSecondsPerUnit;
        const bool judged = k < kLawLevels;
        if (judged && reached[k] < 0) allReached = false;
        if (judged && reached[k] >= 0) {
            earliest = std::min(earliest, Seconds(reached[k]) - law);
            latest = std::max(latest, Seconds(reached[k]) - law);
        }
        lawSeen += Format("%s%.1f %s", k == 0 ? "" : ", ", kLevels[k],
                          reached[k] < 0 ? "not reached"
                                         : Format("at %.3f s (law %.3f s)", Seconds(reached[k]), law).c_str());
    }
    const bool lawHeld = allReached && latest - earliest <= limits.lawSpreadSeconds;
    report.Verdict(lawHeld, name + "-rate",
                   Format("the volume at 0.9, 0.7, 0.5 and 0.3 into the fade at the show's law's pace (0.002 a ms), "
                          "each within %.2f s of the others' lead on it",
                          limits.lawSpreadSeconds),
                   lawSeen + (allReached ? Format("; leads %.3f..%.3f s", -latest, -earliest) : std::string()) +
                       Format("; last volume bound %.3f", upper));

    const double silentFor = Seconds(size - soundEnd);
    report.Verdict(Seconds(fadeLength) <= limits.maxSilenceAfterSeconds && silentFor >= limits.minSilenceSeconds,
                   name + "-silence",
                   Format("silence at most %.2f s after the fade began, recorded for at least %.1f s",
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
