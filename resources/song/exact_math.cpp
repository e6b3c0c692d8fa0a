// Elementary functions from series and exact range reductions.
#include "resources/song/exact_math.h"

#include "resources/song/song_format.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kLogOfTwo = 0.6931471805599453;
constexpr double kConcertPitch = 440.0;  // Hz, MIDI note 69
constexpr int kConcertNote = 69;
constexpr int kExponentialTerms = 14;
constexpr double kExponentialReducedLimit = 0.5;

// Truncation toward zero as a double; exact for the magnitudes used here.
double WholeTurns(double turns) {
    return static_cast<double>(static_cast<long long>(turns));
}

// Odd Taylor series of sin(x) for |x| <= pi/2, in Horner form up to x^21.
double SineSeries(double x) {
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

}  // namespace

double SineOfTurns(double turns) {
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

double CosineOfTurns(double turns) {
    return SineOfTurns(turns + 0.25);
}

double TangentOfTurns(double turns) {
    return SineOfTurns(turns) / CosineOfTurns(turns);
}

double Exponential(double x) {
    // e^x = (e^(x / 2^n))^(2^n): halve until the series is short, then square back.
    int halvings = 0;
    while (x > kExponentialReducedLimit || x < -kExponentialReducedLimit) {
        x *= 0.5;
        ++halvings;
    }
    double sum = 1.0;
    double term = 1.0;
    for (int n = 1; n <= kExponentialTerms; ++n) {
        term = term * x / n;
        sum += term;
    }
    for (int i = 0; i < halvings; ++i) {
        sum *= sum;
    }
    return sum;
}

double PowerOfTwo(double x) {
    return Exponential(x * kLogOfTwo);
}

double NoteHertz(double midiNote) {
    return kConcertPitch * PowerOfTwo((midiNote - kConcertNote) / 12.0);
}

double DecayPerSample(double seconds) {
    return Exponential(-1.0 / (seconds * kSongSampleRate));
}
