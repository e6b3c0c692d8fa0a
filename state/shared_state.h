// The state several rooms write or read: the frame the renderer draws and the shell presents, the
// background picture the loader fills and the renderer reads, and the sample history the pump
// writes and the renderer reads. It lives below those rooms so that none of them reaches into
// another for it.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int kFrameWidth = 640;   // pixels
constexpr int kFrameHeight = 400;  // pixels
constexpr int kHistoryLength = 16384;  // samples

// 0x00RRGGBB, row 0 at the top.
extern uint32_t FrameBuffer[kFrameHeight][kFrameWidth];
// 0..127, row 0 at the top.
extern uint8_t BackgroundImage[kFrameHeight][kFrameWidth];

// What was last sent to the sound device. Written by the pump thread, read by the renderer
// without locks: every entry and the counter are read and written whole.
struct SampleHistoryRing {
    std::atomic<int16_t> samples[kHistoryLength];
    std::atomic<uint32_t> writeCounter;  // next entry = writeCounter % kHistoryLength; wraps at 2^32
};
extern SampleHistoryRing SampleHistory;
