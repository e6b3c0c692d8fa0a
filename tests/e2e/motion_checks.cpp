// The window's motion judged by properties with generous time bounds, never by frame times.
#include "tests/e2e/motion_checks.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <sstream>

#include "tests/e2e/show_model.h"

namespace {

constexpr int kCreatedY = -1000;  // where the window is created, before the first frame moves it

bool InRestBand(const WindowSample& s, Screen screen) {
    return s.x == WindowX(screen.width) && s.y <= RestY(screen.height) && s.y >= RestY(screen.height) - kBobHeight;
}

std::string Describe(const WindowSample& s, long long sinceMs) {
    return Format("(%d,%d)%s at %+lld ms", s.x, s.y, s.mapped ? "" : " unmapped", s.ms - sinceMs);
}

// The first reading off the creation place: the first frame's move. Its time stands for the
// loop's start.
std::vector<WindowSample>::const_iterator FirstMove(const WindowTrace& trace) {
    return std::find_if(trace.samples.begin(), trace.samples.end(),
                        [](const WindowSample& s) { return s.y != kCreatedY; });
}

// Whether a reading `sinceFirstMoveMs` after the first move is where the law puts the window at
// some moment the timing allows (a pixel either way for the truncation).
bool OnTheLaw(const WindowSample& s, double sinceFirstMoveMs, Screen screen, const LawTiming& timing) {
    if (s.x != WindowX(screen.width)) return false;
    int lowest = INT_MIN, highest = INT_MAX;
    const double from = std::max(0.0, sinceFirstMoveMs - timing.behindMs);
    for (double t = from; t <= sinceFirstMoveMs + timing.aheadMs; t += 1) {
        const int y = ShowY(screen.height, t);
        lowest = std::max(lowest, y);
        highest = std::min(highest, y);
    }
    return s.y >= highest - 1 && s.y <= lowest + 1;
}

struct LawFit {
    long readings = 0;
    long off = 0;
    std::string firstOff;
};

LawFit FitLaw(const WindowTrace& trace, long long firstMoveMs, long long fromMs, long long toMs, Screen screen,
              const LawTiming& timing) {
    LawFit fit;
    for (const WindowSample& s : trace.samples) {
        if (s.ms < fromMs || s.ms > toMs) continue;
        ++fit.readings;
        const double since = static_cast<double>(s.ms - firstMoveMs);
        if (!OnTheLaw(s, since, screen, timing) && fit.off++ == 0)
            fit.firstOff = Format("%s where the law has %d", Describe(s, firstMoveMs).c_str(),
                                  ShowY(screen.height, since));
    }
    return fit;
}

}  // namespace

bool ReadTrace(const std::string& path, WindowTrace& trace, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        long long ms = 0;
        std::string state;
        fields >> ms >> state;
        if (state == "gone") {
            trace.gone = true;
            trace.goneMs = ms;
            continue;
        }
        WindowSample s{ms, state == "mapped", 0, 0, 0, 0};
        if (!(fields >> s.x >> s.y >> s.width >> s.height) || (state != "mapped" && state != "unmapped")) {
            error = path + ": unreadable line '" + line + "'";
            return false;
        }
        trace.samples.push_back(s);
    }
    return true;
}

void CheckDropIn(const std::string& name, const WindowTrace& trace, Screen screen, const DropLimits& limits,
                 CheckReport& report) {
    const auto& samples = trace.samples;
    if (samples.empty()) {
        report.Fail(name, "the window, dropping in", "no window at all");
        return;
    }
    const long long t0 = samples.front().ms;
    const auto arrival = std::find_if(samples.begin(), samples.end(),
                                      [&](const WindowSample& s) { return s.mapped && InRestBand(s, screen); });
    const bool startsAbove = samples.front().y + kShowHeight <= 0;
    report.Verdict(startsAbove, name + "-above", "first seen entirely above the screen",
                   Format("first seen at %s", Describe(samples.front(), t0).c_str()));
    if (arrival == samples.end()) {
        const WindowSample& last = samples.back();
        report.Fail(name + "-arrives", Format("the window shown at x = %d, y in %d..%d", WindowX(screen.width),
                                              RestY(screen.height) - kBobHeight, RestY(screen.height)),
                    Format("never; last seen %s of %zu samples", Describe(last, t0).c_str(), samples.size()));
        return;
    }
    // The first frame moves the window off its creation place; the drop is timed from there.
    const auto moved = FirstMove(trace);
    const long long dropMs = arrival->ms - moved->ms;
    long midway = 0;
    for (auto s = moved; s != arrival; ++s)
        if (s->y > kCreatedY && s->y < RestY(screen.height) - kBobHeight) ++midway;
    const LawFit fit = FitLaw(trace, moved->ms, moved->ms, arrival->ms, screen, limits.timing);
    report.Verdict(dropMs >= limits.minArrivalMs && dropMs <= limits.maxArrivalMs && midway > 0 && fit.off == 0,
                   name + "-arrives",
                   Format("seen on its way down where the show's law puts it (within %.0f ms ahead and %.0f ms "
                          "behind), resting %lld..%lld ms after its first move",
                          limits.timing.aheadMs, limits.timing.behindMs, limits.minArrivalMs, limits.maxArrivalMs),
                   Format("%ld positions on the way, %ld off the law%s%s, first move %s, resting %s after %lld ms",
                          midway, fit.off, fit.off ? ", first " : "", fit.firstOff.c_str(),
                          Describe(*moved, t0).c_str(), Describe(*arrival, t0).c_str(), dropMs));
}

void CheckResting(const std::string& name, const WindowTrace& trace, Screen screen, long long fromMs, long long toMs,
                  CheckReport& report, const LawTiming& timing) {
    int lowest = INT_MIN, highest = INT_MAX;
    long count = 0, outside = 0;
    std::string firstOutside;
    for (const WindowSample& s : trace.samples) {
        if (s.ms < fromMs || s.ms > toMs) continue;
        ++count;
        lowest = std::max(lowest, s.y);
        highest = std::min(highest, s.y);
        if ((!s.mapped || !InRestBand(s, screen) || s.width != kShowWidth || s.height != kShowHeight) &&
            outside++ == 0)
            firstOutside = Format("%s size %dx%d", Describe(s, fromMs).c_str(), s.width, s.height);
    }
    constexpr long kMinSamples = 10;
    // Over a whole arc of the bob (about 2,094 ms) the window rises nearly to its top and sinks
    // nearly back to rest: the readings come every few ms.
    constexpr long long kBobSpanMs = 2200;
    constexpr int kBobReach = 5;  // px short of either end
    const bool wholeArc = toMs - fromMs >= kBobSpanMs;
    const bool bobs = !wholeArc || (count > 0 && highest <= RestY(screen.height) - kBobHeight + kBobReach &&
                                    lowest >= RestY(screen.height) - kBobReach);
    const auto moved = FirstMove(trace);
    const LawFit fit = moved == trace.samples.end() ? LawFit{} : FitLaw(trace, moved->ms, fromMs, toMs, screen, timing);
    report.Verdict(count >= kMinSamples && outside == 0 && bobs && fit.off == 0 && moved != trace.samples.end(), name,
                   Format("%dx%d at x = %d, y within %d..%d at every one of at least %ld readings, where the show's law "
                          "puts it (within %.0f ms ahead and %.0f ms behind)%s",
                          kShowWidth, kShowHeight, WindowX(screen.width), RestY(screen.height) - kBobHeight,
                          RestY(screen.height), kMinSamples, timing.aheadMs, timing.behindMs,
                          wholeArc ? Format(", bobbing to within %d px of both ends", kBobReach).c_str() : ""),
                   count == 0 ? std::string("no readings")
                              : Format("%ld readings over %.1f s, y from %d to %d, %ld off the law%s%s%s%s", count,
                                       (toMs - fromMs) / 1000.0, highest, lowest, fit.off, fit.off ? ", first " : "",
                                       fit.firstOff.c_str(), outside ? ", outside: " : "",
                                       outside ? Format("%ld, first %s", outside, firstOutside.c_str()).c_str() : ""));
}

namespace {

// Whether a reading is where the fall's law puts the window at some moment the timing allows:
// the bob's clock (from the first move) and the fall's (from the request) each within it, a
// pixel either way for the truncation.
bool OnTheFallLaw(const WindowSample& s, double sinceFirstMoveMs, double sinceRequestMs, Screen screen,
                  const LawTiming& timing) {
    if (s.x != WindowX(screen.width)) return false;
    int bobLow = INT_MIN, bobHigh = INT_MAX;  // the resting place and the bob, in whole px
    for (double t = std::max(0.0, sinceFirstMoveMs - timing.behindMs); t <= sinceFirstMoveMs + timing.aheadMs; t += 1) {
        const int y = ShowY(screen.height, t);
        bobLow = std::max(bobLow, y);
        bobHigh = std::min(bobHigh, y);
    }
    const double fallLeast = FallOffset(sinceRequestMs - timing.behindMs);
    const double fallMost = FallOffset(sinceRequestMs + timing.aheadMs);
    return s.y >= bobHigh + fallLeast - 1 && s.y <= bobLow + fallMost + 1;
}

}  // namespace

void CheckFall(const std::string& name, const WindowTrace& trace, Screen screen, long long requestMs,
               const FallLimits& limits, CheckReport& report) {
    const auto moved = FirstMove(trace);
    if (moved == trace.samples.end()) {
        report.Fail(name, "the window falling from its resting place", "the window never moved");
        report.Fail(name + "-destroyed", "the window destroyed at the end of its fall", "the window never moved");
        return;
    }

    // Readings on the way down to the bottom, and after it: on the law, or standing at the edge.
    // The fall's start: the least lag behind the law of the readings clearly below the bob.
    constexpr long kMinOnTheWay = 5;
    constexpr int kClearlyFalling = 20;  // px below where the bob alone has the window
    int deepest = INT_MIN;
    long long bottomMs = -1;
    // The last reading with the window still there: where readings come far apart at the end (a
    // browser's frames on a busy machine), the window's going is known only to lie between that
    // reading and the next, so that is the one held to the law's latest moment.
    long long lastSeenMs = -1;
    long onTheWay = 0, off = 0, sideways = 0;
    double startMs = 1e9;
    std::string firstOff;
    for (const WindowSample& s : trace.samples) {
        if (s.ms < requestMs) continue;
        const bool pastBottom = bottomMs >= 0;
        const double sinceRequest = static_cast<double>(s.ms - requestMs);
        const double sinceFirstMove = static_cast<double>(s.ms - moved->ms);
        if (s.x != WindowX(screen.width)) ++sideways;
        deepest = std::max(deepest, s.y);
        if (!pastBottom && s.y >= limits.bottom) bottomMs = s.ms - requestMs;
        lastSeenMs = s.ms - requestMs;
        if (bottomMs < 0) ++onTheWay;
        const int fallen = s.y - ShowY(screen.height, sinceFirstMove);
        if (!pastBottom && fallen >= kClearlyFalling)
            startMs = std::min(startMs, sinceRequest - FallMsAtOffset(fallen));
        const bool fits = pastBottom && limits.edgeStallMs > 0
                              ? s.y >= limits.bottom && s.x == WindowX(screen.width)
                              : OnTheFallLaw(s, sinceFirstMove, sinceRequest, screen, limits.timing);
        if (!fits && off++ == 0)
            firstOff = Format("%s where the law has %d", Describe(s, requestMs).c_str(),
                              FallingY(screen.height, sinceFirstMove, sinceRequest));
    }
    const bool started = startMs <= 1e8;
    const double start = started ? std::min(startMs, limits.timing.behindMs) : 0;
    const double elapsedAtRequest = static_cast<double>(requestMs - moved->ms);
    const double lawReachMs = FallReachesMs(screen.height, limits.bottom, elapsedAtRequest);
    const long long earliestMs = static_cast<long long>(lawReachMs) - limits.earlyMs;
    const long long latestMs =
        static_cast<long long>(start + FallReachesMs(screen.height, limits.bottom, elapsedAtRequest + start)) +
        limits.lateMs;
    report.Verdict(bottomMs >= earliestMs && bottomMs <= latestMs && onTheWay >= kMinOnTheWay && off == 0,
                   name,
                   Format("falling straight down where the show's law puts it (within %.0f ms ahead and %.0f ms "
                          "behind, from the request)%s, seen at least %ld times on the way, and at y >= %d "
                          "%lld..%lld ms after the request (the law: %.0f ms, from the request or from the fall's "
                          "start as seen)",
                          limits.timing.aheadMs, limits.timing.behindMs,
                          limits.edgeStallMs ? ", then standing at the edge" : "", kMinOnTheWay, limits.bottom,
                          earliestMs, latestMs, lawReachMs),
                   deepest == INT_MIN
                       ? std::string("no reading after the request")
                       : Format("%ld readings on the way, %ld off the law%s%s; %s; %s (deepest %d)%s", onTheWay, off,
                                off ? ", first " : "", firstOff.c_str(),
                                started ? Format("the fall starting %.0f ms after the request", startMs).c_str()
                                        : "no reading clearly falling",
                                bottomMs < 0 ? Format("y >= %d never", limits.bottom).c_str()
                                             : Format("y >= %d after %lld ms", limits.bottom, bottomMs).c_str(),
                                deepest, sideways ? Format(", %ld readings off its x", sideways).c_str() : ""));

    const double destroyMs = FallDestroyMs(screen.height);
    const long long earliestGoneMs = static_cast<long long>(destroyMs) - limits.earlyMs;
    const long long latestGoneMs =
        static_cast<long long>(start + destroyMs) + limits.lateMs + limits.edgeStallMs;
    const long long goneMs = trace.gone ? trace.goneMs - requestMs : -1;
    report.Verdict(trace.gone && goneMs >= earliestGoneMs && lastSeenMs <= latestGoneMs, name + "-destroyed",
                   Format("the window gone no sooner than %lld ms and seen no later than %lld ms after the request "
                          "(the show's law: destroyed %.0f ms from the fall's start%s)",
                          earliestGoneMs, latestGoneMs, FallDestroyMs(screen.height),
                          limits.edgeStallMs ? Format(", then up to %lld ms at the edge", limits.edgeStallMs).c_str()
                                             : ""),
                   trace.gone ? Format("destroyed after %lld ms, last seen at %lld ms", goneMs, lastSeenMs)
                              : std::string("not destroyed while watched"));
}

void CheckClosedWithoutFall(const std::string& name, const WindowTrace& trace, Screen screen, long long requestMs,
                            const CloseLimits& limits, CheckReport& report) {
    long after = 0, outside = 0;
    std::string firstOutside;
    for (const WindowSample& s : trace.samples) {
        if (s.ms < requestMs) continue;
        ++after;
        if (!InRestBand(s, screen) && outside++ == 0) firstOutside = Describe(s, requestMs);
    }
    const long long goneMs = trace.gone ? trace.goneMs - requestMs : -1;
    report.Verdict(trace.gone && goneMs <= limits.maxGoneMs && outside == 0, name,
                   Format("destroyed within %lld ms of the request, resting until then", limits.maxGoneMs),
                   Format("%s; %ld readings after the request, %ld away from rest%s%s",
                          trace.gone ? Format("destroyed after %lld ms", goneMs).c_str() : "not destroyed while watched",
                          after, outside, outside ? ", first " : "", firstOutside.c_str()));
}
