// The composite: every pixel of FrameBuffer from the glow, the depth and the background.
// Depth decides the layering: the near spiral covers the picture, the picture covers the far
// spiral except where the picture is almost black.
#include <cstdint>

#include "visual/surfaces.h"

namespace {

constexpr int kDarkPicture = 8;        // picture values up to this let the far spiral through
constexpr int kFarDimming = 51;        // how much dimmer the far spiral shows through
constexpr int kCoveringGlow = 32;      // near glow above this hides the picture
constexpr int kBaseLevel = 34;         // added to every pixel
constexpr int kCyanLift = 17;          // green and blue sit this much above red
constexpr int kChannelMax = 255;

}  // namespace

void Composite() {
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
