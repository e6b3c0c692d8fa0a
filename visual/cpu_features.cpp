// The processor's features, through the compiler's own run-time check (which also asks whether the
// operating system saves the wide registers).
#include "visual/cpu_features.h"

#include "visual/vector_targets.h"

bool CpuRunsAvx2() {
#if QZ_VISUAL_AVX2
    // The explicit start of the check lets this run from static constructors too.
    static const bool runs = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);
    return runs;
#else
    return false;
#endif
}
