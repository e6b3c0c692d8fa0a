// The frames: as many as the length asks for at the frame rate, or fewer when the show ends
// first; the desktop with the window exactly where the show moved it; whole-number enlargement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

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
    char summary[96];
    std::snprintf(summary, sizeof summary, "the show ended %.2f s after the exit request at 0.50 s",
                  static_cast<double>(frames) / kFps - kExitMs / 1000);
    EXPECT_NE(run.errorText.find(summary), std::string::npos) << run.errorText;
}

struct SummaryCase {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> says;
    const char* saysNot;
};

void PrintTo(const SummaryCase& c, std::ostream* out) { *out << c.name; }

class Summary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(Summary, SaysHowTheRecordingEnded) {
    ScratchFolder scratch;
    std::vector<std::string> arguments = GetParam().options;
    arguments.insert(arguments.end(), {"--wav", scratch / "sound.wav"});
    const RunResult run = RunCapture(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.errorText;
    const std::vector<std::string> lines = run.ErrorLines();
    ASSERT_EQ(lines.size(), 1u) << run.errorText;
    for (const std::string& fragment : GetParam().says) EXPECT_NE(lines[0].find(fragment), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find(GetParam().saysNot), std::string::npos) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Summary,
    ::testing::Values(SummaryCase{"NoExit", {"--seconds", "1"}, {"60/60 frames (1.00 s of show) in "}, "exit"},
                      // The last of 60 frames, at 983 ms, takes the click: the fall is cut short.
                      SummaryCase{"ExitInTheLastFrame",
                                  {"--seconds", "1", "--exit-at", "0.975"},
                                  {"60/60 frames (1.00 s of show) in ",
                                   "the exit request came at 0.98 s, and the show had not ended by the last frame"},
                                  "ended by itself"}),
    [](const ::testing::TestParamInfo<SummaryCase>& tried) { return std::string(tried.param.name); });

// The show drawn at one rate and recorded at another: each frame recorded is, byte for byte, the
// frame of a recording at the drawing rate whose reading is the last at or before its own, and
// the sound is that recording's, frame-locked to the frames drawn. The glow fades once per frame
// drawn, so a recording that drew at its own rate would differ in nearly every frame.
struct RenderCase {
    int renderFps, fps;
};

void PrintTo(const RenderCase& c, std::ostream* out) { *out << "drawn at " << c.renderFps << ", recorded at " << c.fps; }

class RenderRate : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RenderRate, EachFrameIsTheLastDrawnAtOrBeforeIt) {
    const RenderCase c = GetParam();
    const std::vector<std::string> common = {"--seconds", "1.2", "--exit-at", "0.9"};
    ScratchFolder drawn, recorded;
    std::vector<std::string> atDrawingRate = common;
    atDrawingRate.insert(atDrawingRate.end(), {"--fps", std::to_string(c.renderFps), "--frames", drawn / "fr", "--wav",
                                               drawn / "s.wav"});
    std::vector<std::string> atItsOwnRate = common;
    atItsOwnRate.insert(atItsOwnRate.end(), {"--render-fps", std::to_string(c.renderFps), "--fps", std::to_string(c.fps),
                                             "--frames", recorded / "fr", "--wav", recorded / "s.wav"});
    for (const std::vector<std::string>* arguments : {&atDrawingRate, &atItsOwnRate}) {
        const RunResult run = RunCapture(*arguments);
        ASSERT_EQ(run.exitCode, 0) << run.errorText;
    }
    const int64_t frames = static_cast<int64_t>(ListFolder(recorded / "fr").size());
    ASSERT_EQ(frames, std::llround(1.2 * c.fps));
    int64_t unlike = 0;
    for (int64_t k = 0; k < frames; ++k) {
        const int64_t shown = DrawnFrameShown(k, c.fps, c.renderFps);
        const std::vector<uint8_t> frame = ReadBytes(recorded / ("fr/" + FrameFile(k)));
        ASSERT_FALSE(frame.empty()) << k;
        if (frame != ReadBytes(drawn / ("fr/" + FrameFile(shown))) && unlike++ < 3)
            ADD_FAILURE() << "frame " << k << " is not frame " << shown << " drawn at " << c.renderFps;
    }
    EXPECT_EQ(unlike, 0);
    Wav drawnSound, recordedSound;
    ASSERT_TRUE(ReadWav(drawn / "s.wav", &drawnSound));
    ASSERT_TRUE(ReadWav(recorded / "s.wav", &recordedSound));
    const size_t samples = static_cast<size_t>(frames * 44100 / c.fps);
    ASSERT_EQ(recordedSound.samples.size(), samples);
    ASSERT_GE(drawnSound.samples.size(), samples);
    EXPECT_TRUE(std::equal(recordedSound.samples.begin(), recordedSound.samples.end(), drawnSound.samples.begin()));
}

INSTANTIATE_TEST_SUITE_P(Rates, RenderRate,
                         ::testing::Values(RenderCase{400, 60}, RenderCase{24, 60}, RenderCase{90, 25},
                                           RenderCase{1000, 7}),
                         [](const ::testing::TestParamInfo<RenderCase>& tried) {
                             return "DrawnAt" + std::to_string(tried.param.renderFps) + "RecordedAt" +
                                    std::to_string(tried.param.fps);
                         });

// The reference the recordings above are held to, on readings worked out by hand.
TEST(RenderRate, TheDrawnFrameShownIsTheLastAtOrBeforeTheReading) {
    struct Case {
        int64_t frame;
        int fps, renderFps;
        int64_t shown;
    };
    const Case cases[] = {
        {0, 60, 400, 0},     {1, 60, 400, 6},     // 16 ms: drawn frame 6 reads 15, 7 reads 17
        {3, 60, 400, 20},    // 50 ms: drawn frame 20 reads exactly 50
        {59, 60, 400, 393},  // 983 ms: 393 reads 982, 394 reads 985
        {1, 60, 24, 0},      {2, 60, 24, 0},      // 16 and 33 ms, before drawn frame 1 at 41
        {3, 60, 24, 1},      {5, 25, 90, 18},     // 200 ms: 18 reads 200
        {7, 7, 1000, 1000},  {6, 7, 1000, 857},   // 857 ms, read truncated from 857.14
        {12, 30, 30, 12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DrawnFrameShown(c.frame, c.fps, c.renderFps), c.shown)
            << "frame " << c.frame << " at " << c.fps << ", drawn at " << c.renderFps;
}

constexpr uint32_t kDarkGrey = 0x282828;  // the desktop under the window

// The desktop recordings against the window alone, frame by frame: the window's own pixels at
// the place its motion gives, cut by the screen's edges, dark grey everywhere else. At 30 fps
// the frames fall on thirds of a millisecond, which the show's clock reads truncated (frame 23,
// 766.67 ms, reads 766), and the exit at 1.267 s comes between two frames: after frame 38
// (1,266.67 ms, read 1,266), so the click is in frame 39.
constexpr int kFps = 30;
constexpr double kExitAtMs = 1267;
const std::vector<std::string> kMotionOptions = {"--seconds", "1.7", "--exit-at", "1.267", "--fps", "30"};

enum class Shows { kPartlyAbove, kWhole, kPartlyBelow, kCut };

struct Chosen {
    int64_t frame;
    Shows shows;
    const char* phase;
};

struct DesktopCase {
    const char* name;
    const char* size;
    int width, height;
    std::vector<Chosen> frames;
};

void PrintTo(const DesktopCase& c, std::ostream* out) { *out << c.size; }

// The clock reading at the exit request: that of the first frame whose reading is at or after it.
double ExitRequestMs() {
    int64_t frame = 0;
    while (FrameMs(frame, kFps) < kExitAtMs) ++frame;
    return FrameMs(frame, kFps);
}

class Desktop : public ::testing::TestWithParam<DesktopCase> {
protected:
    // The window alone, recorded once for every case: its pixels do not depend on the screen.
    static void SetUpTestSuite() {
        alone_ = new ScratchFolder;
        std::vector<std::string> arguments = kMotionOptions;
        arguments.insert(arguments.end(), {"--frames", *alone_ / "window"});
        aloneRun_ = new RunResult(RunCapture(arguments));
    }
    static void TearDownTestSuite() {
        delete alone_;
        delete aloneRun_;
    }
    static ScratchFolder* alone_;
    static RunResult* aloneRun_;
};
ScratchFolder* Desktop::alone_;
RunResult* Desktop::aloneRun_;

TEST_P(Desktop, DrawsTheWindowWhereTheShowMovedIt) {
    const DesktopCase& c = GetParam();
    ASSERT_EQ(aloneRun_->exitCode, 0) << aloneRun_->errorText;
    ScratchFolder scratch;
    std::vector<std::string> arguments = kMotionOptions;
    arguments.insert(arguments.end(), {"--desktop", c.size, "--frames", scratch / "desktop"});
    const RunResult run = RunCapture(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.errorText;
    const bool cut = c.width < 640 || c.height < 400;
    EXPECT_EQ(run.errorText.find("smaller than the window") != std::string::npos, cut) << run.errorText;

    const int left = (c.width - 640) / 2;
    const double exitMs = ExitRequestMs();
    ASSERT_EQ(exitMs, 1300);
    for (const Chosen& chosen : c.frames) {
        SCOPED_TRACE(std::string("frame ") + std::to_string(chosen.frame) + ", " + chosen.phase);
        const int top = WindowTop(c.height, FrameMs(chosen.frame, kFps), exitMs);
        // The chosen frames do show what they are chosen for.
        switch (chosen.shows) {
            case Shows::kPartlyAbove: EXPECT_TRUE(top < 0 && top + 400 > 0) << top; break;
            case Shows::kWhole: EXPECT_TRUE(top >= 0 && top + 400 <= c.height) << top; break;
            case Shows::kPartlyBelow: EXPECT_TRUE(top < c.height && top + 400 > c.height) << top; break;
            case Shows::kCut: EXPECT_TRUE(left < 0 && top < c.height && top + 400 > 0) << top; break;
        }
        Image screen, window;
        const std::string name = FrameFile(chosen.frame);
        ASSERT_TRUE(ReadPng(scratch / ("desktop/" + name), &screen));
        ASSERT_TRUE(ReadPng(*alone_ / ("window/" + name), &window));
        ASSERT_EQ(screen.width, c.width);
        ASSERT_EQ(screen.height, c.height);
        int64_t wrong = 0, windowPixels = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const bool inWindow = x >= left && x < left + 640 && y >= top && y < top + 400;
                const uint32_t expected = inWindow ? window.At(x - left, y - top) : kDarkGrey;
                windowPixels += inWindow;
                if (screen.At(x, y) != expected && wrong++ < 3)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << screen.At(x, y)
                                  << ", expected " << expected;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(windowPixels, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Desktop,
    ::testing::Values(
        DesktopCase{"Wide", "1024x768", 1024, 768,
                    {{21, Shows::kPartlyAbove, "dropping in"},
                     {23, Shows::kWhole, "dropping in, on a third of a millisecond"},
                     {30, Shows::kWhole, "bobbing"},
                     {38, Shows::kWhole, "bobbing, just before the exit request"},
                     {39, Shows::kWhole, "the exit request: the fall begins"},
                     {44, Shows::kWhole, "falling, on a third of a millisecond"},
                     {48, Shows::kPartlyBelow, "falling, partly below the screen"}}},
        // The window hangs over both sides; its bottom edge is on the screen while it bobs and
        // below it while it falls.
        DesktopCase{"NarrowerThanTheWindow", "600x400", 600, 400,
                    {{23, Shows::kCut, "dropping in"},
                     {30, Shows::kCut, "bobbing"},
                     {39, Shows::kCut, "the exit request"},
                     {44, Shows::kCut, "falling, partly below the screen"}}}),
    [](const ::testing::TestParamInfo<DesktopCase>& tried) { return std::string(tried.param.name); });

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
