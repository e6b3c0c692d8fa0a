// Whole-number nearest-neighbour enlargement: each pixel becomes a K x K block.
#pragma once

#include <cstdint>

// `to` holds (width * factor) x (height * factor) pixels.
void Enlarge(const uint32_t* from, int width, int height, int factor, uint32_t* to);
