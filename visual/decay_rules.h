// The numbers the field decay is made of and the facts its faster versions lean on, shared by its
// portable and vector versions.
#pragma once

#include <cstdint>

#include "visual/surfaces.h"

// The sweep covers the stamp area and its right and lower neighbours; it also reads one row
// and one column beyond, so those must stay inside the field.
constexpr int kDecayRows = 404;
constexpr int kDecayColumns = 644;
constexpr uint32_t kBlockDivisor = 5;  // four entries plus the carry, divided by five
constexpr uint32_t kCarryDivisor = 4;  // a quarter of each result flows into the next entry
constexpr int kDepthDivisor = 5;       // four entries divided by five: depth fades by 4/5

// No carry ever exceeds this: ((4 x 65,535 + 13,796) / 5) / 4 = 13,796.
constexpr uint32_t kLargestCarry = 13796;
static_assert((4u * 65535u + kLargestCarry) / kBlockDivisor / kCarryDivisor == kLargestCarry);

static_assert(kDecayRows + 1 <= kFieldHeight && kDecayColumns + 1 <= kFieldWidth);

// One step of the glow's carry chain: the entry's new value from its block's sum and the carry.
constexpr uint32_t DecayedGlow(uint32_t blockSum, uint32_t carry) { return (carry + blockSum) / kBlockDivisor; }
