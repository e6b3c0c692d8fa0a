// The numbers the composite is made of, shared by its portable and vector versions.
#pragma once

constexpr int kDarkPicture = 8;    // picture values up to this let the far spiral through
constexpr int kFarDimming = 51;    // how much dimmer the far spiral shows through
constexpr int kCoveringGlow = 32;  // near glow above this hides the picture
constexpr int kBaseLevel = 34;     // added to every pixel
constexpr int kCyanLift = 17;      // green and blue sit this much above red
constexpr int kChannelMax = 255;

// The vector versions clamp the glow to this first: any glow this high gives 255 whatever the
// layering, and every sum then fits 16 signed bits.
constexpr int kCompositeGlowCeiling = 511;
static_assert(kCompositeGlowCeiling - kFarDimming + kBaseLevel >= kChannelMax && kCompositeGlowCeiling > kCoveringGlow);
static_assert(kCompositeGlowCeiling + 127 + kBaseLevel <= 32767);
