// The same options give the same bytes, in every output, whatever the host does with the threads.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/capture/capture_harness.h"

using namespace capturetest;

namespace {

std::vector<std::string> AllOutputs(const ScratchFolder& folder, bool withMp4) {
    std::vector<std::string> arguments = {"--seconds", "1.2", "--exit-at", "0.6", "--desktop", "800x600", "--fps", "30",
                                          "--frames", folder / "frames", "--y4m", folder / "video.y4m",
                                          "--wav", folder / "sound.wav"};
    if (withMp4) arguments.insert(arguments.end(), {"--mp4", folder / "video.mp4"});
    return arguments;
}

TEST(Determinism, SameOptionsGiveTheSameBytes) {
    const bool withMp4 = FfmpegInstalled();
    ScratchFolder first, second;
    for (const ScratchFolder* folder : {&first, &second}) {
        const RunResult run = RunCapture(AllOutputs(*folder, withMp4));
        ASSERT_EQ(run.exitCode, 0) << run.errorText;
    }
    std::vector<std::string> files = {"video.y4m", "sound.wav"};
    if (withMp4) files.push_back("video.mp4");
    const std::vector<std::string> frames = ListFolder(first / "frames");
    EXPECT_GT(frames.size(), 30u);  // the window has fallen by the end
    EXPECT_EQ(frames, ListFolder(second / "frames"));
    for (const std::string& frame : frames) files.push_back("frames/" + frame);
    EXPECT_EQ(ListFolder(first.Path()), ListFolder(second.Path()));
    for (const std::string& file : files) {
        const std::vector<uint8_t> bytes = ReadBytes(first / file);
        EXPECT_FALSE(bytes.empty()) << file;
        EXPECT_TRUE(bytes == ReadBytes(second / file)) << file << " differs between two runs";
    }
    if (!withMp4) GTEST_SKIP() << "ffmpeg is not installed: the MP4 was left out";
}

// The show's frames and sound, one line a frame, with one thread held back at every step.
std::vector<std::string> ProbeLines(const ScratchFolder& scratch, const char* held, int fps) {
    const std::string out = scratch / (std::string(held) + ".txt");
    if (!Shell(std::string(QZ_LOCK_STEP_PROBE) + " " + held + " 1.2 0.6 " + std::to_string(fps) + " > '" + out + "'"))
        return {};
    const std::vector<uint8_t> bytes = ReadBytes(out);
    std::istringstream text(std::string(bytes.begin(), bytes.end()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

// At 50 fps every frame's reading is a pass's time, at 60 fps every sixth: the pass due at the
// frame's reading runs before the frame, whichever thread the host lets run first.
class HeldBack : public ::testing::TestWithParam<int> {};

TEST_P(HeldBack, EitherThreadHeldBackChangesNoByte) {
    const int fps = GetParam();
    ScratchFolder scratch;
    const std::vector<std::string> free = ProbeLines(scratch, "none", fps);
    ASSERT_EQ(free.size(), static_cast<size_t>(fps * 6 / 5));  // 1.2 s; the window is still falling
    for (const char* held : {"pump", "frame"}) {
        const std::vector<std::string> lines = ProbeLines(scratch, held, fps);
        ASSERT_EQ(lines.size(), free.size()) << held;
        for (size_t i = 0; i < lines.size(); ++i)
            ASSERT_EQ(lines[i], free[i]) << "with the " << held << " thread held back";
    }
}

// A show whose pump thread cannot start ends the recording with a line that says so, soon, rather
// than after a frame's long wait for a pump that stalled.
TEST(PumpThread, ThatCannotStartIsToldAsSuch) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers map their shadow memory as threads start: no address-space limit works with them";
#endif
    ScratchFolder scratch;
    const std::string err = scratch / "stderr.txt";
    EXPECT_FALSE(Shell(std::string(QZ_LOCK_STEP_PROBE) + " starved 1 -1 60 > /dev/null 2> '" + err + "'"));
    const std::vector<uint8_t> bytes = ReadBytes(err);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("the show's sound pump did not start"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(AtFrameRates, HeldBack, ::testing::Values(50, 60),
                         [](const ::testing::TestParamInfo<int>& tried) { return std::to_string(tried.param) + "fps"; });

}  // namespace
