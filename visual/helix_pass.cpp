// The helix pass: the sample history as a six-turn coil, turned about three axes, flown in
// from the distance and stamped into the fields.
//
// The points go in batches: their samples read in order, one sine and cosine each from the C
// library, the turning and projection of the whole batch in one plain loop that the compiler
// runs several points to a vector, then the stamps one by one in order (a later stamp on the
// same entry must come later). Each value is computed exactly as for one point alone.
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

constexpr int kBatch = 256;  // points per batch: their working arrays stay in the first-level cache
static_assert(kPointCount % kBatch == 0);

// The frame's angles and offsets, the same for every point.
struct Turning {
    double sinA, cosA, sinB, cosB, sinC, cosC;
    double depthOffset;
    double phase;
};

// One batch's points on their way to the fields.
struct Batch {
    int32_t sample[kBatch];
    double cosine[kBatch];  // of the point's angle around the coil
    double sine[kBatch];
    int32_t column[kBatch];  // where the point is stamped
    int32_t row[kBatch];     // kNoStamp when it is not
    double depth[kBatch];    // after the frame's offset
};


void ReadSamples(int first, Batch& batch) {
    for (int i = 0; i < kBatch; ++i) {
        const int k = first + i;
        // The counter is read afresh for every point: the pump thread may move it meanwhile.
        const uint32_t counter = SampleHistory.writeCounter.load(std::memory_order_relaxed);
        const uint32_t index = (counter + static_cast<uint32_t>(k / 2)) % kHistoryLength;
        batch.sample[i] = SampleHistory.samples[index].load(std::memory_order_relaxed);
    }
}

void AnglesOf(int first, const Turning& turning, Batch& batch) {
    double theta[kBatch];
    for (int i = 0; i < kBatch; ++i) {
        const int k = first + i;
        theta[i] = kTurns * (2.0 * k * kHalfTurn * kPointFraction) + turning.phase;
    }
    for (int i = 0; i < kBatch; ++i) {
        batch.cosine[i] = std::cos(theta[i]);
        batch.sine[i] = std::sin(theta[i]);
    }
}

// Turns and projects the batch starting at point `first`. Each value is computed exactly as for
// one point alone, in the same order.
void ProjectBatch(int first, const Turning& turning, Batch& batch) {
    for (int i = 0; i < kBatch; ++i) {
        const int k = first + i;
        const double lift = (batch.sample[i] + kSampleOffset) * kRadiusScale;
        const double radius = lift + kBaseRadius;
        const double x1 = radius * batch.cosine[i];
        const double y1 = radius * batch.sine[i];
        const double z1 = lift + (k - kMidPoint) * kDepthStep;

        const double x2 = x1 * turning.cosC + y1 * turning.sinC;
        const double y2 = y1 * turning.cosC - x1 * turning.sinC;

        const double x3 = z1 * turning.sinB + x2 * turning.cosB;
        const double z3 = z1 * turning.cosB - x2 * turning.sinB;

        const double y4 = y2 * turning.cosA + z3 * turning.sinA;
        const double z4 = z3 * turning.cosA - y2 * turning.sinA;

        const double z = z4 + turning.depthOffset;
        const FieldSpot spot = ProjectOnto(x3, y4, z);
        batch.column[i] = spot.column;
        batch.row[i] = spot.row;
        batch.depth[i] = z;
    }
}


// Points that land outside stamp into these instead, so that the loop takes no branch that
// depends on where the points fall.
uint16_t gUnseenGlow;
int16_t gUnseenDepth;

void StampInOrder(const Batch& batch) {
    for (int i = 0; i < kBatch; ++i) {
        const bool stamped = batch.row[i] != kNoStamp;
        const FieldSpot spot{batch.column[i], stamped ? batch.row[i] : 0};
        StampAt(stamped ? &GlowField[spot.row][spot.column] : &gUnseenGlow,
                stamped ? &DepthField[spot.row][spot.column] : &gUnseenDepth, batch.depth[i]);
    }
}

}  // namespace

void HelixPass() {
    const double time = ElapsedTime;  // ms
    const double angleA = kRateA * time + kQuarterTurn;
    const double angleB = kRateB * time + kQuarterTurn;
    const double angleC = kRateC * time + kQuarterTurn;
    Turning turning;
    turning.sinA = std::sin(angleA);
    turning.cosA = std::cos(angleA);
    turning.sinB = std::sin(angleB);
    turning.cosB = std::cos(angleB);
    turning.sinC = std::sin(angleC);
    turning.cosC = std::cos(angleC);

    double depthOffset = kApproachSpeed * time + kApproachStart;
    if (depthOffset > 0.0) depthOffset = 0.0;
    turning.depthOffset = depthOffset + ExitDepthOffset;
    turning.phase = kPhaseFactor * angleA;

    Batch batch;
    for (int first = 0; first < kPointCount; first += kBatch) {
        ReadSamples(first, batch);
        AnglesOf(first, turning, batch);
        ProjectBatch(first, turning, batch);
        StampInOrder(batch);
    }
}
