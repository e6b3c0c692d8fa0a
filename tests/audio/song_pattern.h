// A song no real one resembles: no sample is zero, and no stretch of a few samples recurs
// anywhere in it (the index goes through a mixing function, not a multiplication alone, whose
// values come back nearly the same at some distances), so a capture that skips, repeats or
// shifts a sample shows it, and by how much.
#pragma once

#include <cstdint>

inline int16_t PatternSample(uint32_t index) {
    uint32_t mixed = index * 2654435761u;
    mixed ^= mixed >> 16;
    mixed *= 0x7feb352du;
    mixed ^= mixed >> 15;
    mixed *= 0x846ca68bu;
    mixed ^= mixed >> 16;
    return static_cast<int16_t>((mixed >> 16) | 1u);
}
