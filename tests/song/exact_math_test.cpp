// The song's own elementary functions against the library's: close enough to be the same music.
#include "resources/song/exact_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

TEST(ExactMath, SineAndCosineMatchTheLibraryOverSeveralTurns) {
    // Every fold of the range reduction: both signs, each quadrant, whole and half turns.
    for (int i = -3000; i <= 3000; ++i) {
        const double turns = i / 997.0;
        EXPECT_NEAR(SineOfTurns(turns), std::sin(2.0 * kPi * turns), 1e-13) << turns;
        EXPECT_NEAR(CosineOfTurns(turns), std::cos(2.0 * kPi * turns), 1e-13) << turns;
    }
    EXPECT_EQ(SineOfTurns(0.0), 0.0);
    EXPECT_NEAR(SineOfTurns(0.25), 1.0, 1e-15);
    EXPECT_NEAR(SineOfTurns(-0.25), -1.0, 1e-15);
}

TEST(ExactMath, TangentMatchesTheLibraryUpToTheFilterLimit) {
    // The filters tune with tan(pi f / fs) up to f = 0.45 fs.
    for (int i = 0; i <= 225; ++i) {
        const double turns = i / 1000.0;
        const double expected = std::tan(2.0 * kPi * turns);
        EXPECT_NEAR(TangentOfTurns(turns), expected, 1e-13 * (1.0 + expected * expected)) << turns;
    }
}

TEST(ExactMath, ExponentialMatchesTheLibraryInRelativeTerms) {
    const double cases[] = {-50.0, -20.0, -3.7, -1.0, -0.5, -1e-6, 0.0,
                            1e-6,  0.5,   0.51, 1.0,  2.0,  7.25,  30.0};
    for (double x : cases) {
        const double expected = std::exp(x);
        EXPECT_NEAR(Exponential(x) / expected, 1.0, 1e-13) << x;
    }
    EXPECT_EQ(Exponential(0.0), 1.0);
}

TEST(ExactMath, NotesFollowEqualTemperamentFromConcertPitch) {
    EXPECT_EQ(NoteHertz(69), 440.0);
    EXPECT_NEAR(NoteHertz(57), 220.0, 1e-11);
    EXPECT_NEAR(NoteHertz(81), 880.0, 1e-11);
    EXPECT_NEAR(NoteHertz(33), 55.0, 1e-12);
    EXPECT_NEAR(NoteHertz(60), 261.6255653005986, 1e-10);  // middle C
    EXPECT_NEAR(NoteHertz(69.5) / 440.0, std::pow(2.0, 1.0 / 24.0), 1e-14);
}

TEST(ExactMath, DecayReachesOneOverEAfterItsTime) {
    const double perSample = DecayPerSample(0.5);
    double level = 1.0;
    for (int i = 0; i < 22050; ++i) {
        level *= perSample;
    }
    EXPECT_NEAR(level, std::exp(-1.0), 1e-10);
}

}  // namespace
