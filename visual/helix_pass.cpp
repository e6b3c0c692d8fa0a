// The helix pass: the sample history as a six-turn coil, turned about three axes, flown in
// from the distance and stamped into the fields.
#include <atomic>
#include <cmath>
#include <cstdint>

#include "visual/helix_stamp.h"
#include "visual/surfaces.h"

namespace {

// Turning rates in radians per ms. Rates a and b are stored doubles (0.4506 x 0.001f and
// 0.3745 x 0.0018f); rate c and the angles below are single-precision values widened.
constexpr double kRateA = 0.0004506000214023516;
constexpr double kRateB = 0.0006740999884204939;
constexpr double kRateC = static_cast<double>(0.0018f);
constexpr double kQuarterTurn = static_cast<double>(1.5707963f);
constexpr double kHalfTurn = static_cast<double>(3.1415925f);

constexpr double kRadiusScale = static_cast<double>(0.002f);  // radius per sample step
constexpr double kSampleOffset = 32768.0;                     // makes every sample non-negative
constexpr double kBaseRadius = 70.0;
constexpr double kDepthStep = 0.375 * 0.1;  // depth per point along the coil
constexpr double kTurns = 6.0;
constexpr double kPhaseFactor = 20.0;  // the coil's phase runs this much faster than angle A

constexpr double kApproachSpeed = 13.0;      // depth per ms while flying in
constexpr double kApproachStart = -10000.0;  // depth at T = 0

constexpr int kPointCount = 2 * kHistoryLength;  // each sample serves two consecutive points
constexpr int kMidPoint = kPointCount / 2;       // the point at depth 0 of the coil
constexpr double kPointFraction = 1.0 / kPointCount;

}  // namespace

void HelixPass() {
    const double time = ElapsedTime;  // ms
    const double angleA = kRateA * time + kQuarterTurn;
    const double angleB = kRateB * time + kQuarterTurn;
    const double angleC = kRateC * time + kQuarterTurn;
    const double sinA = std::sin(angleA);
    const double cosA = std::cos(angleA);
    const double sinB = std::sin(angleB);
    const double cosB = std::cos(angleB);
    const double sinC = std::sin(angleC);
    const double cosC = std::cos(angleC);

    double depthOffset = kApproachSpeed * time + kApproachStart;
    if (depthOffset > 0.0) depthOffset = 0.0;
    depthOffset = depthOffset + ExitDepthOffset;

    const double phase = kPhaseFactor * angleA;

    for (int k = 0; k < kPointCount; ++k) {
        // The counter is read afresh for every point: the pump thread may move it meanwhile.
        const uint32_t counter = SampleHistory.writeCounter.load(std::memory_order_relaxed);
        const uint32_t index = (counter + static_cast<uint32_t>(k / 2)) % kHistoryLength;
        const int sample = SampleHistory.samples[index].load(std::memory_order_relaxed);

        const double lift = (sample + kSampleOffset) * kRadiusScale;
        const double radius = lift + kBaseRadius;

        const double theta = kTurns * (2.0 * k * kHalfTurn * kPointFraction) + phase;
        const double x1 = radius * std::cos(theta);
        const double y1 = radius * std::sin(theta);
        const double z1 = lift + (k - kMidPoint) * kDepthStep;

        const double x2 = x1 * cosC + y1 * sinC;
        const double y2 = y1 * cosC - x1 * sinC;

        const double x3 = z1 * sinB + x2 * cosB;
        const double z3 = z1 * cosB - x2 * sinB;

        const double y4 = y2 * cosA + z3 * sinA;
        const double z4 = z3 * cosA - y2 * sinA;

        StampPoint(x3, y4, z4 + depthOffset);
    }
}
