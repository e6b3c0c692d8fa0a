// The spiral's geometry with every sample silent: the coil's radius is the same for all points,
// so where its near half lands depends on the frame time alone.
#include "tests/e2e/show_model.h"

#include <cmath>

namespace {

// Rates and angles as the renderer stores them (several are single-precision values).
constexpr double kRateA = 0.0004506000214023516;  // rad/ms
constexpr double kRateB = 0.0006740999884204939;  // rad/ms
constexpr double kRateC = static_cast<double>(0.0018f);
constexpr double kQuarterTurn = static_cast<double>(1.5707963f);
constexpr double kHalfTurn = static_cast<double>(3.1415925f);
constexpr double kRadiusScale = static_cast<double>(0.002f);
constexpr double kBaseRadius = 70.0;
constexpr double kDepthStep = 0.375 * 0.1;
constexpr double kTurns = 6.0;
constexpr double kPhaseFactor = 20.0;
constexpr double kEye = 300.0;
constexpr double kCentreX = 320.0;
constexpr double kCentreY = 200.0;
constexpr double kApproachSpeed = 13.0;   // depth units per ms
constexpr double kApproachStart = -10000.0;
constexpr int kPoints = 32768;
constexpr int kHalfPoints = 16384;

}  // namespace

namespace {

constexpr double kDropStart = -1000.0;
constexpr double kDropRate = 0.4;   // the drop's time scale
constexpr double kOffsetScale = 0.01;
constexpr double kFallRate = 0.4;   // exit units per ms
constexpr double kFallScale = 0.02;
constexpr double kBobRate = 0.0015;  // rad/ms
constexpr int kFallMargin = 100;     // px below the screen before the window goes

double Bob(double elapsedMs) {
    const double b = std::sin(kBobRate * elapsedMs);
    return b > 0 ? -b : b;
}

double RestTop(int screenHeight) { return static_cast<double>(RestY(screenHeight)); }

}  // namespace

int ShowY(int screenHeight, double elapsedMs) {
    const double drop = kDropRate * elapsedMs;
    double d = kOffsetScale * (drop * drop) + kDropStart;
    if (d > 0) d = 0;
    return static_cast<int>(RestTop(screenHeight) + kBobHeight * Bob(elapsedMs) + d);
}

int FallingY(int screenHeight, double elapsedMs, double sinceRequestMs) {
    return static_cast<int>(RestTop(screenHeight) + kBobHeight * Bob(elapsedMs) + FallOffset(sinceRequestMs));
}

double FallOffset(double sinceRequestMs) {
    if (sinceRequestMs <= 0) return 0;
    const double e = kFallRate * sinceRequestMs;
    return kFallScale * (e * e);
}

double FallMsAtOffset(double offset) { return offset <= 0 ? 0 : std::sqrt(offset / kFallScale) / kFallRate; }

double FallReachesMs(int screenHeight, int y, double elapsedAtRequestMs) {
    // The fall passes the screen's bottom by 100 px in 521 ms whatever the bob does.
    constexpr int kLongestMs = 10000;
    for (int ms = 0; ms < kLongestMs; ++ms)
        if (FallingY(screenHeight, elapsedAtRequestMs + ms, ms) >= y) return ms;
    return kLongestMs;
}

double FallDestroyMs(int screenHeight) {
    return std::sqrt((screenHeight + kFallMargin) / kFallScale) / kFallRate;
}

void SilentSpiralPoints(double elapsedMs, int stride, std::vector<ScreenPoint>& near, std::vector<ScreenPoint>& far) {
    near.clear();
    far.clear();
    const double a = kRateA * elapsedMs + kQuarterTurn;
    const double b = kRateB * elapsedMs + kQuarterTurn;
    const double c = kRateC * elapsedMs + kQuarterTurn;
    const double sinA = std::sin(a), cosA = std::cos(a);
    const double sinB = std::sin(b), cosB = std::cos(b);
    const double sinC = std::sin(c), cosC = std::cos(c);
    double depthOffset = kApproachSpeed * elapsedMs + kApproachStart;
    if (depthOffset > 0) depthOffset = 0;
    const double phase = kPhaseFactor * a;

    const double shift = 32768.0 * kRadiusScale;  // a silent sample, lifted to 0..65535
    const double radius = shift + kBaseRadius;
    for (int k = 0; k < kPoints; k += stride) {
        const double angle = kTurns * (2.0 * k * kHalfTurn * (1.0 / 32768.0)) + phase;
        const double x1 = radius * std::cos(angle);
        const double y1 = radius * std::sin(angle);
        const double z1 = shift + (k - kHalfPoints) * kDepthStep;
        const double x2 = x1 * cosC + y1 * sinC;
        const double y2 = y1 * cosC - x1 * sinC;
        const double x3 = z1 * sinB + x2 * cosB;
        const double z3 = z1 * cosB - x2 * sinB;
        const double y4 = y2 * cosA + z3 * sinA;
        const double z4 = z3 * cosA - y2 * sinA;
        const double z = z4 + depthOffset;
        if (z >= kEye) continue;  // at or behind the eye
        const double f = 1.0 - (0.0 - z) / (kEye - z);
        const double px = f * x3 + kCentreX;
        const double py = f * y4 + kCentreY;
        if (px < 0 || py < 0 || px >= kShowWidth || py >= kShowHeight) continue;
        (z < 0 ? far : near).push_back({static_cast<int>(px), static_cast<int>(py)});
    }
}
