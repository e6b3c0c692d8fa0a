// Elementary functions made of + - * / alone. Every step is a correctly rounded IEEE operation in
// a fixed order, so the song's bytes do not depend on the compiler or its mathematics library.
#pragma once

namespace exact_math_detail {

constexpr double kTwoPi = 6.283185307179586;

// Truncation toward zero as a double; exact for the magnitudes used here.
inline double WholeTurns(double turns) {
    return static_cast<double>(static_cast<long long>(turns));
}

// Odd Taylor series of sin(x) for |x| <= pi/2, in Horner form up to x^21.
inline double SineSeries(double x) {
    constexpr double c3 = -1.0 / 6.0;
    constexpr double c5 = 1.0 / 120.0;
    constexpr double c7 = -1.0 / 5040.0;
    constexpr double c9 = 1.0 / 362880.0;
    constexpr double c11 = -1.0 / 39916800.0;
    constexpr double c13 = 1.0 / 6227020800.0;
    constexpr double c15 = -1.0 / 1307674368000.0;
    constexpr double c17 = 1.0 / 355687428096000.0;
    constexpr double c19 = -1.0 / 121645100408832000.0;
    constexpr double c21 = 1.0 / 51090942171709440000.0;
    const double x2 = x * x;
    double p = c21;
    p = p * x2 + c19;
    p = p * x2 + c17;
    p = p * x2 + c15;
    p = p * x2 + c13;
    p = p * x2 + c11;
    p = p * x2 + c9;
    p = p * x2 + c7;
    p = p * x2 + c5;
    p = p * x2 + c3;
    p = p * x2 + 1.0;
    return p * x;
}

}  // namespace exact_math_detail

// sin(2 pi turns) and cos(2 pi turns); error below 1e-14 for |turns| < 2^20. Inline: the voices
// call it for nearly every sample.
inline double SineOfTurns(double turns) {
    using namespace exact_math_detail;
    double r = turns - WholeTurns(turns);  // (-1, 1)
    if (r >= 0.5) {
        r -= 1.0;
    } else if (r < -0.5) {
        r += 1.0;
    }
    // Fold onto [-1/4, 1/4], where the series converges fast; the sine is mirror-symmetric
    // about a quarter turn.
    if (r > 0.25) {
        r = 0.5 - r;
    } else if (r < -0.25) {
        r = -0.5 - r;
    }
    return SineSeries(r * kTwoPi);
}

double CosineOfTurns(double turns);

// tan(2 pi turns) for |turns| < 0.25.
double TangentOfTurns(double turns);

// e^x for |x| < 700; relative error below 1e-13 for |x| < 60.
double Exponential(double x);

double PowerOfTwo(double x);

// Equal temperament around A4 = 440 Hz (MIDI note 69).
double NoteHertz(double midiNote);

// The per-sample factor that shrinks a value to 1/e in `seconds`.
double DecayPerSample(double seconds);
