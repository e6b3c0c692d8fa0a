// A batch of helix points between their sines and cosines and their stamps: the turning and
// projection written once, as one plain loop, and built for each vector width the build has.
#pragma once

#include <cstdint>

#include "state/shared_state.h"
#include "visual/helix_stamp.h"
#include "visual/surfaces.h"

constexpr int kHelixPointCount = 2 * kHistoryLength;  // each sample serves two consecutive points
constexpr int kHelixBatch = 256;  // points per batch: their working arrays stay in the first-level cache
static_assert(kHelixPointCount % kHelixBatch == 0);

// The frame's angles and offsets, the same for every point.
struct HelixTurning {
    double sinA, cosA, sinB, cosB, sinC, cosC;
    double depthOffset;
    double phase;
};

// One batch's points on their way to the fields.
struct HelixBatch {
    int32_t sample[kHelixBatch];
    double cosine[kHelixBatch];  // of the point's angle around the coil
    double sine[kHelixBatch];
    int32_t column[kHelixBatch];  // where the point is stamped
    int32_t row[kHelixBatch];     // kNoStamp when it is not
    double depth[kHelixBatch];    // after the frame's offset
    int32_t depthStamp[kHelixBatch];  // the depth truncated, where it fits in 32 bits
    int32_t depthFits[kHelixBatch];   // -1 where it does; else the stamp takes the slow way
    int32_t behind[kHelixBatch];      // -1 for a point behind the screen plane (z < 0), else 0
};

namespace helix_batch {

constexpr double kRadiusScale = static_cast<double>(0.002f);  // radius per sample step
constexpr double kSampleOffset = 32768.0;                     // makes every sample non-negative
constexpr double kBaseRadius = 70.0;
constexpr double kDepthStep = 0.375 * 0.1;  // depth per point along the coil
constexpr int kMidPoint = kHelixPointCount / 2;  // the point at depth 0 of the coil

// Turns and projects the batch starting at point `first`. Each value is computed exactly as for
// one point alone, in the same order; no branch depends on a point, so the loop runs several
// points to a vector.
__attribute__((always_inline)) inline void Project(int first, const HelixTurning& turning, HelixBatch& batch) {
    for (int i = 0; i < kHelixBatch; ++i) {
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
        // What DepthStampOf takes for z, where z fits; the rest (far beyond 32 bits) are rare.
        const bool fits = (z > -2147483649.0) & (z < 2147483648.0);
        batch.depthStamp[i] = static_cast<int32_t>(fits ? z : 0.0);
        batch.depthFits[i] = fits ? -1 : 0;
        batch.behind[i] = z < 0.0 ? -1 : 0;
    }
}

}  // namespace helix_batch

// The loop built for AVX2 (passes_avx2.cpp): only where the compiler can build AVX2, and run only
// where the processor has it.
void ProjectHelixBatchAvx2(int first, const HelixTurning& turning, HelixBatch& batch);
