// The same options give the same bytes, in every output, whatever the host does with the threads.
#include <gtest/gtest.h>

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

}  // namespace
