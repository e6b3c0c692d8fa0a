// The suite's judges on inputs made here: frames from the renderer itself (so the silent
// spiral's model is held to what the show draws), recordings made by the show's volume law
// and its faults, and window traces made by the show's motion law and its faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/check_report.h"
#include "tests/e2e/image_files.h"
#include "tests/e2e/motion_checks.h"
#include "tests/e2e/picture_checks.h"
#include "tests/e2e/show_model.h"
#include "tests/e2e/sound_checks.h"
#include "visual/surfaces.h"

namespace {

uint32_t NextNoise(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// A picture with structure in both directions, so that flips and shifts show.
GreyPicture MakePicture() {
    GreyPicture picture;
    picture.width = kShowWidth;
    picture.height = kShowHeight;
    picture.value.resize(static_cast<size_t>(kShowWidth) * kShowHeight);
    for (int y = 0; y < kShowHeight; ++y)
        for (int x = 0; x < kShowWidth; ++x)
            picture.value[static_cast<size_t>(y) * kShowWidth + x] =
                static_cast<uint8_t>((x * 3 + y * y / 7 + (x / 40 + y / 25) * 37) % 256);
    return picture;
}

// The renderer's frame after running frames every `stepMs` over the 200 ms up to `elapsedMs`
// (long enough for the fields to forget their cleared start), with a history of silence or of
// loud music (a bass and a higher tone).
RgbImage RenderedFrame(const GreyPicture& picture, double elapsedMs, bool loud, double stepMs = 4) {
    std::memset(GlowField, 0, sizeof GlowField);
    std::memset(DepthField, 0, sizeof DepthField);
    for (int y = 0; y < kShowHeight; ++y)
        for (int x = 0; x < kShowWidth; ++x) BackgroundImage[y][x] = static_cast<uint8_t>(picture.At(x, y) >> 1);
    constexpr double kTwoPi = 6.283185307179586;
    for (int i = 0; i < kHistoryLength; ++i) {
        const double music = 5600 * std::sin(kTwoPi * 80 * i / 44100) + 2400 * std::sin(kTwoPi * 440 * i / 44100);
        SampleHistory.samples[i].store(loud ? static_cast<int16_t>(music) : 0);
    }
    SampleHistory.writeCounter.store(0);
    ExitDepthOffset = 0;
    for (double t = elapsedMs - 200; t <= elapsedMs; t += stepMs) {
        ElapsedTime = t;
        RenderFrame();
    }
    RgbImage image;
    image.width = kShowWidth;
    image.height = kShowHeight;
    image.rgb.resize(static_cast<size_t>(kShowWidth) * kShowHeight * 3);
    for (int y = 0; y < kShowHeight; ++y)
        for (int x = 0; x < kShowWidth; ++x) {
            const uint32_t pixel = FrameBuffer[y][x];
            uint8_t* out = &image.rgb[3 * (static_cast<size_t>(y) * kShowWidth + x)];
            out[0] = static_cast<uint8_t>(pixel >> 16);
            out[1] = static_cast<uint8_t>(pixel >> 8);
            out[2] = static_cast<uint8_t>(pixel);
        }
    return image;
}

// Runs one check and gives back its verdict lines.
template <typename Check>
std::string Verdicts(Check check, bool& allPassed) {
    CheckReport report;
    testing::internal::CaptureStdout();
    check(report);
    const std::string lines = testing::internal::GetCapturedStdout();
    allPassed = report.AllPassed();
    return lines;
}

bool Has(const std::string& lines, const std::string& verdict) { return lines.find(verdict) != std::string::npos; }

class PictureChecks : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        picture = MakePicture();
        silentFrame = RenderedFrame(picture, 3000, false);
        laterFrame = RenderedFrame(picture, 3200, false);
        loudFrame = RenderedFrame(picture, 3000, true);
    }
    static GreyPicture picture;
    static RgbImage silentFrame, laterFrame, loudFrame;
};
GreyPicture PictureChecks::picture;
RgbImage PictureChecks::silentFrame, PictureChecks::laterFrame, PictureChecks::loudFrame;

TEST_F(PictureChecks, RenderedFramesShowThePictureTheRightWayRound) {
    for (const RgbImage* frame : {&silentFrame, &loudFrame}) {
        bool passed = false;
        const std::string lines =
            Verdicts([&](CheckReport& r) { CheckPicture("p", *frame, picture, PictureLimits{}, r); }, passed);
        EXPECT_TRUE(passed) << lines;
        EXPECT_FALSE(Has(lines, "too like the picture")) << lines;
    }
}

TEST_F(PictureChecks, PictureUpsideDownOrShiftedFails) {
    GreyPicture flipped = picture, shifted = picture;
    for (int y = 0; y < kShowHeight; ++y)
        for (int x = 0; x < kShowWidth; ++x) {
            flipped.value[static_cast<size_t>(y) * kShowWidth + x] = static_cast<uint8_t>(picture.At(x, kShowHeight - 1 - y));
            shifted.value[static_cast<size_t>(y) * kShowWidth + x] =
                static_cast<uint8_t>(picture.At(x, y + 1 < kShowHeight ? y + 1 : y));
        }
    for (const GreyPicture* wrong : {&flipped, &shifted}) {
        bool passed = true;
        const std::string lines =
            Verdicts([&](CheckReport& r) { CheckPicture("p", silentFrame, *wrong, PictureLimits{}, r); }, passed);
        EXPECT_FALSE(passed) << lines;
        EXPECT_TRUE(Has(lines, "FAIL p-exact") || Has(lines, "FAIL p-placement")) << lines;
    }
}

// A picture placed wrongly where it can still show its exact colours over a fifth of the window
// and more: where the wrong placement makes no difference (a symmetric band, black rows, columns
// of one value), or where only part of the picture is placed wrongly. Only the placement can
// tell these from the picture as placed.
TEST_F(PictureChecks, AWronglyPlacedPictureFailsOnItsPlacementAlone) {
    using Place = int (*)(const GreyPicture&, int, int);  // the file's value shown at x, y
    const Place mirrored = [](const GreyPicture& p, int x, int y) { return p.At(kShowWidth - 1 - x, y); };
    const Place flipped = [](const GreyPicture& p, int x, int y) { return p.At(x, kShowHeight - 1 - y); };
    const Place unhalved = [](const GreyPicture& p, int x, int y) { return std::min(255, 2 * p.At(x, y)); };
    const Place shifted = [](const GreyPicture& p, int x, int y) { return p.At(x, y > 0 ? y - 1 : y); };
    const Place asPlaced = [](const GreyPicture& p, int x, int y) { return p.At(x, y); };
    // The file: this picture, except where `same` holds, there `sameValue` (which the wrong
    // placement leaves as it is).
    using Same = bool (*)(int, int);
    const Same threeRowsInFive = [](int, int y) { return y % 5 < 3; };
    const Same threeColumnsInFive = [](int x, int) { return x % 5 < 3; };
    const Same nowhere = [](int, int) { return false; };
    struct Case {
        const char* what;
        Same same;
        Place sameValue;  // applied to the unchanged picture
        Place shown;
        bool (*wrongHere)(int y);  // rows the wrong placement is shown in; the rest as placed
        const char* named;         // how the verdict names the wrong placement
    };
    const auto everyRow = [](int) { return true; };
    const auto everyThirdRow = [](int y) { return y % 3 == 0; };
    const Case cases[] = {
        {"mirrored, three rows in five symmetric", threeRowsInFive,
         [](const GreyPicture& p, int x, int y) { return p.At(std::min(x, kShowWidth - 1 - x), y); }, mirrored,
         everyRow, "as mirrored (too many)"},
        {"upside down, three columns in five symmetric", threeColumnsInFive,
         [](const GreyPicture& p, int x, int y) { return p.At(x, std::min(y, kShowHeight - 1 - y)); }, flipped,
         everyRow, "as stored order (upside down) (too many)"},
        {"unhalved, three rows in five black", threeRowsInFive, [](const GreyPicture&, int, int) { return 0; },
         unhalved, everyRow, "as unhalved (too many)"},
        {"shifted one row, three columns in five of one value", threeColumnsInFive,
         [](const GreyPicture& p, int x, int) { return p.At(x, 0); }, shifted, everyRow,
         "as shifted one row (too many)"},
        {"mirrored in every third row", nowhere, asPlaced, mirrored, everyThirdRow, "as mirrored (too many)"},
        {"unhalved in every third row", nowhere, asPlaced, unhalved, everyThirdRow, "as unhalved (too many)"},
    };
    for (const Case& c : cases) {
        GreyPicture file = picture, shown = picture;
        for (int y = 0; y < kShowHeight; ++y)
            for (int x = 0; x < kShowWidth; ++x)
                if (c.same(x, y))
                    file.value[static_cast<size_t>(y) * kShowWidth + x] =
                        static_cast<uint8_t>(c.sameValue(picture, x, y));
        for (int y = 0; y < kShowHeight; ++y)
            for (int x = 0; x < kShowWidth; ++x)
                shown.value[static_cast<size_t>(y) * kShowWidth + x] =
                    static_cast<uint8_t>(c.wrongHere(y) ? c.shown(file, x, y) : file.At(x, y));

        bool passed = false;
        std::string lines = Verdicts(
            [&](CheckReport& r) { CheckPicture("p", RenderedFrame(file, 3000, false), file, PictureLimits{}, r); },
            passed);
        EXPECT_TRUE(passed) << c.what << ": the picture as placed\n" << lines;
        lines = Verdicts(
            [&](CheckReport& r) { CheckPicture("p", RenderedFrame(shown, 3000, false), file, PictureLimits{}, r); },
            passed);
        EXPECT_TRUE(Has(lines, "PASS p-colours")) << c.what << "\n" << lines;
        EXPECT_TRUE(Has(lines, "PASS p-exact")) << c.what << "\n" << lines;
        EXPECT_TRUE(Has(lines, "FAIL p-placement")) << c.what << "\n" << lines;
        EXPECT_TRUE(Has(lines, c.named)) << c.what << "\n" << lines;
    }
}

// A faint haze of glow over the picture as placed adds a little to each pixel it covers, and
// where the picture a row up is a little brighter it shows that colour by chance: scattered
// pixels that side with a picture shifted one row. They must not outvote the picture as placed.
TEST_F(PictureChecks, AHazeThatMatchesAShiftedPictureHereAndThereDoesNotMovePlacement) {
    // Brighter upwards, so that the row above is the brighter one nearly everywhere.
    GreyPicture upwards = picture;
    for (int y = 0; y < kShowHeight; ++y)
        for (int x = 0; x < kShowWidth; ++x)
            upwards.value[static_cast<size_t>(y) * kShowWidth + x] = picture.At(x, kShowHeight - 1 - y);
    RgbImage hazy = RenderedFrame(upwards, 3000, false);
    long matched = 0;
    for (int y = 1; y < kShowHeight; ++y)
        for (int x = 0; x < kShowWidth; ++x) {
            const int below = upwards.At(x, y) / 2, above = upwards.At(x, y - 1) / 2;
            const int glow = above - below;
            const bool showsPicture = hazy.Red(x, y) == PictureRed(upwards.At(x, y)) &&
                                      hazy.Green(x, y) == PictureCyan(upwards.At(x, y));
            // Never three in a row: a haze with gaps.
            if (x % 3 == 2 || glow <= 0 || glow > kGlowOverPictureMax || !showsPicture) continue;
            uint8_t* pixel = &hazy.rgb[3 * (static_cast<size_t>(y) * kShowWidth + x)];
            pixel[0] = static_cast<uint8_t>(PictureRed(upwards.At(x, y - 1)));
            pixel[1] = pixel[2] = static_cast<uint8_t>(PictureCyan(upwards.At(x, y - 1)));
            ++matched;
        }
    ASSERT_GT(matched, 10000) << "a haze too thin to tell";
    bool passed = false;
    const std::string lines =
        Verdicts([&](CheckReport& r) { CheckPicture("p", hazy, upwards, PictureLimits{}, r); }, passed);
    EXPECT_TRUE(Has(lines, "PASS p-placement")) << matched << " pixels of haze\n" << lines;
}

// A frame as a desktop scaled `scale` times shows it: each pixel repeated, or, where told, each
// square blended with its neighbours' as a smoothing enlargement would.
RgbImage Enlarged(const RgbImage& frame, int scale, bool smoothed = false) {
    RgbImage large;
    large.width = frame.width * scale;
    large.height = frame.height * scale;
    large.rgb.resize(3 * static_cast<size_t>(large.width) * large.height);
    for (int y = 0; y < large.height; ++y)
        for (int x = 0; x < large.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const auto at = [&](int px, int py) {
                    px = std::min(px, frame.width - 1);
                    py = std::min(py, frame.height - 1);
                    return frame.rgb[3 * (static_cast<size_t>(py) * frame.width + px) + c];
                };
                const int sx = x / scale, sy = y / scale;
                const int value = smoothed && x % scale == scale - 1 ? (at(sx, sy) + at(sx + 1, sy)) / 2 : at(sx, sy);
                large.rgb[3 * (static_cast<size_t>(y) * large.width + x) + c] = static_cast<uint8_t>(value);
            }
    return large;
}

TEST_F(PictureChecks, OnAScaledDesktopEachPixelIsASquareOfTheFrame) {
    struct Case {
        const char* what;
        RgbImage shot;
        int scale;
        bool squares;  // the squares' verdict
        bool picture;  // the picture's, where the squares were read
    };
    RgbImage oneOff = Enlarged(silentFrame, 2);
    oneOff.rgb[3 * (static_cast<size_t>(401) * oneOff.width + 801)] ^= 1;  // one screen pixel of one square
    RgbImage mirrored = silentFrame;
    for (int y = 0; y < kShowHeight; ++y)
        for (int x = 0; x < kShowWidth; ++x)
            for (int c = 0; c < 3; ++c)
                mirrored.rgb[3 * (static_cast<size_t>(y) * kShowWidth + x) + c] =
                    silentFrame.rgb[3 * (static_cast<size_t>(y) * kShowWidth + kShowWidth - 1 - x) + c];
    const Case cases[] = {
        {"twice", Enlarged(silentFrame, 2), 2, true, true},
        {"three times", Enlarged(loudFrame, 3), 3, true, true},
        {"one screen pixel off its square", oneOff, 2, false, true},
        {"smoothed, not repeated", Enlarged(silentFrame, 2, true), 2, false, true},
        {"squares of another picture", Enlarged(mirrored, 2), 2, true, false},
        {"the window at its own size", silentFrame, 2, false, false},
        {"twice, judged as three times", Enlarged(silentFrame, 2), 3, false, false},
    };
    for (const Case& c : cases) {
        bool passed = false;
        RgbImage pixels;
        const std::string lines = Verdicts(
            [&](CheckReport& r) {
                CheckSquarePixels("s", c.shot, c.scale, pixels, r);
                if (pixels.width > 0) CheckPicture("p", pixels, picture, PictureLimits{}, r);
            },
            passed);
        EXPECT_TRUE(Has(lines, c.squares ? "PASS s:" : "FAIL s:")) << c.what << "\n" << lines;
        const bool pictureShown = Has(lines, "PASS p-colours") && Has(lines, "PASS p-exact") &&
                                  !Has(lines, "FAIL p-placement");
        EXPECT_EQ(pictureShown, c.picture) << c.what << "\n" << lines;
    }
}

TEST_F(PictureChecks, SwappedChannelsBreakTheColourForm) {
    RgbImage swapped = silentFrame;
    for (size_t i = 0; i < swapped.rgb.size(); i += 3) std::swap(swapped.rgb[i], swapped.rgb[i + 2]);
    bool passed = true;
    const std::string lines =
        Verdicts([&](CheckReport& r) { CheckPicture("p", swapped, picture, PictureLimits{}, r); }, passed);
    EXPECT_TRUE(Has(lines, "FAIL p-colours")) << lines;
}

TEST_F(PictureChecks, SpiralMovesBetweenFramesButNotInOne) {
    bool passed = false;
    std::string lines = Verdicts(
        [&](CheckReport& r) { CheckSpiralMoves("m", silentFrame, laterFrame, picture, SpiralMotionLimits{}, r); },
        passed);
    EXPECT_TRUE(passed) << lines;
    lines = Verdicts(
        [&](CheckReport& r) { CheckSpiralMoves("m", silentFrame, silentFrame, picture, SpiralMotionLimits{}, r); },
        passed);
    EXPECT_TRUE(Has(lines, "PASS m-visible")) << lines;
    EXPECT_TRUE(Has(lines, "FAIL m-moves")) << lines;
}

TEST_F(PictureChecks, PictureAloneShowsNoSpiral) {
    RgbImage bare = silentFrame;
    for (int y = 0; y < kShowHeight; ++y)
        for (int x = 0; x < kShowWidth; ++x) {
            uint8_t* out = &bare.rgb[3 * (static_cast<size_t>(y) * kShowWidth + x)];
            out[0] = static_cast<uint8_t>(PictureRed(picture.At(x, y)));
            out[1] = out[2] = static_cast<uint8_t>(PictureCyan(picture.At(x, y)));
        }
    bool passed = true;
    const std::string lines =
        Verdicts([&](CheckReport& r) { CheckSpiralMoves("m", bare, bare, picture, SpiralMotionLimits{}, r); }, passed);
    EXPECT_TRUE(Has(lines, "FAIL m-visible")) << lines;
}

TEST_F(PictureChecks, SilentSpiralFoundAtItsFrameTimeAndLoudOneRejected) {
    bool passed = false;
    std::string lines = Verdicts(
        [&](CheckReport& r) { CheckSilentSpiral("s", silentFrame, picture, 2000, 4000, SilentSpiralLimits{}, r); },
        passed);
    EXPECT_TRUE(passed) << lines;
    EXPECT_TRUE(Has(lines, "best at 299") || Has(lines, "best at 3000 ms")) << lines;

    lines = Verdicts(
        [&](CheckReport& r) { CheckSilentSpiral("s", loudFrame, picture, 2000, 4000, SilentSpiralLimits{}, r); },
        passed);
    EXPECT_FALSE(passed) << lines;
}

TEST_F(PictureChecks, WithSoundTheSpiralIsTheMusicsNotSilences) {
    // A spiral that ignores the music is visible and moves (it passed the earlier checks), but
    // it lies just where silence puts it.
    bool passed = false;
    std::string lines = Verdicts(
        [&](CheckReport& r) {
            CheckSpiralMoves("m", silentFrame, laterFrame, picture, SpiralMotionLimits{}, r);
            CheckSpiralHearsMusic("h", {silentFrame, laterFrame}, picture, 2000, 4000, MusicSpiralLimits{}, r);
        },
        passed);
    EXPECT_TRUE(Has(lines, "PASS m-visible")) << lines;
    EXPECT_TRUE(Has(lines, "PASS m-moves")) << lines;
    EXPECT_TRUE(Has(lines, "FAIL h:")) << lines;

    lines = Verdicts(
        [&](CheckReport& r) {
            CheckSpiralHearsMusic("h", {silentFrame, loudFrame}, picture, 2000, 4000, MusicSpiralLimits{}, r);
        },
        passed);
    EXPECT_TRUE(passed) << lines;
}

// --- recordings

constexpr long kSongLength = 5 * kSampleRate;
constexpr long kSongLeadingZeros = 100;
constexpr long kPassSamples = 882;  // the pump's 20 ms between two refills

std::vector<int16_t> MakeSong() {
    std::vector<int16_t> song(kSongLength);
    uint32_t noise = 11;
    for (long i = kSongLeadingZeros; i < kSongLength; ++i)
        song[i] = static_cast<int16_t>(static_cast<int>(NextNoise(noise) % 24001) - 12000);
    return song;
}

struct Recording {
    std::vector<int16_t> samples;
    long request = 0;  // index of the exit request
};

// Silence, then the song looping from its start; from `fadeFrom` on each pass is scaled by the
// volume `volumeAt(ms into the fade)`; from `cutAt` on silence again (the stream closed).
template <typename Volume>
Recording Record(const std::vector<int16_t>& song, long lead, long fadeFrom, long cutAt, long total, Volume volumeAt) {
    Recording r;
    r.samples.assign(total, 0);
    for (long i = lead; i < cutAt && i < total; ++i) {
        const int s = song[(i - lead) % kSongLength];
        double volume = 1.0;
        if (i >= fadeFrom) {
            const long passStart = fadeFrom + (i - fadeFrom) / kPassSamples * kPassSamples;
            volume = std::max(0.0, volumeAt((passStart - fadeFrom) * 1000.0 / kSampleRate));
        }
        r.samples[i] = static_cast<int16_t>(static_cast<int>(s * volume));
    }
    return r;
}

double ShowFade(double ms) { return 1.0 - 0.002 * ms; }

class SoundChecks : public ::testing::Test {
protected:
    std::vector<int16_t> song = MakeSong();
    static constexpr long kLead = 9000;
    static constexpr long kRequest = kLead + 3 * kSampleRate;
    static constexpr long kLatency = kSampleRate * 15 / 100;  // request to the first quieter sample
    static constexpr long kTotal = kRequest + 2 * kSampleRate;

    std::string Fade(const Recording& r, bool& passed) {
        return Verdicts([&](CheckReport& report) { CheckFade("f", r.samples, song, r.request, FadeLimits{}, report); },
                        passed);
    }
};

TEST_F(SoundChecks, SongFoundFromItsFirstSampleAndItsExactRunMeasured) {
    Recording r = Record(song, kLead, kTotal, kTotal, kTotal, ShowFade);
    const long glitch = kLead + 2 * kSampleRate;
    r.samples[glitch] = static_cast<int16_t>(r.samples[glitch] + 1);
    const SongStart start = FindSongStart(r.samples, song);
    ASSERT_TRUE(start.found);
    EXPECT_EQ(start.recordingIndex, kLead);
    EXPECT_EQ(start.exactRun, glitch - kLead);

    bool passed = false;
    Verdicts([&](CheckReport& report) { CheckSongPlays("s", r.samples, song, 1.5, report); }, passed);
    EXPECT_TRUE(passed);
    const std::string lines =
        Verdicts([&](CheckReport& report) { CheckSongPlays("s", r.samples, song, 2.5, report); }, passed);
    EXPECT_FALSE(passed) << lines;
}

// A late stream: `zeros` samples of silence in place of what was recorded from `at`, after
// which the recording goes on `skip` samples later than it stopped (negative: it repeats).
Recording WithGap(const Recording& clean, long at, long zeros, long skip) {
    Recording r = clean;
    const long size = static_cast<long>(clean.samples.size());
    for (long i = at; i < size; ++i) {
        const long from = i - zeros + skip;
        r.samples[i] = i < at + zeros || from >= size ? 0 : clean.samples[from];
    }
    return r;
}

TEST_F(SoundChecks, InsertedSilenceIsPassedOverButASkipARepeatOrAChangeIsNot) {
    const Recording clean = Record(song, kLead, kTotal, kTotal, kTotal, ShowFade);
    const long at = kLead + kSampleRate;
    // Silence inserted, the song going on where it stopped; silence in which the server dropped
    // what came too late, the song going on about as far as the silence lasted; and a few
    // samples the server's monitor lost.
    const Recording gaps =
        WithGap(WithGap(WithGap(clean, at, 215, 0), at + kSampleRate, 82, 107), at + 2 * kSampleRate, 0, 3);
    const SongStart start = FindSongStart(gaps.samples, song);
    ASSERT_EQ(start.places.size(), 3u);
    EXPECT_EQ(start.places[0].recordingIndex, at);
    EXPECT_EQ(start.places[0].silence, 215);
    EXPECT_EQ(start.places[0].skipped, 0);
    EXPECT_EQ(start.places[1].silence, 82);
    EXPECT_EQ(start.places[1].skipped, 107);
    EXPECT_EQ(start.places[2].silence, 0);
    EXPECT_EQ(start.places[2].skipped, 3);
    EXPECT_GT(start.exactRun, 3 * kSampleRate);

    // What the earlier judge passed over too: samples skipped without silence (as a pump that
    // hands out the whole ring would), or more of them than the silence lasted.
    struct Case {
        const char* what;
        long zeros, skip;
    };
    const Case cases[] = {
        {"65 samples skipped", 0, 65},
        {"a whole ring skipped", 0, 4096},
        {"far more skipped than the silence", 100, 300},
        {"silence, then a repeat", 215, -40},
        {"a ring's worth repeated", 0, -4096},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindSongStart(WithGap(clean, at, c.zeros, c.skip).samples, song).exactRun, at - kLead) << c.what;
    // The verdict says what broke the run, for telling the pump's doing from the server's.
    bool passed = true;
    const std::string lines = Verdicts(
        [&](CheckReport& r) { CheckSongPlays("s", WithGap(clean, at, 0, 4096).samples, song, 1.5, r); }, passed);
    EXPECT_TRUE(Has(lines, "then the song 4096 samples on (a skip)); broken off too soon")) << lines;
    EXPECT_FALSE(Has(lines, "too many places lost")) << lines;

    // Under Wine its sound passes over more samples without silence (77 seen on a busy machine),
    // less than one of its 10 ms periods, never a pump pass or a ring's worth.
    const Recording wineDrop = WithGap(clean, at, 0, 77);
    EXPECT_EQ(FindSongStart(wineDrop.samples, song).exactRun, at - kLead);
    const SongStart underWine = FindSongStart(wineDrop.samples, song, kWineDropWithoutSilence);
    ASSERT_EQ(underWine.places.size(), 1u);
    EXPECT_EQ(underWine.places[0].skipped, 77);
    for (long skip : {441L, 882L, 4096L})
        EXPECT_EQ(FindSongStart(WithGap(clean, at, 0, skip).samples, song, kWineDropWithoutSilence).exactRun, at - kLead)
            << skip << " samples skipped under Wine";

    Recording changed = clean;
    changed.samples[at] = static_cast<int16_t>(changed.samples[at] / 2);
    EXPECT_EQ(FindSongStart(changed.samples, song).exactRun, at - kLead);
}

// A show stopped a second and let go on: the song pauses and must go on where it was, and stay
// so; what the stop used to bring (a replay, a skip at once, a ring skipped a little later) fails.
TEST_F(SoundChecks, AfterAPauseTheSongGoesOnWhereItWasAndStaysSo) {
    const Recording clean = Record(song, kLead, kTotal, kTotal, kTotal, ShowFade);
    const long at = kLead + kSampleRate;
    const long second = kSampleRate;
    const long soonAfter = at + second + kSampleRate * 93 / 1000;  // where the ring's skip came
    struct Case {
        const char* what;
        Recording recording;
        bool passes;
    };
    const Case cases[] = {
        {"a pause of a second, going on where it was", WithGap(clean, at, second, 0), true},
        {"the same, 160 samples further: what the server had in hand", WithGap(clean, at, second, 160), true},
        {"a pause, then 20 ms skipped", WithGap(clean, at, second, 882), false},
        {"the same, and a short silence of the server's later", WithGap(WithGap(clean, at, second, 0), at + 2 * second, 200, 0),
         true},
        {"a pause, then a replay of 20 ms", WithGap(clean, at, second, -882), false},
        {"a pause, then 70 ms skipped", WithGap(clean, at, second, 3083), false},
        {"a pause, then on as far as it lasted", WithGap(clean, at, second, second), false},
        {"a pause, then a ring skipped 93 ms later", WithGap(WithGap(clean, at, second, 0), soonAfter, 0, 4096), false},
        {"a pause too short to be the stop", WithGap(clean, at, second / 10, 0), false},
        {"no pause at all", clean, false},
    };
    for (const Case& c : cases) {
        bool passed = !c.passes;
        const std::string lines = Verdicts(
            [&](CheckReport& r) { CheckSongResumesAfterPause("p", c.recording.samples, song, 0.5, 2, r); }, passed);
        EXPECT_EQ(passed, c.passes) << c.what << "\n" << lines;
    }
}

TEST_F(SoundChecks, LosingItsPlaceMoreThanAFewTimesFails) {
    const Recording clean = Record(song, kLead, kTotal, kTotal, kTotal, ShowFade);
    struct Case {
        const char* what;
        int places;
        long zeros, skip;
        bool passes;
        const char* why;  // how a failure says what broke (the retry of a run reads it)
    };
    const Case cases[] = {
        {"three short silences", 3, 300, 100, true, ""},
        {"four short silences", 4, 300, 100, false, "; too many places lost"},
        // Passed before: 20 samples dropped at every 20 ms pass of the pump.
        {"20 samples dropped at every pass", 1000, 0, 20, false, "; broken off too soon"},
        {"20 samples of silence at every pass", 1000, 20, 0, false, "; too many places lost"},
    };
    for (const Case& c : cases) {
        Recording r = clean;
        for (int k = 0; k < c.places; ++k) {
            const long at = kLead + kSampleRate / 2 + k * kPassSamples;
            if (at + kPassSamples >= kTotal) break;
            r = WithGap(r, at, c.zeros, c.skip);
        }
        bool passed = !c.passes;
        const std::string lines =
            Verdicts([&](CheckReport& report) { CheckSongPlays("s", r.samples, song, 3, report); }, passed);
        EXPECT_EQ(passed, c.passes) << c.what << "\n" << lines;
        EXPECT_TRUE(Has(lines, std::string(c.why) + "\n")) << c.what << "\n" << lines;
    }
}

TEST_F(SoundChecks, SongAtAnotherVolumeOrNotAtAllIsNotFound) {
    Recording quiet = Record(song, kLead, kLead, kTotal, kTotal, [](double) { return 0.5; });
    EXPECT_FALSE(FindSongStart(quiet.samples, song).found);
    EXPECT_FALSE(FindSongStart(std::vector<int16_t>(kTotal, 0), song).found);
}

TEST_F(SoundChecks, TheShowsFadeCutByTheStreamsEndPasses) {
    Recording r = Record(song, kLead, kRequest + kLatency, kRequest + kLatency + kSampleRate * 4 / 10, kTotal, ShowFade);
    r.request = kRequest;
    bool passed = false;
    const std::string lines = Fade(r, passed);
    EXPECT_TRUE(passed) << lines;
}

TEST_F(SoundChecks, TheShowsFadeToSilencePasses) {
    Recording r = Record(song, kLead, kRequest + kLatency, kTotal - kSampleRate / 2, kTotal, ShowFade);
    r.request = kRequest;
    bool passed = false;
    const std::string lines = Fade(r, passed);
    EXPECT_TRUE(passed) << lines;
    EXPECT_TRUE(Has(lines, "0.1 at")) << lines;
}

TEST_F(SoundChecks, AFadeWithInsertedSilenceBeforeAndInItPasses) {
    const long fade = kRequest + kLatency;
    const Recording clean = Record(song, kLead, fade, fade + kSampleRate * 4 / 10, kTotal, ShowFade);
    Recording r = WithGap(WithGap(clean, fade + kSampleRate / 10, 300, 250), kLead + kSampleRate, 215, 196);
    r.request = kRequest;
    bool passed = false;
    const std::string lines = Fade(r, passed);
    EXPECT_TRUE(passed) << lines;
    EXPECT_TRUE(Has(lines, "1 place where the stream lost its place")) << lines;
    EXPECT_TRUE(Has(lines, "300 samples of silence, 250 of song dropped")) << lines;
}

TEST_F(SoundChecks, ABreakJustBeforeTheRequestIsTheSongChecksNotTheFades) {
    const long fade = kRequest + kLatency;
    const Recording clean = Record(song, kLead, fade, fade + kSampleRate * 4 / 10, kTotal, ShowFade);
    Recording r = WithGap(clean, kRequest - kSampleRate / 5, 0, 4096);  // a whole ring skipped
    r.request = kRequest;
    bool passed = false;
    std::string lines = Fade(r, passed);
    EXPECT_TRUE(passed) << lines;
    lines = Verdicts([&](CheckReport& report) { CheckSongPlays("s", r.samples, song, 3, report); }, passed);
    EXPECT_FALSE(passed) << lines;
}

TEST_F(SoundChecks, FaultyFadesFailTheirCheck) {
    struct Case {
        const char* what;
        long fadeFrom;
        long cutAt;
        double (*volume)(double);
        const char* failing;
    };
    const long fade = kRequest + kLatency;
    const Case cases[] = {
        {"cut without fade", fade, fade, ShowFade, "FAIL f-falls"},
        {"fade far too fast", fade, kTotal, [](double ms) { return 1.0 - 0.01 * ms; }, "FAIL f-rate"},
        {"fade far too slow", fade, kTotal, [](double ms) { return 1.0 - 0.0005 * ms; }, "FAIL f-silence"},
        {"volume rising again", fade, kTotal, [](double ms) { return ms < 200 ? 1.0 - 0.002 * ms : 1.0 - 0.001 * (ms - 200); },
         "FAIL f-falls"},
        {"fade long after the request", kRequest + 2 * kSampleRate / 1, kTotal, ShowFade, "FAIL f-start"},
        // These passed before: 1.9 times too fast and 0.92 s late, or either alone.
        {"fade 1.9 times too fast, 0.92 s late", kRequest + kSampleRate * 92 / 100, kTotal,
         [](double ms) { return 1.0 - 0.0038 * ms; }, "FAIL f-start"},
        {"fade 1.9 times too fast", fade, kTotal, [](double ms) { return 1.0 - 0.0038 * ms; }, "FAIL f-rate"},
        {"fade 0.92 s late", kRequest + kSampleRate * 92 / 100, kTotal, ShowFade, "FAIL f-start"},
        {"fade 1.5 times too slow", fade, kTotal, [](double ms) { return 1.0 - 0.002 / 1.5 * ms; }, "FAIL f-rate"},
        {"fade curved, 0.9 to 0.5 in 0.2 s", fade, kTotal, [](double ms) { return std::exp(-std::log(1.8) / 200 * ms); },
         "FAIL f-rate"},
    };
    for (const Case& c : cases) {
        Recording r = Record(song, kLead, c.fadeFrom, c.cutAt, kTotal + 2 * kSampleRate, c.volume);
        r.request = kRequest;
        bool passed = true;
        const std::string lines = Fade(r, passed);
        EXPECT_FALSE(passed) << c.what << "\n" << lines;
        EXPECT_TRUE(Has(lines, c.failing)) << c.what << "\n" << lines;
    }
}

TEST_F(SoundChecks, SilenceMeansNotASingleSample) {
    std::vector<int16_t> recording(kSampleRate, 0);
    bool passed = false;
    Verdicts([&](CheckReport& r) { CheckSilence("q", recording, r); }, passed);
    EXPECT_TRUE(passed);
    recording[kSampleRate / 2] = -1;
    Verdicts([&](CheckReport& r) { CheckSilence("q", recording, r); }, passed);
    EXPECT_FALSE(passed);
}

// --- window traces

constexpr Screen kScreen{1024, 768};

struct TracePlan {
    double dropScale = 1.0;      // stretches the drop's time
    double exitAt = 6000;        // ms after the loop began; the request
    bool fall = true;            // false: destroyed at once on the request, as a close does
    double fallLimit = 1e9;      // the fall offset stops growing here (a window that never leaves)
    double fallScale = 1.0;      // stretches the fall's time
    double bobHeight = 60;       // px
    double inputLagMs = 0;       // from the request to the show's taking it
    double stallAt = -1;         // ms after the loop began: the show stands still, then catches up
    double stallMs = 0;
    double edgeY = 1e9;          // the window system keeps the window's top at this y at most
    double edgeStallMs = 0;      // and the show stands still that long once the window is there
    double fallDrift = 0;        // px a ms the window moves sideways as it falls
    // From this many ms after the request, readings only every readingGapMs (a browser's frames
    // far apart on a busy machine); the window's going is seen at the next of them.
    double sparseAfterMs = -1;
    long long readingGapMs = 10;
};

// Samples every 10 ms from the window's creation: 100 ms at its creation place, then the show's
// motion law, until destroyed. Times from 1,000,000 ms.
WindowTrace MakeTrace(const TracePlan& plan, long long& requestMs) {
    WindowTrace trace;
    const long long created = 1000000;
    const long long loopStart = created + 100;
    requestMs = loopStart + static_cast<long long>(plan.exitAt);
    const double restY = RestY(kScreen.height);
    const double takenMs = static_cast<double>(requestMs) + plan.inputLagMs;
    double stallFrom = plan.stallAt, stallTo = plan.stallAt + plan.stallMs;  // ms after the loop began
    bool stalledAtTheEdge = false;
    const long long sparseFrom = plan.sparseAfterMs >= 0 ? requestMs + static_cast<long long>(plan.sparseAfterMs) : -1;
    const auto read = [&](long long t) { return sparseFrom < 0 || t < sparseFrom || (t - sparseFrom) % plan.readingGapMs == 0; };
    long long destroyedAt = -1;
    for (long long t = created; t < loopStart + 20000; t += 10) {
        double y = -1000;
        if (t >= loopStart) {
            // A stalled show leaves the window where its last frame put it.
            double shown = static_cast<double>(t - loopStart);
            if (stallFrom >= 0 && shown >= stallFrom && shown < stallTo) shown = stallFrom;
            const double shownAt = static_cast<double>(loopStart) + shown;
            const double elapsed = shown / plan.dropScale;
            double d = 0.01 * (0.4 * elapsed) * (0.4 * elapsed) - 1000;
            if (d > 0) d = 0;
            if (shownAt >= takenMs) {
                if (!plan.fall) {
                    destroyedAt = t;
                    break;
                }
                const double e = 0.4 * (shownAt - takenMs) / plan.fallScale;
                d = std::min(0.02 * e * e, plan.fallLimit);
                if (d > kScreen.height + 100) {
                    destroyedAt = t;
                    break;
                }
            }
            double bob = std::sin(0.0015 * shown);
            if (bob > 0) bob = -bob;
            y = restY + plan.bobHeight * bob + d;
            if (y >= plan.edgeY) {
                y = plan.edgeY;
                if (!stalledAtTheEdge) {
                    stalledAtTheEdge = true;
                    stallFrom = shown;
                    stallTo = shown + plan.edgeStallMs;
                }
            }
        }
        const double drift = t >= takenMs ? plan.fallDrift * (static_cast<double>(t) - takenMs) : 0;
        if (read(t))
            trace.samples.push_back({t, t >= created + 50, WindowX(kScreen.width) + static_cast<int>(drift),
                                     static_cast<int>(y), kShowWidth, kShowHeight});
    }
    if (destroyedAt >= 0) {
        trace.gone = true;
        trace.goneMs = destroyedAt;
        while (!read(trace.goneMs)) trace.goneMs += 10;
    }
    return trace;
}

// The drop, the rest (its last 4 s before the request) and the fall, judged on one trace.
std::string MotionVerdicts(const TracePlan& plan, bool& passed) {
    long long request = 0;
    const WindowTrace trace = MakeTrace(plan, request);
    return Verdicts(
        [&](CheckReport& r) {
            CheckDropIn("d", trace, kScreen, DropLimits{}, r);
            CheckResting("r", trace, kScreen, request - 4000, request, r);
            CheckFall("f", trace, kScreen, request, FallLimits{kScreen.height}, r);
        },
        passed);
}

TEST(MotionChecks, TheShowsMotionPassesEveryCheck) {
    struct Case {
        const char* what;
        TracePlan plan;
    };
    TracePlan busy;
    busy.inputLagMs = 60;
    busy.stallAt = 4000;  // where the bob moves fastest
    busy.stallMs = 120;
    const Case cases[] = {
        {"on an idle machine", TracePlan{}},
        {"on a busy machine: the request taken 60 ms late, a frame held 120 ms", busy},
    };
    for (const Case& c : cases) {
        bool passed = false;
        const std::string lines = MotionVerdicts(c.plan, passed);
        EXPECT_TRUE(passed) << c.what << "\n" << lines;
    }
}

// Each of these passed the earlier, wider bounds.
TEST(MotionChecks, MotionOffTheShowsLawFails) {
    struct Case {
        const char* what;
        TracePlan plan;
        const char* failing;
    };
    TracePlan slowDrop, smallBob, fastDrop, longStall;
    slowDrop.dropScale = 1.8;
    smallBob.bobHeight = 15;
    fastDrop.dropScale = 0.8;
    longStall.stallAt = 3300;  // the bob sinking back all the while
    longStall.stallMs = 400;
    const Case cases[] = {
        {"a drop 1.8 times too slow", slowDrop, "FAIL d-arrives"},
        {"a drop 1.25 times too fast", fastDrop, "FAIL d-arrives"},
        {"a bob of 15 px", smallBob, "FAIL r:"},
        {"a show that stands still for 400 ms", longStall, "FAIL r:"},
    };
    for (const Case& c : cases) {
        bool passed = true;
        const std::string lines = MotionVerdicts(c.plan, passed);
        EXPECT_FALSE(passed) << c.what << "\n" << lines;
        EXPECT_TRUE(Has(lines, c.failing)) << c.what << "\n" << lines;
    }
}

// The fall by the law from the request (0.02 e^2 px, e = 0.4 x ms): at the bottom after about
// 440 ms, destroyed at 521 ms. Each fault here passed the earlier fixed limits (750 and 900 ms,
// and 1,500 and 2,500 in the browser).
TEST(FallJudge, TheFallIsJudgedByTheShowsLaw) {
    struct Case {
        const char* what;
        TracePlan plan;
        FallLimits limits;
        bool fell;       // the fall's verdict
        bool destroyed;  // the destruction's
    };
    const auto plan = [](auto change) {
        TracePlan p;
        change(p);
        return p;
    };
    const FallLimits linux{kScreen.height};
    FallLimits wine{600};  // as the suite judges Wine (tests/e2e/lib/suite.sh)
    wine.edgeStallMs = 2400;
    // Wine keeps the window still where it last stood above the edge for its 2 s wait for a
    // window manager.
    const auto wineStandAt = [&](double y) {
        return plan([y](TracePlan& p) {
            p.edgeY = y;
            p.edgeStallMs = 2000;
        });
    };
    const TracePlan atTheEdge = wineStandAt(760);
    const Case cases[] = {
        {"the law", TracePlan{}, linux, true, true},
        {"the request taken 60 ms late", plan([](TracePlan& p) { p.inputLagMs = 60; }), linux, true, true},
        {"Wine's stand at the edge, taken 60 ms late", plan([](TracePlan& p) {
             p.edgeY = 760;
             p.edgeStallMs = 2000;
             p.inputLagMs = 60;
         }),
         wine, true, true},
        {"the last readings 200 ms apart", plan([](TracePlan& p) {
             p.sparseAfterMs = 300;
             p.readingGapMs = 200;
         }),
         linux, true, true},
        {"a frame held 120 ms on the way down", plan([](TracePlan& p) {
             p.stallAt = 6200;
             p.stallMs = 120;
         }),
         linux, true, true},
        {"Wine's stand at the edge, judged as Wine", atTheEdge, wine, true, true},
        {"Wine's stand at the edge, judged as the law", atTheEdge, linux, false, false},
        // Seen on a busy machine: the last frame shown before the window left the screen at 693.
        {"Wine's stand a late frame above the edge", wineStandAt(693), wine, true, true},
        {"Wine's stand halfway down", wineStandAt(450), wine, false, true},
        {"a stand a second longer than Wine's wait", plan([](TracePlan& p) {
             p.edgeY = 760;
             p.edgeStallMs = 3000;
         }),
         wine, true, false},
        {"Wine's stand, taken 60 ms late, on a busy machine's late frame", plan([](TracePlan& p) {
             p.edgeY = 693;
             p.edgeStallMs = 2200;
             p.inputLagMs = 60;
         }),
         wine, true, true},
        {"a fall 1.25 times too slow", plan([](TracePlan& p) { p.fallScale = 1.25; }), linux, false, false},
        {"a fall 1.5 times too slow", plan([](TracePlan& p) { p.fallScale = 1.5; }), linux, false, false},
        {"a fall 3 times too slow", plan([](TracePlan& p) { p.fallScale = 3; }), linux, false, false},
        {"a fall 1.25 times too fast", plan([](TracePlan& p) { p.fallScale = 0.8; }), linux, false, false},
        {"a fall 1.1 times too fast", plan([](TracePlan& p) { p.fallScale = 1 / 1.1; }), linux, false, false},
        {"the request taken 200 ms late", plan([](TracePlan& p) { p.inputLagMs = 200; }), linux, true, true},
        {"the request taken 300 ms late", plan([](TracePlan& p) { p.inputLagMs = 300; }), linux, false, true},
        {"a fall 1.25 times too slow, taken 60 ms late", plan([](TracePlan& p) {
             p.fallScale = 1.25;
             p.inputLagMs = 60;
         }),
         linux, false, false},
        {"held at rest 400 ms, then dropped where the law has it by then", plan([](TracePlan& p) {
             p.stallAt = 6000;
             p.stallMs = 400;
         }),
         linux, false, true},
        {"a fall that stops short", plan([](TracePlan& p) { p.fallLimit = 300; }), linux, false, false},
        {"a fall drifting sideways", plan([](TracePlan& p) { p.fallDrift = 0.05; }), linux, false, true},
        {"a window taken away at once", plan([](TracePlan& p) { p.fall = false; }), linux, false, false},
    };
    for (const Case& c : cases) {
        long long request = 0;
        const WindowTrace trace = MakeTrace(c.plan, request);
        bool passed = false;
        const std::string lines =
            Verdicts([&](CheckReport& r) { CheckFall("f", trace, kScreen, request, c.limits, r); }, passed);
        EXPECT_TRUE(Has(lines, c.fell ? "PASS f:" : "FAIL f:")) << c.what << "\n" << lines;
        EXPECT_TRUE(Has(lines, c.destroyed ? "PASS f-destroyed" : "FAIL f-destroyed")) << c.what << "\n" << lines;
    }
}

TEST(MotionChecks, SlowDropOrNoDropFails) {
    TracePlan slow;
    slow.dropScale = 3;
    long long request = 0;
    bool passed = true;
    const WindowTrace slowTrace = MakeTrace(slow, request);
    std::string lines =
        Verdicts([&](CheckReport& r) { CheckDropIn("d", slowTrace, kScreen, DropLimits{}, r); }, passed);
    EXPECT_TRUE(Has(lines, "FAIL d-arrives")) << lines;

    WindowTrace atRest = MakeTrace(TracePlan{}, request);
    atRest.samples.erase(atRest.samples.begin(), atRest.samples.begin() + 200);
    lines = Verdicts([&](CheckReport& r) { CheckDropIn("d", atRest, kScreen, DropLimits{}, r); }, passed);
    EXPECT_TRUE(Has(lines, "FAIL d-above")) << lines;
}

TEST(MotionChecks, LeavingTheRestBandOrStandingStillFails) {
    long long request = 0;
    WindowTrace trace = MakeTrace(TracePlan{}, request);
    trace.samples[300].y = RestY(kScreen.height) + 1;
    bool passed = true;
    std::string lines =
        Verdicts([&](CheckReport& r) { CheckResting("r", trace, kScreen, request - 4000, request, r); }, passed);
    EXPECT_FALSE(passed) << lines;

    trace = MakeTrace(TracePlan{}, request);
    for (WindowSample& s : trace.samples) s.y = RestY(kScreen.height);
    lines = Verdicts([&](CheckReport& r) { CheckResting("r", trace, kScreen, request - 4000, request, r); }, passed);
    EXPECT_FALSE(passed) << lines;
}

TEST(MotionChecks, CloseEndsAtOnceAndAFallIsNoClose) {
    TracePlan close;
    close.fall = false;
    long long request = 0;
    bool passed = false;
    const WindowTrace closed = MakeTrace(close, request);
    std::string lines = Verdicts(
        [&](CheckReport& r) { CheckClosedWithoutFall("c", closed, kScreen, request, CloseLimits{}, r); }, passed);
    EXPECT_TRUE(passed) << lines;

    const WindowTrace fell = MakeTrace(TracePlan{}, request);
    lines = Verdicts(
        [&](CheckReport& r) { CheckClosedWithoutFall("c", fell, kScreen, request, CloseLimits{}, r); }, passed);
    EXPECT_FALSE(passed) << lines;
}

TEST(MotionChecks, TraceFileRoundTrip) {
    const std::string path = testing::TempDir() + "e2e_trace.txt";
    {
        std::ofstream out(path);
        out << "# window 0x400001 \"Quorvanelt Zedeve1\"\n"
               "100 unmapped 192 -1000 640 400\n"
               "110 mapped 192 -800 640 400\n"
               "120 gone\n";
    }
    WindowTrace trace;
    std::string error;
    ASSERT_TRUE(ReadTrace(path, trace, error)) << error;
    ASSERT_EQ(trace.samples.size(), 2u);
    EXPECT_FALSE(trace.samples[0].mapped);
    EXPECT_EQ(trace.samples[1].y, -800);
    EXPECT_TRUE(trace.gone);
    EXPECT_EQ(trace.goneMs, 120);
    std::remove(path.c_str());
}

}  // namespace
