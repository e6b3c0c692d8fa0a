// Elementary functions from series and exact range reductions.
#include "resources/song/exact_math.h"

#include "resources/song/song_format.h"

namespace {

constexpr double kLogOfTwo = 0.6931471805599453;
constexpr double kConcertPitch = 440.0;  // Hz, MIDI note 69
constexpr int kConcertNote = 69;
constexpr int kExponentialTerms = 14;
constexpr double kExponentialReducedLimit = 0.5;

}  // namespace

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
