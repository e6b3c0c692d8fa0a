// The shared surfaces of the show: the frame buffer, the glow and depth fields, the background
// picture, the sample history and the frame's time values, and the renderer's entry points.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int kFrameWidth = 640;   // pixels
constexpr int kFrameHeight = 400;  // pixels
constexpr int kFieldWidth = 656;   // entries; the margin beyond the frame takes stamps and decay
constexpr int kFieldHeight = 416;  // entries
constexpr int kHistoryLength = 16384;  // samples

// 0x00RRGGBB, row 0 at the top.
extern uint32_t FrameBuffer[kFrameHeight][kFrameWidth];
// Brightness, stamped by the helix pass and decayed every frame.
extern uint16_t GlowField[kFieldHeight][kFieldWidth];
// Depth of the latest stamp; negative is behind the screen plane.
extern int16_t DepthField[kFieldHeight][kFieldWidth];
// 0..127, row 0 at the top.
extern uint8_t BackgroundImage[kFrameHeight][kFrameWidth];

// What was last sent to the sound device. Written by the pump thread, read by the renderer
// without locks: every entry and the counter are read and written whole.
struct SampleHistoryRing {
    std::atomic<int16_t> samples[kHistoryLength];
    std::atomic<uint32_t> writeCounter;  // next entry = writeCounter % kHistoryLength; wraps at 2^32
};
extern SampleHistoryRing SampleHistory;

extern double ElapsedTime;      // ms since the frame loop began
extern double ExitDepthOffset;  // 0 until an exit is requested

void RenderFrame();
void HelixPass();
void FieldDecay();
void Composite();
