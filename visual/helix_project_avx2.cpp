// The helix batch's turning and projection built for AVX2: four points to a vector, the same
// operations in the same order, so the same bits.
#include "visual/vector_targets.h"

#if QZ_VISUAL_AVX2
#include "visual/helix_batch.h"

QZ_TARGET_AVX2 void ProjectHelixBatchAvx2(int first, const HelixTurning& turning, HelixBatch& batch) {
    helix_batch::Project(first, turning, batch);
}
#endif
