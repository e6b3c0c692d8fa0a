// 0x00RRGGBB pixels to the studio-range YCbCr that video streams carry, in the usual 8-bit
// integer forms of the two matrices: BT.601 for a YUV4MPEG2 stream, which has no colour tags and
// whose readers assume it, and BT.709 for the MP4, whose stream is tagged so.
#pragma once

#include <cstddef>
#include <cstdint>

// Full-size Y, Cb and Cr planes, one after the other: `planes` holds count x 3 bytes.
void ToYuv444Bt601(const uint32_t* pixels, size_t count, uint8_t* planes);

// Full-size Y plane, then Cb and Cr planes each of one value per 2 x 2 block (the block's mean
// colour). `planes` holds width x height x 3 / 2 bytes; width and height are even.
void ToYuv420Bt709(const uint32_t* pixels, int width, int height, uint8_t* planes);
