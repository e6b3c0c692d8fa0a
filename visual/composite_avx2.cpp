// The composite thirty-two pixels at a time with AVX2: the SSE2 version's masks, twice as wide.
#include "visual/vector_targets.h"

#if QZ_VISUAL_AVX2
#include <immintrin.h>

#include <cstdint>

#include "state/shared_state.h"
#include "visual/composite_rules.h"
#include "visual/surfaces.h"

namespace {

constexpr int kPixelsPerStep = 32;
static_assert(kFrameWidth % kPixelsPerStep == 0);

QZ_TARGET_AVX2 inline __m256i LevelOfSixteen(__m256i glow, __m256i depth, __m256i picture) {
    const __m256i clamped = _mm256_sub_epi16(glow, _mm256_subs_epu16(glow, _mm256_set1_epi16(kCompositeGlowCeiling)));
    const __m256i far = _mm256_srai_epi16(depth, 15);
    const __m256i dark = _mm256_cmpgt_epi16(_mm256_set1_epi16(kDarkPicture + 1), picture);
    const __m256i covering = _mm256_cmpgt_epi16(clamped, _mm256_set1_epi16(kCoveringGlow));
    const __m256i dimmed =
        _mm256_sub_epi16(clamped, _mm256_and_si256(_mm256_and_si256(far, dark), _mm256_set1_epi16(kFarDimming)));
    const __m256i shownGlow = _mm256_andnot_si256(_mm256_andnot_si256(dark, far), dimmed);
    const __m256i shownPicture = _mm256_andnot_si256(_mm256_andnot_si256(far, covering), picture);
    return _mm256_add_epi16(_mm256_add_epi16(shownGlow, shownPicture), _mm256_set1_epi16(kBaseLevel));
}

}  // namespace

QZ_TARGET_AVX2 void CompositeAvx2() {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lift = _mm256_set1_epi8(kCyanLift);
    for (int y = 0; y < kFrameHeight; ++y) {
        const uint16_t* glowRow = GlowField[y];
        const int16_t* depthRow = DepthField[y];
        const uint8_t* pictureRow = BackgroundImage[y];
        uint32_t* pixelRow = FrameBuffer[y];
        for (int x = 0; x < kFrameWidth; x += kPixelsPerStep) {
            const __m256i first = LevelOfSixteen(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(glowRow + x)),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(depthRow + x)),
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pictureRow + x))));
            const __m256i second = LevelOfSixteen(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(glowRow + x + 16)),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(depthRow + x + 16)),
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pictureRow + x + 16))));
            // The pack and the unpacks below work within each 128-bit half: the halves hold pixels
            // 0-7 and 16-23 (low), 8-15 and 24-31 (high); the final permutes put them in order.
            const __m256i red = _mm256_packus_epi16(first, second);
            const __m256i cyan = _mm256_adds_epu8(red, lift);
            const __m256i cyanPairsLow = _mm256_unpacklo_epi8(cyan, cyan);
            const __m256i cyanPairsHigh = _mm256_unpackhi_epi8(cyan, cyan);
            const __m256i redLow = _mm256_unpacklo_epi8(red, zero);
            const __m256i redHigh = _mm256_unpackhi_epi8(red, zero);
            const __m256i pixels0to3And8to11 = _mm256_unpacklo_epi16(cyanPairsLow, redLow);
            const __m256i pixels4to7And12to15 = _mm256_unpackhi_epi16(cyanPairsLow, redLow);
            const __m256i pixels16to19And24to27 = _mm256_unpacklo_epi16(cyanPairsHigh, redHigh);
            const __m256i pixels20to23And28to31 = _mm256_unpackhi_epi16(cyanPairsHigh, redHigh);
            __m256i* out = reinterpret_cast<__m256i*>(pixelRow + x);
            _mm256_storeu_si256(out, _mm256_permute2x128_si256(pixels0to3And8to11, pixels4to7And12to15, 0x20));
            _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(pixels0to3And8to11, pixels4to7And12to15, 0x31));
            _mm256_storeu_si256(out + 2, _mm256_permute2x128_si256(pixels16to19And24to27, pixels20to23And28to31, 0x20));
            _mm256_storeu_si256(out + 3, _mm256_permute2x128_si256(pixels16to19And24to27, pixels20to23And28to31, 0x31));
        }
    }
}
#endif
