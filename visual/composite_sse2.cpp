// The composite sixteen pixels at a time with SSE2, equal to the portable loop in every pixel.
// The layering's choices become masks; the clamp to 0..255 is the saturating pack.
#include "visual/vector_targets.h"

#if QZ_VISUAL_SSE2
#include <emmintrin.h>

#include <cstdint>

#include "state/shared_state.h"
#include "visual/composite_rules.h"
#include "visual/surfaces.h"

namespace {

constexpr int kPixelsPerStep = 16;
static_assert(kFrameWidth % kPixelsPerStep == 0);

// v = g' + p' + 34 for eight pixels, before the clamp, as signed 16-bit lanes.
inline __m128i LevelOfEight(__m128i glow, __m128i depth, __m128i picture) {
    const __m128i ceiling = _mm_set1_epi16(kCompositeGlowCeiling);
    const __m128i clamped = _mm_sub_epi16(glow, _mm_subs_epu16(glow, ceiling));  // min(glow, ceiling)
    const __m128i far = _mm_srai_epi16(depth, 15);
    const __m128i dark = _mm_cmplt_epi16(picture, _mm_set1_epi16(kDarkPicture + 1));
    const __m128i covering = _mm_cmpgt_epi16(clamped, _mm_set1_epi16(kCoveringGlow));
    // Far and dark: dimmed; far and bright: no glow at all; near: as it is.
    const __m128i dimmed = _mm_sub_epi16(clamped, _mm_and_si128(_mm_and_si128(far, dark), _mm_set1_epi16(kFarDimming)));
    const __m128i shownGlow = _mm_andnot_si128(_mm_andnot_si128(dark, far), dimmed);
    // Near and covering: the picture drops out.
    const __m128i shownPicture = _mm_andnot_si128(_mm_andnot_si128(far, covering), picture);
    return _mm_add_epi16(_mm_add_epi16(shownGlow, shownPicture), _mm_set1_epi16(kBaseLevel));
}

}  // namespace

void CompositeSse2() {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lift = _mm_set1_epi8(kCyanLift);
    for (int y = 0; y < kFrameHeight; ++y) {
        const uint16_t* glowRow = GlowField[y];
        const int16_t* depthRow = DepthField[y];
        const uint8_t* pictureRow = BackgroundImage[y];
        uint32_t* pixelRow = FrameBuffer[y];
        for (int x = 0; x < kFrameWidth; x += kPixelsPerStep) {
            const __m128i pictures = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pictureRow + x));
            const __m128i low = LevelOfEight(_mm_loadu_si128(reinterpret_cast<const __m128i*>(glowRow + x)),
                                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(depthRow + x)),
                                             _mm_unpacklo_epi8(pictures, zero));
            const __m128i high = LevelOfEight(_mm_loadu_si128(reinterpret_cast<const __m128i*>(glowRow + x + 8)),
                                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(depthRow + x + 8)),
                                              _mm_unpackhi_epi8(pictures, zero));
            const __m128i red = _mm_packus_epi16(low, high);  // clamped to 0..255
            const __m128i cyan = _mm_adds_epu8(red, lift);    // at most 255
            // In memory each pixel is blue, green, red, 0.
            const __m128i cyanPairsLow = _mm_unpacklo_epi8(cyan, cyan);
            const __m128i cyanPairsHigh = _mm_unpackhi_epi8(cyan, cyan);
            const __m128i redLow = _mm_unpacklo_epi8(red, zero);
            const __m128i redHigh = _mm_unpackhi_epi8(red, zero);
            __m128i* out = reinterpret_cast<__m128i*>(pixelRow + x);
            _mm_storeu_si128(out, _mm_unpacklo_epi16(cyanPairsLow, redLow));
            _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(cyanPairsLow, redLow));
            _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(cyanPairsHigh, redHigh));
            _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(cyanPairsHigh, redHigh));
        }
    }
}
#endif
