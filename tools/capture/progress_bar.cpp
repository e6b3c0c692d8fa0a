// The progress bar.
#include "tools/capture/progress_bar.h"

#include <unistd.h>

#include <cstdio>

namespace {

constexpr int kBarWidth = 30;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

}  // namespace

void ProgressBar::Start(int64_t totalFrames, int fps) {
    total_ = totalFrames;
    fps_ = fps;
    terminal_ = isatty(STDERR_FILENO) != 0;
    drawn_ = false;
    drawnFrames_ = -1;
    started_ = std::chrono::steady_clock::now();
    lastDrawn_ = started_ - kRedrawInterval;
}

double ProgressBar::Speed(int64_t framesDone) const {
    const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    const double recorded = static_cast<double>(framesDone) / fps_;
    return real > 0 ? recorded / real : 0;
}

void ProgressBar::Update(int64_t framesDone) {
    if (!terminal_) return;
    const auto now = std::chrono::steady_clock::now();
    if (framesDone == drawnFrames_ || (now - lastDrawn_ < kRedrawInterval && framesDone < total_)) return;
    lastDrawn_ = now;
    char bar[kBarWidth + 1];
    const int filled = total_ > 0 ? static_cast<int>(framesDone * kBarWidth / total_) : kBarWidth;
    for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '-';
    bar[kBarWidth] = '\0';
    std::fprintf(stderr, "\r[%s] %lld/%lld frames  %.1fx real time ", bar, static_cast<long long>(framesDone),
                 static_cast<long long>(total_), Speed(framesDone));
    std::fflush(stderr);
    drawn_ = true;
    drawnFrames_ = framesDone;
}

void ProgressBar::Finish(int64_t framesDone, double showEndedAtSeconds, double exitRequestSeconds) {
    Update(framesDone);
    BreakLine();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    std::fprintf(stderr, "quorvanelt-capture: %lld/%lld frames (%.2f s of show) in %.2f s, %.1fx real time",
                 static_cast<long long>(framesDone), static_cast<long long>(total_),
                 static_cast<double>(framesDone) / fps_, elapsed, Speed(framesDone));
    if (showEndedAtSeconds >= 0 && exitRequestSeconds >= 0)
        std::fprintf(stderr, "; the show ended %.2f s after the exit request at %.2f s",
                     showEndedAtSeconds - exitRequestSeconds, exitRequestSeconds);
    else if (showEndedAtSeconds >= 0)
        std::fprintf(stderr, "; the show ended by itself at %.2f s", showEndedAtSeconds);
    else if (exitRequestSeconds >= 0)
        std::fprintf(stderr, "; the exit request came at %.2f s, and the show had not ended by the last frame",
                     exitRequestSeconds);
    std::fprintf(stderr, "\n");
}

void ProgressBar::BreakLine() {
    if (drawn_.exchange(false)) std::fputc('\n', stderr);
}
