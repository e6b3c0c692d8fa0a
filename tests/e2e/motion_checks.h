// Checks on the window's positions as e2e-watch traced them: the drop in, the resting and
// bobbing, the fall after an exit request, the immediate end after a close request.
#pragma once

#include <string>
#include <vector>

#include "tests/e2e/check_report.h"

struct WindowSample {
    long long ms;  // wall clock
    bool mapped;
    int x, y, width, height;
};

struct WindowTrace {
    std::vector<WindowSample> samples;
    bool gone = false;  // the window was destroyed while watched
    long long goneMs = 0;
};

// Lines "MS mapped|unmapped X Y W H", and "MS gone" once the window is destroyed; '#' starts a comment.
bool ReadTrace(const std::string& path, WindowTrace& trace, std::string& error);

struct Screen {
    int width;
    int height;
};

// How far the show's own clock may stand from the trace's, which dates the loop's start by the
// first move it saw: ahead by how late a busy window system showed that move, behind by what a
// busy machine delays a frame and the window system a move.
struct LawTiming {
    double aheadMs = 100;
    double behindMs = 250;
};

struct DropLimits {
    // From the first move to the resting band: the law's 790 ms, give or take a frame and a reading.
    long long minArrivalMs = 720;
    long long maxArrivalMs = 880;
    LawTiming timing;
};

void CheckDropIn(const std::string& name, const WindowTrace& trace, Screen screen, const DropLimits& limits,
                 CheckReport& report);

// Between fromMs and toMs the window stays at its x, between rest - 60 and rest, and bobs by the
// show's law: 60 px, its phase set by the time since the first move.
void CheckResting(const std::string& name, const WindowTrace& trace, Screen screen, long long fromMs, long long toMs,
                  CheckReport& report, const LawTiming& timing = LawTiming{});

struct FallLimits {
    int bottom;  // the y the window must reach (the screen's height where X keeps it exactly)
    // Each reading where the fall's law (0.02 e^2, e = 0.4 ms since the request, over the bob)
    // puts the window, within the drop's timing from the request. The fall's start is where
    // the readings put it: the least they lag behind the law, within the same timing (the
    // input's way to the show, and the window system's to the screen).
    LawTiming timing{};
    // The bottom reached and the window destroyed no sooner than the law's moments from the
    // request (nothing the show does comes before it; a few ms for the readings' rounding), and no
    // later than the law's moments from the fall's start, as late as the drop may arrive after its
    // law from its first move: a frame and a reading.
    long long earlyMs = 20;
    long long lateMs = 90;
    // How long the window may stand at the bottom before it is destroyed: Wine keeps the window
    // at the screen's edge and stalls the show there (0: the law holds to the end).
    long long edgeStallMs = 0;
};

// After the request at requestMs, the window falls straight down by the law to the bottom and
// is destroyed when the law has it 100 px below the screen.
void CheckFall(const std::string& name, const WindowTrace& trace, Screen screen, long long requestMs,
               const FallLimits& limits, CheckReport& report);

struct CloseLimits {
    long long maxGoneMs = 1000;  // from the request to the window's destruction
};

// After a close request the window is destroyed at once, from where it was, without falling.
void CheckClosedWithoutFall(const std::string& name, const WindowTrace& trace, Screen screen, long long requestMs,
                            const CloseLimits& limits, CheckReport& report);
