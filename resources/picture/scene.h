// The background picture's artwork, pixel by pixel: a dark sky over a banded planet, a ring that
// the spiral threads, a crescent moon, stars, and the title on the planet.
#pragma once

#include <cstdint>

constexpr int kSceneWidth = 640;   // pixels
constexpr int kSceneHeight = 400;  // pixels

// The grey value 0..255 of every pixel, row 0 at the top.
void PaintScene(uint8_t (*picture)[kSceneWidth]);
