// One run of the real SoundServer and song playback against a sound device whose player and
// clock a test stands in for, on a virtual clock in a child process (the device's state is the
// process's, made once): the bookkeeping of what the pump handed out pass by pass and what the
// player played take by take, and the judgement of it against the pattern song.
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/load_song.h"
#include "audio/song_playback.h"
#include "audio/sound_server.h"
#include "tests/audio/pattern_follower.h"

constexpr double kPatternSamplesPerMs = 44.1;

// What a run saw, from the pass after the one that began the song.
struct PatternOutcome {
    bool ran;
    int passes;
    int takes;               // of the player
    int wholeRingPasses;     // passes that handed out all of the ring
    long maxAheadBytes;      // handed out beyond what the player had played, at most (after a take)
    long minAheadBytes;      // the same at least; below 0 the player took what was not written
    long maxPassBytes;       // the most one pass handed out, and over how long (the passes
    uint64_t maxPassNs;      // around a fault left out)
    long minPassBytes;       // the least
    int passesInFault;       // passes the pump ended while the fault lasted
    bool songFound;
    long songSamples;        // samples played from the song's start on
    int breaks;              // places where the song did not go on as it was
    long longestSkip;        // song samples passed over at one break
    long skipped;            // and at all of them
    long wrongSamples;       // samples that were neither the song nor silence before it
    long silence;            // samples of silence the player waited in, the song then going on where it was
    long lostAt;             // where the song was not found again, or -1
    bool everySleepWas20Ms;
};

inline std::string DescribeOutcome(const PatternOutcome& o) {
    char text[480];
    std::snprintf(text, sizeof text,
                  "%d passes, %d takes, %d whole-ring passes, handed out %ld..%ld bytes ahead of the player, %d "
                  "breaks (longest skip %.1f ms, %.1f ms skipped in all, %ld samples wrong, %ld of silence waited "
                  "in), lost at %ld, %ld to %ld bytes a pass (the most over %.1f ms)",
                  o.passes, o.takes, o.wholeRingPasses, o.minAheadBytes, o.maxAheadBytes, o.breaks,
                  static_cast<double>(o.longestSkip) / kPatternSamplesPerMs,
                  static_cast<double>(o.skipped) / kPatternSamplesPerMs, o.wrongSamples, o.silence, o.lostAt,
                  o.minPassBytes,
                  o.maxPassBytes, static_cast<double>(o.maxPassNs) / 1e6);
    return text;
}

// The run, in the child: the real SoundServer started with the show's fill function, watched,
// and the pump thread's whole life run on the test's thread, which the test's Sleep ends each
// pass of (EndPass) while it plays the stand-ins' part up to the next.
class PatternRun {
public:
    PatternRun(PatternOutcome* outcome, int passes);

    PatternOutcome& outcome() { return o_; }

    // Starts the server and runs the pump to the end of its last pass, then judges what was
    // played (PatternRun::Judge); 0, or 2 when the server did not start.
    int RunPump(double maxSkipMs, double maxWrongMs);

    // The pump's sleep after a pass, at `nowNs`: `measured`, the pass counts for the pass
    // sizes; `inFault`, it ended while the fault of the run lasted. After the last pass the
    // server is asked to stop (the pass after sees it).
    void EndPass(DWORD sleepMs, uint64_t nowNs, bool measured, bool inFault = false);

    // One take of the player: what it played, in order.
    void Played(const int16_t* samples, int count);

private:
    struct AfterTake {
        long played;  // samples played so far
        long handed;  // bytes handed out by then
    };

    static void WatchedFill(int16_t* samples, DWORD bytes);
    void Judge(double maxSkipMs, double maxWrongMs);

    static PatternRun* current_;
    PatternOutcome& o_;
    const int passes_;
    SoundServer* server_ = nullptr;
    long handed_ = 0;      // bytes handed out by the pump since the ring was made
    long songStart_ = -1;  // byte of the stream where the song's first sample lies
    long passHanded_ = 0;
    uint64_t passStartNs_ = 0;
    bool songBeganBeforePass_ = false;
    std::vector<int16_t> played_;
    std::vector<AfterTake> afterTakes_;
};

// Runs `body` (which fills in the outcome, ending with PatternRun::Judge) in a child process.
template <typename Body>
PatternOutcome RunPatternInChild(Body body) {
    void* shared = mmap(nullptr, sizeof(PatternOutcome), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    PatternOutcome outcome{};
    if (shared == MAP_FAILED) return outcome;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) _exit(body(static_cast<PatternOutcome*>(shared)));
    int status = 0;
    const bool exited =
        child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    outcome = *static_cast<PatternOutcome*>(shared);
    munmap(shared, sizeof(PatternOutcome));
    if (!exited) outcome.ran = false;
    return outcome;
}

// With a player that takes about when due, each pass hands out about its own length of the
// stream: the position runs at the stream's rate, not in jumps from creeping to catching up.
inline void ExpectPassesAtTheStreamsRate(const PatternOutcome& o, uint64_t passNs) {
    const long nominal = static_cast<long>(passNs * kStreamFormat.nAvgBytesPerSec / 1000000000);
    EXPECT_GE(o.minPassBytes, nominal * 3 / 4);
    EXPECT_LE(o.maxPassBytes, nominal * 5 / 4);
}

// What every run must show: the song found after the ring's silence, never lost again, no pass
// that took equal positions for a whole ring played, and never more than a ring handed out
// ahead of what was played.
inline void ExpectTheSongFollowed(const PatternOutcome& o) {
    ASSERT_TRUE(o.ran);
    ASSERT_TRUE(o.songFound);
    EXPECT_EQ(o.lostAt, -1) << "the song was not found again";
    EXPECT_EQ(o.wholeRingPasses, 0) << "equal positions read as a whole ring played";
    EXPECT_LE(o.maxAheadBytes, static_cast<long>(kRingBytes));
}

// A player that takes about when due and never stalls: the song all through the run, after about
// half a second of the ring's silence, with nothing skipped, nothing wrong, and nothing taken
// before it was written; every pass in its time and, for a `steady` player (it takes about when
// due, no more than a pass's worth at once), at the stream's rate.
inline void ExpectTheSongPlayedWhole(const PatternOutcome& o, int passes, int samplesPerTake, uint64_t passNs,
                                     bool steady) {
    ExpectTheSongFollowed(o);
    EXPECT_EQ(o.passes, passes);
    EXPECT_TRUE(o.everySleepWas20Ms);
    EXPECT_GT(o.songSamples, static_cast<long>(o.takes) * samplesPerTake - 44100 / 2);
    EXPECT_EQ(o.skipped, 0);
    EXPECT_EQ(o.wrongSamples, 0) << "the ring's old content played";
    EXPECT_GE(o.minAheadBytes, 0) << "the player took what had not been written";
    if (steady) ExpectPassesAtTheStreamsRate(o, passNs);
}

// A player away for `awayMs` (stalled, or held): each sample it played the song at its place, the
// song on by no more than it was away, and by about `skipMs` (within 70 ms: a pass and a take) or,
// where that is not above 0, not at all.
inline void ExpectASkipOfAbout(const PatternOutcome& o, double awayMs, double skipMs) {
    ExpectTheSongFollowed(o);
    EXPECT_EQ(o.wrongSamples, 0) << "each sample played is the song at its place";
    EXPECT_GE(o.minAheadBytes, 0);
    EXPECT_LE(o.longestSkip, static_cast<long>(awayMs * kPatternSamplesPerMs))
        << "the song went on further than the player was away";
    if (skipMs <= 0) {
        EXPECT_EQ(o.skipped, 0);
    } else {
        EXPECT_GE(o.longestSkip, static_cast<long>((skipMs - 70) * kPatternSamplesPerMs));
    }
}
