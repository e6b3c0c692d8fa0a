// Makes a fixture pass the loaders' integrity check: rewrites four bytes of it, at an offset the
// test chooses, so that its CRC-32 becomes the wanted value. CRC-32 is linear, so the four bytes
// follow from running the register forwards to the patch and backwards from the wanted end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "assets/digest.h"

namespace crc_forge {

constexpr uint32_t kPolynomial = 0xEDB88320u;

// Undoes one step of the reflected register for a zero message bit.
inline uint32_t StepBack(uint32_t state) { return (state & 0x80000000u) ? ((state ^ kPolynomial) << 1) | 1u : state << 1; }

}  // namespace crc_forge

inline void ForceCrc32(unsigned char* data, size_t bytes, size_t patchOffset, uint32_t wanted) {
    const uint32_t before = ~Crc32(data, patchOffset);  // the register as the patch begins
    uint32_t after = ~wanted;                          // the register wanted after the last byte
    for (size_t i = bytes; i-- > patchOffset + 4;) {
        for (int bit = 0; bit < 8; ++bit) after = crc_forge::StepBack(after);
        after ^= data[i];
    }
    for (int bit = 0; bit < 32; ++bit) after = crc_forge::StepBack(after);
    const uint32_t patch = before ^ after;
    for (int i = 0; i < 4; ++i) data[patchOffset + static_cast<size_t>(i)] = static_cast<unsigned char>(patch >> (8 * i));
}
