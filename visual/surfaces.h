// The renderer's own surfaces (the glow and depth fields), the frame's time values it reads, and
// its entry points. The frame, the picture and the sample history it shares with other rooms
// are in state/shared_state.h.
#pragma once

#include "state/shared_state.h"

constexpr int kFieldWidth = 656;   // entries; the margin beyond the frame takes stamps and decay
constexpr int kFieldHeight = 416;  // entries
static_assert(kFieldWidth > kFrameWidth && kFieldHeight > kFrameHeight);

// Brightness, stamped by the helix pass and decayed every frame.
extern uint16_t GlowField[kFieldHeight][kFieldWidth];
// Depth of the latest stamp; negative is behind the screen plane.
extern int16_t DepthField[kFieldHeight][kFieldWidth];

extern double ElapsedTime;      // ms since the frame loop began
extern double ExitDepthOffset;  // 0 until an exit is requested

void RenderFrame();
void HelixPass();
void FieldDecay();
void Composite();
