// A song no real one resembles: every sample differs from its neighbours and none is zero, so
// a capture that skips, repeats or shifts a sample shows it.
#pragma once

#include <cstdint>

inline int16_t PatternSample(uint32_t index) {
    const uint32_t mixed = index * 2654435761u;
    return static_cast<int16_t>((mixed >> 16) | 1u);
}
