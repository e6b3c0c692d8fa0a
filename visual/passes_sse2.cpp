// The passes built for SSE2: its lane set of eight 16-bit lanes, and the field decay and the
// composite over it (see pass_variants.h). The helix's plain loop needs nothing here: built for
// a target that has SSE2, its portable version already runs two points to a vector.
#include "visual/vector_targets.h"

#if QZ_VISUAL_SSE2
#include <emmintrin.h>

#include <cstdint>

#include "visual/composite_lanes.h"
#include "visual/decay_lanes.h"
#include "visual/pass_variants.h"

namespace {

struct Sse2Lanes {
    using V = __m128i;
    static constexpr int kWidth = 8;
    static constexpr bool kPairsByBlend = false;  // no 32-bit blend before SSE4.1
    static V Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    static void Store(void* p, V v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
    static V LoadHalves(const uint16_t* low, const uint16_t*) { return Load(low); }
    static void StoreHalves(V v, uint16_t* low, uint16_t*) {
        if (low != nullptr) Store(low, v);
    }
    // kWidth bytes, each widened to its 16-bit lane.
    static V LoadWidened(const uint8_t* p) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
    }
    // Four vectors of 32-bit lanes, made by the unpacks from one step's pixels, stored in order.
    static void StoreInterleaved(uint32_t* p, V a, V b, V c, V d) {
        Store(p, a);
        Store(p + 4, b);
        Store(p + 8, c);
        Store(p + 12, d);
    }
    static V Set(int16_t x) { return _mm_set1_epi16(x); }
    static V SetBytes(int8_t x) { return _mm_set1_epi8(x); }
    static bool AllZero(V v) { return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0xFFFF; }
    static V Set32(int32_t x) { return _mm_set1_epi32(x); }
    static V Add(V a, V b) { return _mm_add_epi16(a, b); }
    static V Sub(V a, V b) { return _mm_sub_epi16(a, b); }
    static V SubSaturated(V a, V b) { return _mm_subs_epu16(a, b); }  // unsigned, floored at 0
    static V AddSaturatedBytes(V a, V b) { return _mm_adds_epu8(a, b); }  // unsigned bytes, capped at 255
    static V Add32(V a, V b) { return _mm_add_epi32(a, b); }
    static V And(V a, V b) { return _mm_and_si128(a, b); }
    static V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }  // ~a & b
    static V Or(V a, V b) { return _mm_or_si128(a, b); }
    static V Xor(V a, V b) { return _mm_xor_si128(a, b); }
    static V ShiftRight(V a, int n) { return _mm_srli_epi16(a, n); }
    static V ShiftLeft(V a, int n) { return _mm_slli_epi16(a, n); }
    static V ShiftRightSigned(V a, int n) { return _mm_srai_epi16(a, n); }
    static V ShiftRight32(V a, int n) { return _mm_srli_epi32(a, n); }
    static V MulHighUnsigned(V a, V b) { return _mm_mulhi_epu16(a, b); }
    static V MulLow(V a, V b) { return _mm_mullo_epi16(a, b); }
    static V Select(V mask, V a, V b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }
    // Lanes 0 .. n - 1 set.
    static V SetLowLanesOfEachHalf(int n) { return _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<int16_t>(n)), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7)); }
    static V MultiplyAddPairs(V a, V b) { return _mm_madd_epi16(a, b); }
    static V Average(V a, V b) { return _mm_avg_epu16(a, b); }
    static V CompareGreater(V a, V b) { return _mm_cmpgt_epi16(a, b); }
    // Signed 16-bit lanes to unsigned bytes clamped to 0..255: a's lanes, then b's.
    static V PackSaturated(V a, V b) { return _mm_packus_epi16(a, b); }
    static V UnpackLow8(V a, V b) { return _mm_unpacklo_epi8(a, b); }
    static V UnpackHigh8(V a, V b) { return _mm_unpackhi_epi8(a, b); }
    static V UnpackLow16(V a, V b) { return _mm_unpacklo_epi16(a, b); }
    static V UnpackHigh16(V a, V b) { return _mm_unpackhi_epi16(a, b); }
    static V UnpackLow32(V a, V b) { return _mm_unpacklo_epi32(a, b); }
    static V UnpackHigh32(V a, V b) { return _mm_unpackhi_epi32(a, b); }
    static V UnpackLow64(V a, V b) { return _mm_unpacklo_epi64(a, b); }
    static V UnpackHigh64(V a, V b) { return _mm_unpackhi_epi64(a, b); }
};

}  // namespace

void FieldDecaySse2() {
    decay_lanes::SweepGlow<Sse2Lanes>();
    decay_lanes::SweepDepth<Sse2Lanes>();
}

void CompositeSse2() { composite_lanes::CompositeFrame<Sse2Lanes>(); }
#endif
