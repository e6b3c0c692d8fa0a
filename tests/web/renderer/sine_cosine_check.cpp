// sine-cosine-check: the web build's vector sines and cosines against its C library's sincos, on
// angles of every kind the reduction treats its own way: the helix's own, any in the medium
// range, those just beside a multiple of pi / 2 (where the first rounds of the reduction cancel
// and further ones follow), among them the doubles of the medium range that come closest to one,
// negative ones, and ones outside the range, which go to the library.
// Built for node by the web toolchain; prints one line and exits 1 on any difference.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "visual/sine_cosine_wasm.h"

namespace {

constexpr int kBatch = 4096;
constexpr int kBatches = 600;
constexpr double kHalfPi = 1.5707963267948966;

uint64_t gState = 0x9E3779B97F4A7C15u;
uint64_t Next() {
    gState ^= gState << 13;
    gState ^= gState >> 7;
    gState ^= gState << 17;
    return gState;
}

double Unit() { return static_cast<double>(Next() >> 11) * 0x1p-53; }

double AnyDouble() {
    uint64_t bits = Next();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

double Angle(int kind) {
    switch (kind) {
        case 0: {  // the helix's: its coil's angles at some moment of a long show
            const double time = Unit() * 2e8;
            const double phase = 20.0 * (0.0004506000214023516 * time + static_cast<double>(1.5707963f));
            return 6.0 * (2.0 * static_cast<double>(Next() % 32768) * static_cast<double>(3.1415925f) *
                          (1.0 / 32768.0)) + phase;
        }
        case 1:  // anywhere in and around the medium range, either sign
            return (Unit() * 2 - 1) * 2e6;
        case 2:  // near zero: the library's short ways
            return (Unit() * 2 - 1) * 10.0;
        case 3: {  // a few units in the last places beside a multiple of pi / 2
            const double multiple = std::floor(Unit() * 1.3e6) * kHalfPi;
            double x = multiple;
            const int steps = static_cast<int>(Next() % 64) - 32;
            for (int i = 0; i < (steps < 0 ? -steps : steps); ++i) x = std::nextafter(x, steps < 0 ? 0.0 : 1e300);
            return (Next() & 1) != 0 ? -x : x;
        }
        default: {  // any bits at all: huge, tiny, infinite, not a number
            return AnyDouble();
        }
    }
}

// How far x lies from k pi / 2, with pi / 2 in four parts of which k times the first three are
// exact, as is each difference while it is small: good far beyond a double's precision.
double DistanceFromQuarterTurns(double x, double k) {
    constexpr double kParts[] = {1.57079632673412561417e+00, 6.07710050630396597660e-11,
                                 2.02226624871116645580e-21, 8.47842766036889956997e-32};
    double rest = x;
    for (const double part : kParts) rest -= k * part;
    return std::fabs(rest);
}

// The doubles of the medium range nearest a multiple of pi / 2, where the reduction needs all
// its rounds: the closest few beside each multiple up to 2^20, the nearest kept.
constexpr int kHardest = kBatch / 2;
double Hardest[kHardest];
double HardestDistance[kHardest];

void FindTheHardest() {
    for (int i = 0; i < kHardest; ++i) HardestDistance[i] = 1.0;
    int farthest = 0;  // the entry to replace next
    for (int k = 2; k < (1 << 20); ++k) {
        double x = k * kHalfPi;
        x = std::nextafter(std::nextafter(x, 0.0), 0.0);
        for (int step = 0; step < 5; ++step, x = std::nextafter(x, 1e300)) {
            const double distance = DistanceFromQuarterTurns(x, k);
            if (distance >= HardestDistance[farthest]) continue;
            Hardest[farthest] = x;
            HardestDistance[farthest] = distance;
            for (int i = 0; i < kHardest; ++i)
                if (HardestDistance[i] > HardestDistance[farthest]) farthest = i;
        }
    }
}

double Angles[kBatch];
double Sines[kBatch];
double Cosines[kBatch];

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

int main() {
    long differing = 0;
    long tried = 0;
    double first = 0.0;
    FindTheHardest();
    for (int batch = 0; batch < kBatches; ++batch) {
        if (batch == 0) {
            for (int i = 0; i < kHardest; ++i) {
                Angles[2 * i] = Hardest[i];
                Angles[2 * i + 1] = -Hardest[i];
            }
        } else {
            for (int i = 0; i < kBatch; ++i) Angles[i] = Angle(static_cast<int>(Next() % 5));
        }
        SinesAndCosines(Angles, Sines, Cosines, kBatch);
        for (int i = 0; i < kBatch; ++i) {
            double sine;
            double cosine;
            sincos(Angles[i], &sine, &cosine);
            const bool same = (SameBits(sine, Sines[i]) || (std::isnan(sine) && std::isnan(Sines[i]))) &&
                              (SameBits(cosine, Cosines[i]) || (std::isnan(cosine) && std::isnan(Cosines[i])));
            if (!same && differing++ == 0) first = Angles[i];
            ++tried;
        }
    }
    if (differing > 0) {
        std::printf("sine-cosine-check: %ld of %ld angles differ from the library's, the first %.17g\n", differing,
                    tried, first);
        return 1;
    }
    std::printf("sine-cosine-check: all %ld angles as the library gives them\n", tried);
    return 0;
}
