// The building blocks of every instrument: noise, band-limited oscillators, a state-variable
// filter and a soft saturator. Inline, since they run for every sample of every voice.
#pragma once

#include <cstdint>

#include "resources/song/exact_math.h"
#include "resources/song/song_format.h"

// xorshift32: the same sequence everywhere, no library generator involved.
struct NoiseSource {
    uint32_t state;
};

constexpr uint32_t NextRandomBits(NoiseSource& noise) {
    uint32_t x = noise.state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    noise.state = x;
    return x;
}

// xorshift32 is linear over the 32 bits of its state, so each step is a matrix over them: its
// columns are what one step makes of each single bit. Squaring it over and over gives the steps
// of 2^k draws, and any number of draws is a product of those.
struct NoiseStepMatrix {
    uint32_t columns[32];
};

constexpr uint32_t ApplyNoiseSteps(const NoiseStepMatrix& steps, uint32_t state) {
    uint32_t result = 0;
    for (int bit = 0; bit < 32; ++bit) {
        if ((state >> bit & 1u) != 0) {
            result ^= steps.columns[bit];
        }
    }
    return result;
}

struct NoiseSkipTable {
    NoiseStepMatrix powers[32];  // powers[k]: 2^k draws
};

constexpr NoiseSkipTable MakeNoiseSkipTable() {
    NoiseSkipTable table{};
    for (int bit = 0; bit < 32; ++bit) {
        NoiseSource single{1u << bit};
        table.powers[0].columns[bit] = NextRandomBits(single);
    }
    for (int k = 1; k < 32; ++k) {
        for (int bit = 0; bit < 32; ++bit) {
            table.powers[k].columns[bit] =
                ApplyNoiseSteps(table.powers[k - 1], table.powers[k - 1].columns[bit]);
        }
    }
    return table;
}

inline constexpr NoiseSkipTable kNoiseSkips = MakeNoiseSkipTable();

// Moves the noise on as `draws` calls of NextRandomBits would, in a few dozen operations: for a
// voice that a span leaves out, or the rest of one it cuts short.
inline void SkipNoise(NoiseSource& noise, uint32_t draws) {
    for (int k = 0; draws != 0; ++k, draws >>= 1) {
        if ((draws & 1u) != 0) {
            noise.state = ApplyNoiseSteps(kNoiseSkips.powers[k], noise.state);
        }
    }
}

// Uniform in [-1, 1).
inline double NextNoise(NoiseSource& noise) {
    return static_cast<double>(static_cast<int32_t>(NextRandomBits(noise))) / 2147483648.0;
}

// Uniform in [0, 1).
inline double NextUnit(NoiseSource& noise) {
    return static_cast<double>(NextRandomBits(noise) >> 8) / 16777216.0;
}

// A phase in turns, [0, 1), and its advance per sample.
struct Oscillator {
    double phase;
    double increment;
};

inline void SetOscillatorHertz(Oscillator& oscillator, double hertz) {
    oscillator.increment = hertz / kSongSampleRate;
}

inline void AdvanceOscillator(Oscillator& oscillator) {
    oscillator.phase += oscillator.increment;
    if (oscillator.phase >= 1.0) {
        oscillator.phase -= 1.0;
    }
}

// The residual that smooths a unit step at phase 0 over one sample on either side.
inline double PolyBlep(double phase, double increment) {
    if (phase < increment) {
        const double t = phase / increment;
        return t + t - t * t - 1.0;
    }
    if (phase > 1.0 - increment) {
        const double t = (phase - 1.0) / increment;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

inline double SawSample(Oscillator& oscillator) {
    const double value =
        2.0 * oscillator.phase - 1.0 - PolyBlep(oscillator.phase, oscillator.increment);
    AdvanceOscillator(oscillator);
    return value;
}

inline double SquareSample(Oscillator& oscillator) {
    double half = oscillator.phase + 0.5;
    if (half >= 1.0) {
        half -= 1.0;
    }
    double value = oscillator.phase < 0.5 ? 1.0 : -1.0;
    value += PolyBlep(oscillator.phase, oscillator.increment);
    value -= PolyBlep(half, oscillator.increment);
    AdvanceOscillator(oscillator);
    return value;
}

inline double SineSample(Oscillator& oscillator) {
    const double value = SineOfTurns(oscillator.phase);
    AdvanceOscillator(oscillator);
    return value;
}

// Trapezoidal state-variable filter (low, band and high pass from one state). Stable under
// fast cutoff changes, so the instruments retune it every few samples.
struct StateVariableFilter {
    double a1, a2, a3;
    double damping;  // 1 / Q
    double state1, state2;
};

struct FilterOutputs {
    double low, band, high;
};

constexpr double kFilterLowestHertz = 20.0;
constexpr double kFilterHighestHertz = 0.45 * kSongSampleRate;
constexpr int kFilterRetuneSamples = 16;  // samples between coefficient updates

inline void TuneFilter(StateVariableFilter& filter, double cutoffHertz, double damping) {
    if (cutoffHertz < kFilterLowestHertz) {
        cutoffHertz = kFilterLowestHertz;
    } else if (cutoffHertz > kFilterHighestHertz) {
        cutoffHertz = kFilterHighestHertz;
    }
    const double g = TangentOfTurns(cutoffHertz / (2.0 * kSongSampleRate));
    filter.damping = damping;
    filter.a1 = 1.0 / (1.0 + g * (g + damping));
    filter.a2 = g * filter.a1;
    filter.a3 = g * filter.a2;
}

inline FilterOutputs RunFilter(StateVariableFilter& filter, double input) {
    const double v3 = input - filter.state2;
    const double v1 = filter.a1 * filter.state1 + filter.a2 * v3;
    const double v2 = filter.state2 + filter.a2 * filter.state1 + filter.a3 * v3;
    filter.state1 = 2.0 * v1 - filter.state1;
    filter.state2 = 2.0 * v2 - filter.state2;
    return FilterOutputs{v2, v1, input - filter.damping * v1 - v2};
}

// A rational stand-in for tanh: smooth, odd, reaching +-1 at +-3 and flat beyond.
inline double SoftSaturate(double x) {
    if (x >= 3.0) {
        return 1.0;
    }
    if (x <= -3.0) {
        return -1.0;
    }
    const double x2 = x * x;
    return x * (27.0 + x2) / (27.0 + 9.0 * x2);
}
