// The composite: every pixel of FrameBuffer from the glow, the depth and the background.
// Depth decides the layering: the near spiral covers the picture, the picture covers the far
// spiral except where the picture is almost black.
#include <cstdint>

#include "state/shared_state.h"
#include "visual/composite_rules.h"
#include "visual/pass_variants.h"
#include "visual/surfaces.h"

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
