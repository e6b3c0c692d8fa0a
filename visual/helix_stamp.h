// Perspective projection of one helix point and its stamp into GlowField and DepthField.
// Kept apart from the coil so that the rules at the edges can be exercised point by point.
#pragma once

#include <cmath>
#include <cstdint>

#include "visual/surfaces.h"

constexpr double kEyeDistance = 300.0;   // the eye sits at this depth; nothing at or beyond it is drawn
constexpr double kScreenCentreX = 320.0;  // px
constexpr double kScreenCentreY = 200.0;  // px
constexpr int kStampWidth = 642;          // entries; two beyond the frame, inside the field's margin
constexpr int kStampHeight = 402;         // entries
constexpr uint32_t kFarGlowBase = 204;    // a far stamp pulls the glow halfway toward this
constexpr uint32_t kNearGlowStep = 221;   // a near stamp adds this, wrapping at 16 bits

static_assert(kStampWidth <= kFieldWidth && kStampHeight <= kFieldHeight);

// Truncates toward zero. False when the result would not fit in 32 bits (or for NaN).
inline bool TruncateToInt32(double value, int32_t& truncated) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) return false;
    truncated = static_cast<int32_t>(value);
    return true;
}

// The low 16 bits of z truncated toward zero, for any finite z.
inline int16_t DepthStampOf(double z) {
    int32_t truncated;
    if (TruncateToInt32(z, truncated)) return static_cast<int16_t>(static_cast<uint16_t>(truncated));
    // Far beyond 32 bits: the remainder of an integral double by 2^16 is exact.
    const double lowBits = std::fmod(std::trunc(z), 65536.0);
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<int32_t>(lowBits)));
}

// Where a point lands in the fields: its column and row, or a row of kNoStamp.
struct FieldSpot {
    int32_t column;
    int32_t row;
};
constexpr int32_t kNoStamp = -1;

// Projects the turned point (x, y, z) onto the screen. z is the depth after the frame's offset;
// negative is behind the screen plane. Written without branches, so that loops of it run several
// points to a vector.
inline FieldSpot ProjectOnto(double x, double y, double z) {
    // This form, not 300 / (300 - z): the two round differently.
    const double scale = 1.0 - (0.0 - z) / (kEyeDistance - z);
    const double column = scale * x + kScreenCentreX;
    const double row = scale * y + kScreenCentreY;
    // A truncation lands in 0 .. limit - 1 exactly when the value lies strictly between -1 and
    // the limit; NaN and values beyond 32 bits fall outside too. Only those inside are truncated.
    const bool inside = (z < kEyeDistance) & (column > -1.0) & (column < kStampWidth) & (row > -1.0) & (row < kStampHeight);
    const int32_t truncatedRow = static_cast<int32_t>(inside ? row : 0.0);
    return {static_cast<int32_t>(inside ? column : 0.0), inside ? truncatedRow : kNoStamp};
}

// Stamps a point of depth z into a glow and a depth entry.
inline void StampAt(uint16_t* glow, int16_t* depth, double z) {
    *depth = DepthStampOf(z);
    // The glow goes by z itself: -1 < z < 0 stores depth 0 yet stays far.
    const uint32_t far = (static_cast<uint32_t>(*glow) + kFarGlowBase) / 2;
    const uint32_t near = *glow + kNearGlowStep;
    *glow = static_cast<uint16_t>(z < 0.0 ? far : near);
}

// Projects the turned point (x, y, z) and stamps it if it lands inside the stamp limits.
inline void StampPoint(double x, double y, double z) {
    const FieldSpot spot = ProjectOnto(x, y, z);
    if (spot.row != kNoStamp) StampAt(&GlowField[spot.row][spot.column], &DepthField[spot.row][spot.column], z);
}
