// The composite in vector lanes, for a lane set `L` of 16-bit lanes (see pass_variants.h);
// included by the files that define one, and private to each.
//
// Two vectors of pixels at a time: the layering's choices become masks, the clamp to 0..255 is
// the saturating pack, the lift to cyan a saturating byte add, and the pixels are put together
// from the bytes by interleaving them with themselves and with red.
#pragma once

#include <cstdint>

#include "state/shared_state.h"
#include "visual/composite_rules.h"
#include "visual/surfaces.h"

namespace {

namespace composite_lanes {

// g' + p' + 34 for L::kWidth pixels, before the clamp, as signed 16-bit lanes.
template <class L>
inline typename L::V LevelOf(typename L::V glow, typename L::V depth, typename L::V picture) {
    using V = typename L::V;
    const V clamped = L::Sub(glow, L::SubSaturated(glow, L::Set(kCompositeGlowCeiling)));  // min(glow, ceiling)
    const V far = L::ShiftRightSigned(depth, 15);
    const V dark = L::CompareGreater(L::Set(kDarkPicture + 1), picture);
    const V covering = L::CompareGreater(clamped, L::Set(kCoveringGlow));
    // Far and dark: dimmed; far and bright: no glow at all; near: as it is.
    const V dimmed = L::Sub(clamped, L::And(L::And(far, dark), L::Set(kFarDimming)));
    const V shownGlow = L::AndNot(L::AndNot(dark, far), dimmed);
    // Near and covering: the picture drops out.
    const V shownPicture = L::AndNot(L::AndNot(far, covering), picture);
    return L::Add(L::Add(shownGlow, shownPicture), L::Set(kBaseLevel));
}

template <class L>
inline void CompositeFrame() {
    using V = typename L::V;
    constexpr int kPixelsPerStep = 2 * L::kWidth;
    static_assert(kFrameWidth % kPixelsPerStep == 0);
    const V zero = L::Set(0);
    const V lift = L::SetBytes(kCyanLift);
    for (int y = 0; y < kFrameHeight; ++y) {
        const uint16_t* glowRow = GlowField[y];
        const int16_t* depthRow = DepthField[y];
        const uint8_t* pictureRow = BackgroundImage[y];
        uint32_t* pixelRow = FrameBuffer[y];
        for (int x = 0; x < kFrameWidth; x += kPixelsPerStep) {
            const V first = LevelOf<L>(L::Load(glowRow + x), L::Load(depthRow + x), L::LoadWidened(pictureRow + x));
            const int second = x + L::kWidth;
            const V next = LevelOf<L>(L::Load(glowRow + second), L::Load(depthRow + second),
                                      L::LoadWidened(pictureRow + second));
            const V red = L::PackSaturated(first, next);   // clamped to 0..255
            const V cyan = L::AddSaturatedBytes(red, lift);  // at most 255
            // In memory each pixel is blue, green, red, 0.
            const V cyanPairsLow = L::UnpackLow8(cyan, cyan);
            const V cyanPairsHigh = L::UnpackHigh8(cyan, cyan);
            const V redLow = L::UnpackLow8(red, zero);
            const V redHigh = L::UnpackHigh8(red, zero);
            L::StoreInterleaved(pixelRow + x, L::UnpackLow16(cyanPairsLow, redLow), L::UnpackHigh16(cyanPairsLow, redLow),
                                L::UnpackLow16(cyanPairsHigh, redHigh), L::UnpackHigh16(cyanPairsHigh, redHigh));
        }
    }
}

}  // namespace composite_lanes

}  // namespace
