// The same options give the same bytes, in every output, whatever the host does with the threads;
// the stream on standard output is the one written to a file.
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

TEST(Determinism, StandardOutputCarriesTheSameStream) {
    ScratchFolder folder;
    const std::vector<std::string> common = {"--seconds", "0.5", "--fps", "20", "--scale", "2"};
    std::vector<std::string> toFile = common;
    toFile.insert(toFile.end(), {"--y4m", folder / "file.y4m"});
    std::vector<std::string> toPipe = common;
    toPipe.insert(toPipe.end(), {"--y4m", "-"});
    RunSettings piped;
    piped.standardOutput = folder / "piped.y4m";
    const RunResult fileRun = RunCapture(toFile);
    ASSERT_EQ(fileRun.exitCode, 0) << fileRun.errorText;
    const RunResult pipeRun = RunCapture(toPipe, piped);
    ASSERT_EQ(pipeRun.exitCode, 0) << pipeRun.errorText;
    Y4m stream;
    ASSERT_TRUE(ReadY4m(folder / "file.y4m", &stream));
    EXPECT_EQ(stream.frames.size(), 10u);
    EXPECT_EQ(stream.width, 1280);
    EXPECT_TRUE(ReadBytes(folder / "file.y4m") == ReadBytes(folder / "piped.y4m"));
}

}  // namespace
