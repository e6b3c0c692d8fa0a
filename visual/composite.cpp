// The composite: every pixel of FrameBuffer from the glow, the depth and the background.
// Depth decides the layering: the near spiral covers the picture, the picture covers the far
// spiral except where the picture is almost black.
#include <cstdint>

#include "state/shared_state.h"
#include "visual/composite_rules.h"
#include "visual/cpu_features.h"
#include "visual/pass_variants.h"
#include "visual/surfaces.h"
#include "visual/vector_targets.h"

void CompositePortable() {
    for (int y = 0; y < kFrameHeight; ++y) {
        for (int x = 0; x < kFrameWidth; ++x) {
            int glow = GlowField[y][x];
            int picture = BackgroundImage[y][x];
            if (DepthField[y][x] < 0) {
                if (picture <= kDarkPicture)
                    glow = glow - kFarDimming;
                else
                    glow = 0;
            } else if (glow > kCoveringGlow) {
                picture = 0;
            }

            int red = glow + picture + kBaseLevel;
            if (red < 0) red = 0;
            if (red > kChannelMax) red = kChannelMax;
            int cyan = red + kCyanLift;
            if (cyan > kChannelMax) cyan = kChannelMax;

            FrameBuffer[y][x] = static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(cyan) << 8 |
                                static_cast<uint32_t>(cyan);
        }
    }
}

namespace {

// The AVX2 version joins only where the processor runs it.
PassChoice Gather() {
    PassChoice choice;
    choice.Add("portable", CompositePortable);
#if QZ_VISUAL_SSE2
    choice.Add("sse2", CompositeSse2);
#endif
#if QZ_VISUAL_AVX2
    if (CpuRunsAvx2()) choice.Add("avx2", CompositeAvx2);
#endif
    return choice;
}

}  // namespace

PassVariants CompositeVariants() {
    static const PassChoice choice = Gather();
    return choice.Variants();
}

void Composite() {
    static void (*const fastest)() = FastestOf(CompositeVariants());
    fastest();
}
