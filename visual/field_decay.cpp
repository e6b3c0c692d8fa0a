// The field decay: one in-place sweep that blurs and fades the glow, with a short trail to the
// right, and fades the depth layering of earlier frames toward 0.
#include <cstdint>

#include "visual/decay_rules.h"
#include "visual/pass_variants.h"
#include "visual/surfaces.h"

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
            const uint32_t faded = DecayedGlow(glow[x] + glow[x + 1] + glowBelow[x] + glowBelow[x + 1], carry);
            glow[x] = static_cast<uint16_t>(faded);  // at most 55,187: fits 16 bits
            carry = faded / kCarryDivisor;

            const int depthSum = depth[x] + depth[x + 1] + depthBelow[x] + depthBelow[x + 1];
            depth[x] = static_cast<int16_t>(depthSum / kDepthDivisor);
        }
    }
}
