// The helix pass: the sample history as a six-turn coil, turned about three axes, flown in
// from the distance and stamped into the fields.
//
// The points go in batches: their samples read in order, one sine and cosine each from the C
// library, the turning and projection of the whole batch in one plain loop that the compiler
// runs several points to a vector (helix_batch.h), then the stamps one by one in order (a later
// stamp on the same entry must come later). Each value is computed exactly as for one point alone.
#include <atomic>
#include <cmath>
#include <cstdint>

#include "state/shared_state.h"
#include "visual/helix_batch.h"
#include "visual/pass_variants.h"
#include "visual/sine_cosine_wasm.h"
#include "visual/surfaces.h"
#include "visual/vector_targets.h"

namespace {

// Turning rates in radians per ms. Rates a and b are stored doubles (0.4506 x 0.001f and
// 0.3745 x 0.0018f); rate c and the angles below are single-precision values widened.
constexpr double kRateA = 0.0004506000214023516;
constexpr double kRateB = 0.0006740999884204939;
constexpr double kRateC = static_cast<double>(0.0018f);
constexpr double kQuarterTurn = static_cast<double>(1.5707963f);
constexpr double kHalfTurn = static_cast<double>(3.1415925f);

constexpr double kTurns = 6.0;
constexpr double kPhaseFactor = 20.0;  // the coil's phase runs this much faster than angle A
constexpr double kPointFraction = 1.0 / kHelixPointCount;

constexpr double kApproachSpeed = 13.0;      // depth per ms while flying in
constexpr double kApproachStart = -10000.0;  // depth at T = 0

void ReadSamples(int first, HelixBatch& batch) {
    for (int i = 0; i < kHelixBatch; ++i) {
        const int k = first + i;
        // The counter is read afresh for every point: the pump thread may move it meanwhile.
        const uint32_t counter = SampleHistory.writeCounter.load(std::memory_order_relaxed);
        const uint32_t index = (counter + static_cast<uint32_t>(k / 2)) % kHistoryLength;
        batch.sample[i] = SampleHistory.samples[index].load(std::memory_order_relaxed);
    }
}

void AnglesOf(int first, const HelixTurning& turning, HelixBatch& batch) {
    double theta[kHelixBatch];
    for (int i = 0; i < kHelixBatch; ++i) {
        const int k = first + i;
        theta[i] = kTurns * (2.0 * k * kHalfTurn * kPointFraction) + turning.phase;
    }
#if defined(__wasm_simd128__)
    // The C library's bits, two angles at a time (the web build's library is not vectorised).
    SinesAndCosines(theta, batch.sine, batch.cosine, kHelixBatch);
#else
    for (int i = 0; i < kHelixBatch; ++i) {
        batch.cosine[i] = std::cos(theta[i]);
        batch.sine[i] = std::sin(theta[i]);
    }
#endif
}

// The stamps of StampAt, point by point in order. The glow's choice between far and near is
// made by mask, as the points cross the screen plane too often for a branch to guess.
void StampInOrder(const HelixBatch& batch) {
    for (int i = 0; i < kHelixBatch; ++i) {
        const int32_t row = batch.row[i];
        if (row == kNoStamp) continue;
        const int32_t column = batch.column[i];
        DepthField[row][column] = batch.depthFits[i] != 0 ? static_cast<int16_t>(static_cast<uint16_t>(batch.depthStamp[i]))
                                                          : DepthStampOf(batch.depth[i]);
        const uint32_t glow = GlowField[row][column];
        const uint32_t far = (glow + kFarGlowBase) / 2;
        const uint32_t near = glow + kNearGlowStep;
        const uint32_t behind = static_cast<uint32_t>(batch.behind[i]);
        GlowField[row][column] = static_cast<uint16_t>((far & behind) | (near & ~behind));
    }
}

using ProjectBatch = void (*)(int first, const HelixTurning& turning, HelixBatch& batch);

void RunHelix(ProjectBatch project) {
    const double time = ElapsedTime;  // ms
    const double angleA = kRateA * time + kQuarterTurn;
    const double angleB = kRateB * time + kQuarterTurn;
    const double angleC = kRateC * time + kQuarterTurn;
    HelixTurning turning;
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

    HelixBatch batch;
    for (int first = 0; first < kHelixPointCount; first += kHelixBatch) {
        ReadSamples(first, batch);
        AnglesOf(first, turning, batch);
        project(first, turning, batch);
        StampInOrder(batch);
    }
}

// The plain loop built for the target of the build.
void ProjectHelixBatchPortable(int first, const HelixTurning& turning, HelixBatch& batch) {
    helix_batch::Project(first, turning, batch);
}

}  // namespace

void HelixPassPortable() { RunHelix(ProjectHelixBatchPortable); }
#if QZ_VISUAL_AVX2
void HelixPassAvx2() { RunHelix(ProjectHelixBatchAvx2); }
#endif
