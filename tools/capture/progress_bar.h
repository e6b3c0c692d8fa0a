// Progress on stderr: a bar of frames done out of the total and the speed against real time,
// redrawn in place on a terminal; a one-line summary at the end in any case.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

class ProgressBar {
public:
    void Start(int64_t totalFrames, int fps);
    void Update(int64_t framesDone);
    // The summary. `showEndedAtSeconds` < 0 when the recording ran its full length,
    // `exitRequestSeconds` < 0 when no exit was requested.
    void Finish(int64_t framesDone, double showEndedAtSeconds, double exitRequestSeconds);
    // Ends a bar drawn in place, so that a message starts on a line of its own; from any thread.
    void BreakLine();

private:
    double Speed(int64_t framesDone) const;

    int64_t total_ = 0;
    int fps_ = 60;
    bool terminal_ = false;
    std::atomic<bool> drawn_ = false;
    int64_t drawnFrames_ = -1;
    std::chrono::steady_clock::time_point started_, lastDrawn_;
};
