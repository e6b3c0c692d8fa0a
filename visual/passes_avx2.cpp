// The passes built for AVX2: its lane set of sixteen 16-bit lanes, the field decay and the
// composite over it, and the helix's plain loop built for it, four points to a vector (see
// pass_variants.h). Everything below the standard headers is built for AVX2 and runs only where
// the processor has it; the standard headers come first so that none of theirs is.
#include "visual/vector_targets.h"

#if QZ_VISUAL_AVX2
#include <immintrin.h>

#include <cmath>
#include <cstdint>

#include "visual/composite_rules.h"
#include "visual/decay_rules.h"
#include "visual/helix_batch.h"
#include "visual/pass_variants.h"
#include "visual/surfaces.h"

#pragma GCC push_options
#pragma GCC target("avx2")

#include "visual/composite_lanes.h"
#include "visual/decay_lanes.h"

namespace {

struct Avx2Lanes {
    using V = __m256i;
    static constexpr int kWidth = 16;
    static constexpr bool kPairsByBlend = true;
    static V Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
    static void Store(void* p, V v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
    static V LoadHalves(const uint16_t* low, const uint16_t* high) {
        return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
    }
    static void StoreHalves(V v, uint16_t* low, uint16_t* high) {
        if (low != nullptr) _mm_storeu_si128(reinterpret_cast<__m128i*>(low), _mm256_castsi256_si128(v));
        if (high != nullptr) _mm_storeu_si128(reinterpret_cast<__m128i*>(high), _mm256_extracti128_si256(v, 1));
    }
    // kWidth bytes, each widened to its 16-bit lane.
    static V LoadWidened(const uint8_t* p) {
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    // Four vectors of 32-bit lanes, made by the unpacks from one step's pixels: as the pack and
    // the unpacks work within halves, a and b hold pixels 0-3 and 8-11, 4-7 and 12-15, c and d the
    // same of 16-31. Stored in order.
    static void StoreInterleaved(uint32_t* p, V a, V b, V c, V d) {
        Store(p, _mm256_permute2x128_si256(a, b, 0x20));
        Store(p + 8, _mm256_permute2x128_si256(a, b, 0x31));
        Store(p + 16, _mm256_permute2x128_si256(c, d, 0x20));
        Store(p + 24, _mm256_permute2x128_si256(c, d, 0x31));
    }
    static V Set(int16_t x) { return _mm256_set1_epi16(x); }
    static V SetBytes(int8_t x) { return _mm256_set1_epi8(x); }
    static bool AllZero(V v) { return _mm256_testz_si256(v, v) != 0; }
    static V Set32(int32_t x) { return _mm256_set1_epi32(x); }
    static V Add(V a, V b) { return _mm256_add_epi16(a, b); }
    static V Sub(V a, V b) { return _mm256_sub_epi16(a, b); }
    static V SubSaturated(V a, V b) { return _mm256_subs_epu16(a, b); }  // unsigned, floored at 0
    static V AddSaturatedBytes(V a, V b) { return _mm256_adds_epu8(a, b); }  // unsigned bytes, capped at 255
    static V Add32(V a, V b) { return _mm256_add_epi32(a, b); }
    static V And(V a, V b) { return _mm256_and_si256(a, b); }
    static V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }  // ~a & b
    static V Or(V a, V b) { return _mm256_or_si256(a, b); }
    static V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
    static V ShiftRight(V a, int n) { return _mm256_srli_epi16(a, n); }
    static V ShiftLeft(V a, int n) { return _mm256_slli_epi16(a, n); }
    static V ShiftRightSigned(V a, int n) { return _mm256_srai_epi16(a, n); }
    static V ShiftRight32(V a, int n) { return _mm256_srli_epi32(a, n); }
    static V MulHighUnsigned(V a, V b) { return _mm256_mulhi_epu16(a, b); }
    static V MulLow(V a, V b) { return _mm256_mullo_epi16(a, b); }
    static V Select(V mask, V a, V b) { return _mm256_blendv_epi8(b, a, mask); }
    // Lanes 0 .. n - 1 of each 128-bit half set.
    static V SetLowLanesOfEachHalf(int n) {
        return _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<int16_t>(n)),
                                  _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7));
    }
    static V MultiplyAddPairs(V a, V b) { return _mm256_madd_epi16(a, b); }
    static V Average(V a, V b) { return _mm256_avg_epu16(a, b); }
    static V CompareGreater(V a, V b) { return _mm256_cmpgt_epi16(a, b); }
    // Within each 128-bit half, as the transposes and the composite's interleaves want.
    static V PackSaturated(V a, V b) { return _mm256_packus_epi16(a, b); }  // clamped to 0..255
    static V UnpackLow8(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
    static V UnpackHigh8(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
    static V UnpackLow16(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
    static V UnpackHigh16(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
    static V UnpackLow32(V a, V b) { return _mm256_unpacklo_epi32(a, b); }
    static V UnpackHigh32(V a, V b) { return _mm256_unpackhi_epi32(a, b); }
    static V BlendOdd32(V a, V b) { return _mm256_blend_epi32(a, b, 0xAA); }  // odd 32-bit lanes from b
    static V ShiftLeft64(V a, int n) { return _mm256_slli_epi64(a, n); }
    static V ShiftRight64(V a, int n) { return _mm256_srli_epi64(a, n); }
    static V UnpackLow64(V a, V b) { return _mm256_unpacklo_epi64(a, b); }
    static V UnpackHigh64(V a, V b) { return _mm256_unpackhi_epi64(a, b); }
};

}  // namespace

void FieldDecayAvx2() {
    decay_lanes::SweepGlow<Avx2Lanes>();
    decay_lanes::SweepDepth<Avx2Lanes>();
}

void CompositeAvx2() { composite_lanes::CompositeFrame<Avx2Lanes>(); }

void ProjectHelixBatchAvx2(int first, const HelixTurning& turning, HelixBatch& batch) {
    helix_batch::Project(first, turning, batch);
}

#pragma GCC pop_options
#endif
