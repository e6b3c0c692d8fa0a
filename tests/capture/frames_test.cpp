// The frames: as many as the length asks for at the frame rate, or fewer when the show ends
// first; the desktop with the window exactly where the show moved it; whole-number enlargement.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/recording/recording.h"
#include "tests/capture/capture_harness.h"

using namespace capturetest;

namespace {

struct LengthCase {
    const char* seconds;
    int fps;
    size_t frames;
};

void PrintTo(const LengthCase& c, std::ostream* out) { *out << c.seconds << " s at " << c.fps << " fps"; }

class RecordingLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(RecordingLength, IsSecondsTimesFps) {
    const LengthCase c = GetParam();
    ScratchFolder scratch;
    const RunResult run = RunCapture({"--seconds", c.seconds, "--fps", std::to_string(c.fps), "--y4m",
                                      scratch / "video.y4m", "--wav", scratch / "sound.wav"});
    ASSERT_EQ(run.exitCode, 0) << run.errorText;
    Y4m video;
    ASSERT_TRUE(ReadY4m(scratch / "video.y4m", &video));
    EXPECT_EQ(video.header, "YUV4MPEG2 W640 H400 F" + std::to_string(c.fps) + ":1 Ip A1:1 C444");
    EXPECT_EQ(video.frames.size(), c.frames);
    Wav sound;
    ASSERT_TRUE(ReadWav(scratch / "sound.wav", &sound));
    // The sound lasts as long as the frames: sample n plays at n / 44,100 s.
    EXPECT_EQ(sound.samples.size(), c.frames * 44100 / c.fps);
    const std::string done = std::to_string(c.frames) + "/" + std::to_string(c.frames) + " frames";
    EXPECT_NE(run.errorText.find(done), std::string::npos) << run.errorText;
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordingLength,
                         ::testing::Values(LengthCase{"1", 60, 60}, LengthCase{"2.5", 24, 60},
                                           LengthCase{"0.5", 7, 4},  // 3.5 frames round to 4
                                           LengthCase{"0.3", 1000, 300}));

TEST(RecordingLength, PngFramesAreNumberedFromZero) {
    ScratchFolder scratch;
    const RunResult run = RunCapture({"--seconds", "0.5", "--fps", "20", "--frames", scratch / "frames"});
    ASSERT_EQ(run.exitCode, 0) << run.errorText;
    const std::vector<std::string> names = ListFolder(scratch / "frames");
    ASSERT_EQ(names.size(), 10u);
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i], "frame-00000" + std::to_string(i) + ".png");
        Image image;
        ASSERT_TRUE(ReadPng(scratch / ("frames/" + names[i]), &image)) << names[i];
        EXPECT_EQ(image.width, 640);
        EXPECT_EQ(image.height, 400);
    }
}

TEST(RecordingLength, EndsWithTheShowWhenTheWindowHasFallen) {
    constexpr int kFps = 50;
    constexpr double kExitMs = 500;
    constexpr int kScreenHeight = 1080;  // what the show sees without --desktop
    ScratchFolder scratch;
    const RunResult run = RunCapture(
        {"--seconds", "10", "--exit-at", "0.5", "--fps", std::to_string(kFps), "--wav", scratch / "sound.wav"});
    ASSERT_EQ(run.exitCode, 0) << run.errorText;
    // The show destroys its window in the first frame whose fall passes the screen's height + 100;
    // that frame shows nothing, so the recording holds the frames before it.
    int64_t frames = 0;
    for (int64_t f = 0;; ++f) {
        const double e = 0.4 * (FrameMs(f, kFps) - kExitMs);
        if (e > 0 && 0.02 * (e * e) > kScreenHeight + 100) {
            frames = f;
            break;
        }
    }
    Wav sound;
    ASSERT_TRUE(ReadWav(scratch / "sound.wav", &sound));
    EXPECT_EQ(static_cast<int64_t>(sound.samples.size()), frames * 44100 / kFps);
    EXPECT_NE(run.errorText.find("the show ended by itself"), std::string::npos) << run.errorText;
}

// The desktop recording against the window alone, frame by frame: the window's own pixels at
// the place its motion gives, dark grey everywhere else.
TEST(Desktop, DrawsTheWindowWhereTheShowMovedIt) {
    constexpr int kFps = 30;
    constexpr int kWidth = 1024, kHeight = 768;
    constexpr double kExitMs = 1200;
    ScratchFolder scratch;
    const std::vector<std::string> common = {"--seconds", "1.7", "--exit-at", "1.2", "--fps", std::to_string(kFps)};
    std::vector<std::string> desktop = common;
    desktop.insert(desktop.end(), {"--desktop", "1024x768", "--frames", scratch / "desktop"});
    std::vector<std::string> window = common;
    window.insert(window.end(), {"--frames", scratch / "window"});
    for (const auto& arguments : {desktop, window}) {
        const RunResult run = RunCapture(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.errorText;
    }
    const int left = (kWidth - 640) / 2;
    const int rest = (kHeight - 400) / 2;
    struct Chosen {
        int64_t frame;
        const char* phase;
    };
    for (const Chosen chosen : {Chosen{21, "dropping in, partly above the screen"}, Chosen{30, "bobbing"},
                                Chosen{42, "falling"}, Chosen{48, "falling, partly below the screen"}}) {
        SCOPED_TRACE(chosen.phase);
        const double ms = FrameMs(chosen.frame, kFps);
        const int top = WindowTop(kHeight, ms, kExitMs);
        // The chosen frames do show each phase.
        if (chosen.frame == 21) {
            EXPECT_LT(top, 0);
        } else if (chosen.frame == 30) {
            EXPECT_TRUE(top >= rest - 60 && top <= rest);
        } else if (chosen.frame == 48) {
            EXPECT_GT(top + 400, kHeight);
        }
        Image screen, alone;
        const std::string name = FrameFile(chosen.frame);
        ASSERT_TRUE(ReadPng(scratch / ("desktop/" + name), &screen));
        ASSERT_TRUE(ReadPng(scratch / ("window/" + name), &alone));
        ASSERT_EQ(screen.width, kWidth);
        ASSERT_EQ(screen.height, kHeight);
        int64_t wrong = 0, windowPixels = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const bool inWindow = x >= left && x < left + 640 && y >= top && y < top + 400;
                const uint32_t expected = inWindow ? alone.At(x - left, y - top) : recording::kDesktopColour;
                windowPixels += inWindow;
                if (screen.At(x, y) != expected && wrong++ < 3)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") of frame " << chosen.frame << " is " << std::hex
                                  << screen.At(x, y) << ", expected " << expected;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(windowPixels, 0);
    }
}

TEST(Scale, MakesEachPixelABlock) {
    ScratchFolder scratch;
    const std::vector<std::string> common = {"--seconds", "0.1", "--fps", "30"};
    for (const char* factor : {"1", "3"}) {
        std::vector<std::string> arguments = common;
        arguments.insert(arguments.end(), {"--scale", factor, "--frames", scratch / (std::string("x") + factor)});
        const RunResult run = RunCapture(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.errorText;
    }
    for (const char* name : {"frame-000000.png", "frame-000002.png"}) {
        Image small, large;
        ASSERT_TRUE(ReadPng(scratch / (std::string("x1/") + name), &small));
        ASSERT_TRUE(ReadPng(scratch / (std::string("x3/") + name), &large));
        ASSERT_EQ(large.width, 1920);
        ASSERT_EQ(large.height, 1200);
        int64_t wrong = 0;
        for (int y = 0; y < large.height; ++y)
            for (int x = 0; x < large.width; ++x) wrong += large.At(x, y) != small.At(x / 3, y / 3);
        EXPECT_EQ(wrong, 0) << name;
    }
}

}  // namespace
