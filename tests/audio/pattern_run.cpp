// A run of the real pump against a stood-in player on a virtual clock: the bookkeeping, the
// judgement, and the pump thread's kernel calls but its Sleep (the test's own).
#include "tests/audio/pattern_run.h"

int16_t SongBuffer[kSongLength];
int PlayPosition;

namespace {

LPTHREAD_START_ROUTINE gThreadStart;
LPVOID gThreadArgument;
HWND__ gWindow;

}  // namespace

// --- the pump thread's kernel calls: the test runs the thread's routine itself

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD,
                           LPDWORD) {
    static int handle;
    gThreadStart = start;
    gThreadArgument = parameter;
    return &handle;
}

BOOL WINAPI SetThreadPriority(HANDLE, int) { return TRUE; }  // one thread here: no one to come before

PatternRun* PatternRun::current_;

PatternRun::PatternRun(PatternOutcome* outcome, int passes) : o_(*outcome), passes_(passes) {
    o_ = PatternOutcome{};
    o_.everySleepWas20Ms = true;
    o_.minPassBytes = kRingBytes;
    for (int i = 0; i < kSongLength; ++i) SongBuffer[i] = PatternSample(static_cast<uint32_t>(i));
    PlayPosition = 0;
    played_.reserve(static_cast<size_t>(kSongLength) / 2);
    current_ = this;
}

int PatternRun::RunPump(double maxSkipMs, double maxWrongMs) {
    static SoundServer server(&gWindow);  // the pump's, for the child's life
    server_ = &server;
    if (!server.Start(WatchedFill) || gThreadStart == nullptr) return 2;
    gThreadStart(gThreadArgument);  // the pump thread's whole life, on the virtual clock
    Judge(maxSkipMs, maxWrongMs);
    return 0;
}

// The fill function's work, watched: where in the stream the song begins, and what each pass
// hands out. NOTE: runs on the pump thread, which is the test's here.
void PatternRun::WatchedFill(int16_t* samples, DWORD bytes) {
    PatternRun& run = *current_;
    const bool holding = StartupHoldCount != -1;
    FillSong(samples, bytes);
    if (holding && StartupHoldCount == -1) run.songStart_ = run.handed_;
    run.handed_ += bytes;
    run.passHanded_ += bytes;
}

void PatternRun::EndPass(DWORD sleepMs, uint64_t nowNs, bool measured, bool inFault) {
    if (sleepMs != kPumpIntervalMs) o_.everySleepWas20Ms = false;
    if (inFault) ++o_.passesInFault;
    if (songBeganBeforePass_) {
        if (passHanded_ == static_cast<long>(kRingBytes)) ++o_.wholeRingPasses;
        if (measured) {
            if (passHanded_ > o_.maxPassBytes) {
                o_.maxPassBytes = passHanded_;
                o_.maxPassNs = nowNs - passStartNs_;
            }
            o_.minPassBytes = std::min(o_.minPassBytes, passHanded_);
        }
    }
    ++o_.passes;
    passHanded_ = 0;
    passStartNs_ = nowNs;
    songBeganBeforePass_ = songStart_ >= 0;
    if (o_.passes == passes_ && server_ != nullptr) server_->RequestStop();
}

void PatternRun::Played(const int16_t* samples, int count) {
    played_.insert(played_.end(), samples, samples + count);
    afterTakes_.push_back({static_cast<long>(played_.size()), handed_});
    ++o_.takes;
}

// Follows the song through what was played (no skip comes before the song begins), and sets what
// the pump had handed out after each take against where in the stream the player stood.
void PatternRun::Judge(double maxSkipMs, double maxWrongMs) {
    const long songStart = songStart_ / 2;
    const PatternFollowed f = FollowPattern(played_, songStart, static_cast<long>(maxSkipMs * kPatternSamplesPerMs),
                                            static_cast<long>(maxWrongMs * kPatternSamplesPerMs));
    o_.songFound = f.songFound;
    o_.songSamples = f.fromSong;
    o_.breaks = static_cast<int>(f.breaks.size());
    o_.longestSkip = f.LongestSkip();
    o_.skipped = f.TotalSkipped();
    o_.wrongSamples = f.TotalWrong() + f.soundBefore;
    o_.silence = f.TotalSilence();
    o_.lostAt = f.lost ? f.lostAt : -1;
    o_.minAheadBytes = kRingBytes;
    for (const AfterTake& t : afterTakes_) {
        if (t.played <= songStart + static_cast<long>(kRingBytes) || t.played > f.followedTo) continue;
        const long standing = songStart_ + 2 * (f.SongIndexAt(t.played - 1) + 1);
        o_.maxAheadBytes = std::max(o_.maxAheadBytes, t.handed - standing);
        o_.minAheadBytes = std::min(o_.minAheadBytes, t.handed - standing);
    }
    o_.ran = true;
}
