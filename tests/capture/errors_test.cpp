// Bad options and outputs that cannot be written: one line on stderr, exit status 2, and
// nothing half-written under a final name (what was there before stays as it was).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/capture/capture_harness.h"
#include "tests/capture/failure_checks.h"

using namespace capturetest;

namespace {

struct BadCase {
    const char* name;
    std::vector<std::string> arguments;  // "@" stands for the scratch folder
    const char* fragment;
};

void PrintTo(const BadCase& c, std::ostream* out) { *out << c.name; }

class BadOptions : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadOptions, FailInOneLineAndWriteNothing) {
    ScratchFolder scratch;
    ASSERT_EQ(mkdir((scratch / "occupied").c_str(), 0755), 0);
    WriteBytes(scratch / "occupied/keep.txt", "kept");
    WriteBytes(scratch / "plain", "plain");
    const std::vector<std::string> before = ListFolder(scratch.Path());
    ExpectOneLineFailure(RunCapture(InFolder(GetParam().arguments, scratch.Path())), GetParam().fragment);
    EXPECT_EQ(ListFolder(scratch.Path()), before);
    EXPECT_EQ(ListFolder(scratch / "occupied"), std::vector<std::string>{"keep.txt"});
}

const BadCase kBadCases[] = {
    {"UnknownOption", {"--colour", "red", "--wav", "@/s.wav"}, "--colour"},
    {"StrayArgument", {"--wav", "@/s.wav", "extra"}, "extra"},
    {"MissingValue", {"--wav"}, "--wav"},
    {"NothingToWrite", {"--seconds", "1"}, "nothing to write"},
    {"FpsZero", {"--fps", "0", "--wav", "@/s.wav"}, "--fps"},
    {"FpsTooHigh", {"--fps", "1001", "--wav", "@/s.wav"}, "--fps"},
    {"FpsNotWhole", {"--fps", "29.97", "--wav", "@/s.wav"}, "--fps"},
    {"FpsWord", {"--fps", "many", "--wav", "@/s.wav"}, "--fps"},
    {"ScaleZero", {"--scale", "0", "--wav", "@/s.wav"}, "--scale"},
    {"ScaleTooLarge", {"--scale", "17", "--wav", "@/s.wav"}, "--scale"},
    {"FramesTooLarge", {"--desktop", "8192x4096", "--scale", "3", "--wav", "@/s.wav"}, "--scale"},
    {"SecondsZero", {"--seconds", "0", "--wav", "@/s.wav"}, "--seconds"},
    {"SecondsNegative", {"--seconds", "-2", "--wav", "@/s.wav"}, "--seconds"},
    {"SecondsNotANumber", {"--seconds", "nan", "--wav", "@/s.wav"}, "--seconds"},
    {"SecondsTooLong", {"--seconds", "1e9", "--wav", "@/s.wav"}, "--seconds"},
    {"LessThanAFrame", {"--seconds", "0.001", "--wav", "@/s.wav"}, "shorter than one frame"},
    {"ExitAtNegative", {"--exit-at", "-1", "--wav", "@/s.wav"}, "--exit-at"},
    {"ExitAtAfterTheEnd", {"--seconds", "2", "--exit-at", "3", "--wav", "@/s.wav"}, "no exit would be recorded"},
    // 60 frames, the last at 983 ms: an exit at 990 ms would come in a frame not recorded.
    {"ExitAtAfterTheLastFrame", {"--seconds", "1", "--exit-at", "0.99", "--wav", "@/s.wav"}, "at 0.983 s"},
    {"DesktopOneNumber", {"--desktop", "1280", "--wav", "@/s.wav"}, "--desktop"},
    {"DesktopNoHeight", {"--desktop", "1280x", "--wav", "@/s.wav"}, "--desktop"},
    {"DesktopZero", {"--desktop", "0x720", "--wav", "@/s.wav"}, "--desktop"},
    {"DesktopTooWide", {"--desktop", "9000x100", "--wav", "@/s.wav"}, "--desktop"},
    {"DesktopThreeNumbers", {"--desktop", "12x34x5", "--wav", "@/s.wav"}, "--desktop"},
    {"DesktopSigned", {"--desktop", "+1280x720", "--wav", "@/s.wav"}, "--desktop"},
    {"Mp4OddSize", {"--desktop", "641x480", "--mp4", "@/v.mp4"}, "even"},
    {"FolderMissing", {"--wav", "@/missing/s.wav"}, "cannot write"},
    {"WavIsAFolder", {"--wav", "@"}, "folder"},
    {"Y4mIsAFolder", {"--y4m", "@/occupied"}, "folder"},
    {"FramesFolderMissing", {"--frames", "@/missing/frames"}, "cannot write frames"},
    {"FramesIntoAFile", {"--frames", "@/plain"}, "not a folder"},
    {"FramesIntoAFullFolder", {"--frames", "@/occupied"}, "it holds keep.txt, which is not a frame"},
};

INSTANTIATE_TEST_SUITE_P(Cases, BadOptions, ::testing::ValuesIn(kBadCases),
                         [](const ::testing::TestParamInfo<BadCase>& tried) { return std::string(tried.param.name); });

TEST(Unwritable, Mp4WithoutFfmpegNamesThePackage) {
    ScratchFolder scratch;
    ASSERT_EQ(mkdir((scratch / "empty-path").c_str(), 0755), 0);
    RunSettings noFfmpeg;
    noFfmpeg.replacePath = true;
    noFfmpeg.path = scratch / "empty-path";
    const RunResult run = RunCapture({"--seconds", "1", "--mp4", scratch / "v.mp4"}, noFfmpeg);
    ExpectOneLineFailure(run, "Debian package: ffmpeg");
    EXPECT_EQ(ListFolder(scratch.Path()), std::vector<std::string>{"empty-path"});
}

// A disk that fills up during the run: the files already there under the final names stay.
TEST(Unwritable, FullDiskLeavesTheEarlierFilesAlone) {
    ScratchFolder scratch;
    WriteBytes(scratch / "video.y4m", "earlier video");
    WriteBytes(scratch / "sound.wav", "earlier sound");
    RunSettings fullDisk;
    fullDisk.fileSizeLimit = 2 << 20;  // a couple of frames of the stream
    const RunResult run = RunCapture({"--seconds", "2", "--y4m", scratch / "video.y4m", "--wav", scratch / "sound.wav",
                                      "--frames", scratch / "frames"},
                                     fullDisk);
    ExpectOneLineFailure(run, "cannot write " + scratch / "video.y4m");
    EXPECT_EQ(ListFolder(scratch.Path()), (std::vector<std::string>{"sound.wav", "video.y4m"}));
    const std::vector<uint8_t> video = ReadBytes(scratch / "video.y4m");
    EXPECT_EQ(std::string(video.begin(), video.end()), "earlier video");
    const std::vector<uint8_t> sound = ReadBytes(scratch / "sound.wav");
    EXPECT_EQ(std::string(sound.begin(), sound.end()), "earlier sound");
}

// An ffmpeg that fails one step of the three (the picture's encoder, the sound's, or the join of
// the two), after taking all its input or at once, and does the others as far as the recorder can
// tell: it keeps what it is given in the file named last.
struct FfmpegFault {
    const char* name;
    const char* step;  // picture, sound or join
    bool takesItAll;   // reads its input to the end before failing
};

void PrintTo(const FfmpegFault& c, std::ostream* out) { *out << c.name; }

class FailingFfmpeg : public ::testing::TestWithParam<FfmpegFault> {};

TEST_P(FailingFfmpeg, IsReportedAndLeavesNoOutputAtAll) {
    const FfmpegFault& fault = GetParam();
    ScratchFolder scratch;
    ASSERT_EQ(mkdir((scratch / "bin").c_str(), 0755), 0);
    WriteBytes(scratch / "bin/ffmpeg", std::string("#!/bin/sh\n") +
                                           "for last; do :; done\n"
                                           "case $last in file:*) last=${last#file:} ;; *) exit 3 ;; esac\n"
                                           "case \" $* \" in\n"
                                           "  *\" -movflags \"*) step=join ;;\n"
                                           "  *\" -c:a \"*) step=sound ;;\n"
                                           "  *) step=picture ;;\n"
                                           "esac\n"
                                           "if [ $step = " + fault.step + " ]; then\n" +
                                           (fault.takesItAll ? "  cat >/dev/null\n" : "") +
                                           "  echo \"no $step here\" >&2\n"
                                           "  exit 1\n"
                                           "fi\n"
                                           "cat > \"$last\"\n");
    ASSERT_EQ(chmod((scratch / "bin/ffmpeg").c_str(), 0755), 0);
    RunSettings fakeFfmpeg;
    fakeFfmpeg.replacePath = true;
    fakeFfmpeg.path = scratch / "bin" + ":" + std::getenv("PATH");
    // Every other output finishes first and waits under its temporary name for the MP4.
    const RunResult run = RunCapture({"--seconds", "1", "--fps", "20", "--mp4", scratch / "v.mp4", "--wav",
                                      scratch / "s.wav", "--y4m", scratch / "v.y4m", "--frames", scratch / "frames"},
                                     fakeFfmpeg);
    ExpectOneLineFailure(run, std::string("no ") + fault.step + " here");
    EXPECT_NE(run.errorText.find("ffmpeg failed"), std::string::npos) << run.errorText;
    EXPECT_EQ(ListFolder(scratch.Path()), std::vector<std::string>{"bin"});
}

INSTANTIATE_TEST_SUITE_P(Steps, FailingFfmpeg,
                         ::testing::Values(FfmpegFault{"PictureAtOnce", "picture", false},
                                           FfmpegFault{"PictureAtTheEnd", "picture", true},
                                           FfmpegFault{"SoundAtTheEnd", "sound", true},
                                           FfmpegFault{"JoinOnly", "join", true}),
                         [](const ::testing::TestParamInfo<FfmpegFault>& tried) { return std::string(tried.param.name); });

TEST(Interrupted, LeavesNothingBehind) {
    ScratchFolder scratch;
    CaptureProcess capture;
    capture.Start({"--seconds", "120", "--y4m", scratch / "video.y4m", "--wav", scratch / "sound.wav"});
    // Interrupt it once it is writing.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool writing = false;
    while (!writing && std::chrono::steady_clock::now() < giveUp) {
        for (const std::string& name : ListFolder(scratch.Path())) {
            struct stat status;
            if (name.rfind(".video.y4m.", 0) == 0 && stat((scratch / name).c_str(), &status) == 0 &&
                status.st_size > (1 << 20))
                writing = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(kill(capture.Pid(), SIGINT), 0);
    const RunResult run = capture.Wait();
    ASSERT_TRUE(writing);
    EXPECT_EQ(run.exitCode, 128 + SIGINT) << run.errorText;
    EXPECT_NE(run.errorText.find("interrupted"), std::string::npos) << run.errorText;
    EXPECT_TRUE(ListFolder(scratch.Path()).empty());
}

TEST(Help, DescribesEveryOptionAndSucceeds) {
    ScratchFolder scratch;
    RunSettings keepOutput;
    keepOutput.standardOutput = scratch / "help.txt";
    const RunResult run = RunCapture({"--help"}, keepOutput);
    EXPECT_EQ(run.exitCode, 0);
    const std::vector<uint8_t> bytes = ReadBytes(scratch / "help.txt");
    const std::string help(bytes.begin(), bytes.end());
    for (const char* option : {"--frames", "--y4m", "--wav", "--mp4", "--seconds", "--exit-at", "--desktop", "--fps",
                               "--scale", "Example:"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

}  // namespace
