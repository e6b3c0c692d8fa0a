// The background picture: the embedded BMP turned into BackgroundImage.
#pragma once

#include <cstdint>

// The picture asset is a 640 x 400 BMP of 8-bit grey-ramp palette indices in exactly this layout:
// a 54-byte header, 256 palette entries, then the rows, bottom row first.
constexpr uint32_t kBackgroundPaletteOffset = 54;     // bytes
constexpr uint32_t kBackgroundPixelOffset = 1078;     // bytes
constexpr uint32_t kBackgroundFileBytes = 257078;     // bytes

// Fills BackgroundImage, row 0 at the top, each file value halved. A missing, short or damaged
// picture leaves it black.
void LoadBackground();
