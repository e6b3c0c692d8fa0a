// The plain passes: one point, one entry, one pixel at a time, in the order described, with no
// trick of any kind. Their constants are written out here again on purpose: a reference that
// shared the real passes' constants would share their mistakes too.
#include "bench/baseline_passes.h"

#include <atomic>
#include <cmath>
#include <cstdint>

#include "state/shared_state.h"
#include "visual/surfaces.h"

namespace {

// Truncation toward zero into 32 bits; false when the value does not fit (or is NaN).
bool FitsInt32(double value, int32_t& truncated) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) return false;
    truncated = static_cast<int32_t>(value);
    return true;
}

// The low 16 bits of z truncated toward zero.
int16_t LowSixteenBits(double z) {
    int32_t truncated;
    if (FitsInt32(z, truncated)) return static_cast<int16_t>(static_cast<uint16_t>(truncated));
    const double wrapped = std::fmod(std::trunc(z), 65536.0);
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<int32_t>(wrapped)));
}

}  // namespace

void BaselineHelixPass() {
    const double t = ElapsedTime;
    const double a = 0.0004506000214023516 * t + static_cast<double>(1.5707963f);
    const double b = 0.0006740999884204939 * t + static_cast<double>(1.5707963f);
    const double c = static_cast<double>(0.0018f) * t + static_cast<double>(1.5707963f);
    const double sinA = std::sin(a), cosA = std::cos(a);
    const double sinB = std::sin(b), cosB = std::cos(b);
    const double sinC = std::sin(c), cosC = std::cos(c);

    double z0 = 13.0 * t - 10000.0;
    if (z0 > 0.0) z0 = 0.0;
    z0 = z0 + ExitDepthOffset;
    const double phi = 20.0 * a;

    for (int k = 0; k < 32768; ++k) {
        const uint32_t counter = SampleHistory.writeCounter.load(std::memory_order_relaxed);
        const int s = SampleHistory.samples[(counter + static_cast<uint32_t>(k / 2)) % 16384u].load(
            std::memory_order_relaxed);
        const double v = (s + 32768.0) * static_cast<double>(0.002f);
        const double r = v + 70.0;
        const double theta = 6.0 * (2.0 * k * static_cast<double>(3.1415925f) * (1.0 / 32768.0)) + phi;
        const double x1 = r * std::cos(theta);
        const double y1 = r * std::sin(theta);
        const double z1 = v + (k - 16384) * (0.375 * 0.1);
        const double x2 = x1 * cosC + y1 * sinC;
        const double y2 = y1 * cosC - x1 * sinC;
        const double x3 = z1 * sinB + x2 * cosB;
        const double z3 = z1 * cosB - x2 * sinB;
        const double y4 = y2 * cosA + z3 * sinA;
        const double z4 = z3 * cosA - y2 * sinA;
        const double z = z4 + z0;
        if (!(z < 300.0)) continue;
        const double f = 1.0 - (0.0 - z) / (300.0 - z);
        int32_t px;
        int32_t py;
        if (!FitsInt32(f * x3 + 320.0, px) || !FitsInt32(f * y4 + 200.0, py)) continue;
        if (px < 0 || px >= 642 || py < 0 || py >= 402) continue;
        DepthField[py][px] = LowSixteenBits(z);
        if (z < 0.0)
            GlowField[py][px] = static_cast<uint16_t>((GlowField[py][px] + 204u) / 2u);
        else
            GlowField[py][px] = static_cast<uint16_t>(GlowField[py][px] + 221u);
    }
}

void BaselineFieldDecay() {
    uint32_t carry = 0;
    for (int y = 0; y < 404; ++y) {
        for (int x = 0; x < 644; ++x) {
            const uint32_t total = carry + GlowField[y][x] + GlowField[y][x + 1] + GlowField[y + 1][x] +
                                   GlowField[y + 1][x + 1];
            const uint32_t q = total / 5u;
            GlowField[y][x] = static_cast<uint16_t>(q);
            carry = q / 4u;
            const int sum = DepthField[y][x] + DepthField[y][x + 1] + DepthField[y + 1][x] + DepthField[y + 1][x + 1];
            DepthField[y][x] = static_cast<int16_t>(sum / 5);
        }
    }
}

void BaselineComposite() {
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 640; ++x) {
            int g = GlowField[y][x];
            int p = BackgroundImage[y][x];
            if (DepthField[y][x] < 0) {
                if (p <= 8)
                    g = g - 51;
                else
                    g = 0;
            } else if (g > 32) {
                p = 0;
            }
            int v = g + p + 34;
            if (v < 0) v = 0;
            if (v > 255) v = 255;
            int c = v + 17;
            if (c > 255) c = 255;
            FrameBuffer[y][x] = static_cast<uint32_t>(v * 65536 + c * 256 + c);
        }
    }
}

void BaselineRenderFrame() {
    BaselineHelixPass();
    BaselineFieldDecay();
    BaselineComposite();
}
