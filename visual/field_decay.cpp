// The field decay: one in-place sweep that blurs and fades the glow, with a short trail to the
// right, and fades the depth layering of earlier frames toward 0.
#include <cstdint>

#include "visual/pass_variants.h"
#include "visual/surfaces.h"

namespace {

// The sweep covers the stamp area and its right and lower neighbours; it also reads one row
// and one column beyond, so those must stay inside the field.
constexpr int kDecayRows = 404;
constexpr int kDecayColumns = 644;
constexpr uint32_t kBlockDivisor = 5;  // four entries plus the carry, divided by five
constexpr uint32_t kCarryDivisor = 4;  // a quarter of each result flows into the next entry
constexpr int kDepthDivisor = 5;       // four entries divided by five: depth fades by 4/5

static_assert(kDecayRows + 1 <= kFieldHeight && kDecayColumns + 1 <= kFieldWidth);

void FieldDecayPortable() {
    // Not reset between rows: the end of one row trails into the start of the next.
    uint32_t carry = 0;
    for (int y = 0; y < kDecayRows; ++y) {
        uint16_t* glow = GlowField[y];
        const uint16_t* glowBelow = GlowField[y + 1];
        int16_t* depth = DepthField[y];
        const int16_t* depthBelow = DepthField[y + 1];
        for (int x = 0; x < kDecayColumns; ++x) {
            // Entries to the right and below are not yet rewritten: each block is last frame's.
            const uint32_t total = carry + glow[x] + glow[x + 1] + glowBelow[x] + glowBelow[x + 1];
            const uint32_t faded = total / kBlockDivisor;  // at most 55,187: fits 16 bits
            glow[x] = static_cast<uint16_t>(faded);
            carry = faded / kCarryDivisor;

            const int depthSum = depth[x] + depth[x + 1] + depthBelow[x] + depthBelow[x + 1];
            depth[x] = static_cast<int16_t>(depthSum / kDepthDivisor);
        }
    }
}

constexpr PassVariant kDecayVariants[] = {
    {"portable", FieldDecayPortable},
};
constexpr int kDecayVariantCount = sizeof kDecayVariants / sizeof kDecayVariants[0];

}  // namespace

PassVariants FieldDecayVariants() { return {kDecayVariants, kDecayVariantCount}; }

void FieldDecay() { kDecayVariants[kDecayVariantCount - 1].run(); }
