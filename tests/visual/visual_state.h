// Helpers shared by the renderer's tests: a clean slate of every surface, and a fixture that
// starts each test from it (the surfaces are process-wide).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "state/shared_state.h"
#include "visual/surfaces.h"

inline void ClearSurfaces() {
    std::memset(FrameBuffer, 0, sizeof FrameBuffer);
    std::memset(GlowField, 0, sizeof GlowField);
    std::memset(DepthField, 0, sizeof DepthField);
    std::memset(BackgroundImage, 0, sizeof BackgroundImage);
    for (auto& sample : SampleHistory.samples) sample.store(0, std::memory_order_relaxed);
    SampleHistory.writeCounter.store(0, std::memory_order_relaxed);
    ElapsedTime = 0.0;
    ExitDepthOffset = 0.0;
}

// Every entry of both fields set to one value.
inline void FillFields(uint16_t glow, int16_t depth) {
    for (int y = 0; y < kFieldHeight; ++y)
        for (int x = 0; x < kFieldWidth; ++x) {
            GlowField[y][x] = glow;
            DepthField[y][x] = depth;
        }
}

// A small deterministic generator for test inputs.
struct TestNoise {
    uint32_t state;
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state;
    }
};

class VisualTest : public ::testing::Test {
protected:
    void SetUp() override { ClearSurfaces(); }
};
