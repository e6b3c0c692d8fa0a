// Bad options and outputs that cannot be written: one line on stderr, exit status 2, and
// nothing half-written under a final name (what was there before stays as it was).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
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
    std::vector<std::string> arguments;  // "@" stands for the scratch folder, here and below
    const char* fragment;
    const char* workingFolder = "";   // empty: the test's own
    const char* standardOutput = "";  // empty: /dev/null
    bool closeStandardOutput = false;
};

void PrintTo(const BadCase& c, std::ostream* out) { *out << c.name; }

class BadOptions : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadOptions, FailInOneLineAndWriteNothing) {
    const BadCase& c = GetParam();
    ScratchFolder scratch;
    ASSERT_EQ(mkdir((scratch / "occupied").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((scratch / "empty").c_str(), 0755), 0);
    WriteBytes(scratch / "occupied/keep.txt", "kept");
    WriteBytes(scratch / "plain", "plain");
    ASSERT_EQ(symlink("plain", (scratch / "link-to-plain").c_str()), 0);
    ASSERT_EQ(symlink("occupied", (scratch / "link-to-occupied").c_str()), 0);
    const std::vector<std::string> before = ListFolder(scratch.Path());
    RunSettings how;
    if (*c.workingFolder != '\0') how.workingFolder = InFolder(std::string(c.workingFolder), scratch.Path());
    if (*c.standardOutput != '\0') how.standardOutput = InFolder(std::string(c.standardOutput), scratch.Path());
    how.closeStandardOutput = c.closeStandardOutput;
    ExpectOneLineFailure(RunCapture(InFolder(c.arguments, scratch.Path()), how),
                         InFolder(std::string(c.fragment), scratch.Path()));
    EXPECT_EQ(ListFolder(scratch.Path()), before);
    EXPECT_EQ(ListFolder(scratch / "occupied"), std::vector<std::string>{"keep.txt"});
    EXPECT_TRUE(ListFolder(scratch / "empty").empty());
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
    // The option library's refusals, in our words.
    {"SecondsNotANumberInOurWords", {"--seconds", "abc", "--wav", "@/s.wav"},
     "--seconds must be a number of seconds above 0 and at most 43200, got 'abc' (see --help)"},
    {"FpsNotWholeInOurWords", {"--fps", "29.97", "--wav", "@/s.wav"},
     "--fps must be a whole number from 1 to 1000, got '29.97' (see --help)"},
    {"RenderFpsZero", {"--render-fps", "0", "--wav", "@/s.wav"},
     "--render-fps must be a whole number from 1 to 1000, got '0' (see --help)"},
    {"UnknownOptionInOurWords", {"--bogus"}, "unknown option --bogus (see --help)"},
    {"UnknownOptionWithItsValue", {"--colour=red", "--wav", "@/s.wav"}, "unknown option --colour (see --help)"},
    {"StrayArgumentInOurWords", {"--wav", "@/s.wav", "extra"},
     "unexpected argument 'extra': each value follows its option, such as --wav FILE (see --help)"},
    {"MissingValueInOurWords", {"--wav", "@/s.wav", "--seconds"},
     "--seconds needs a value: a number of seconds above 0 and at most 43200 (see --help)"},
    {"EmptyValueAfterEquals", {"--fps=", "--wav", "@/s.wav"},
     "--fps needs a value: a whole number from 1 to 1000 (see --help)"},
    {"RepeatedOption", {"--mp4", "@/a.mp4", "--mp4", "@/b.mp4"}, "--mp4 is given 2 times: give it once (see --help)"},
    // The click in a frame drawn after the last one recorded is shown.
    {"ExitAtAfterTheLastFrameShown", {"--seconds", "1", "--render-fps", "1000", "--exit-at", "0.984", "--wav", "@/s.wav"},
     "at 0.983 s"},
    // Outputs that cannot all be had.
    {"EmptyName", {"--wav", "", "--y4m", "@/v.y4m"}, "--wav needs a file name, not an empty one (see --help)"},
    {"EmptyFramesName", {"--frames", "", "--wav", "@/s.wav"}, "--frames needs the name of a folder, not an empty one"},
    {"TwoOutputsOneName", {"--y4m", "@/out", "--wav", "@/out"},
     "--y4m @/out and --wav @/out are the same file: give each output a name of its own"},
    {"TwoOutputsOneFileByTwoNames", {"--mp4", "@/v.mp4", "--y4m", "@/./v.mp4"}, "are the same file"},
    {"TwoOutputsOneFileThroughALink", {"--y4m", "@/plain", "--wav", "@/link-to-plain"}, "are the same file"},
    {"FramesAndAFileOfOneName", {"--frames", "@/out", "--wav", "@/out"}, "are the same file"},
    {"AFileInsideTheFramesFolder", {"--frames", "@/empty", "--wav", "@/empty/s.wav"},
     "--wav @/empty/s.wav would go into the --frames folder @/empty"},
    {"StandardOutputIsAnotherOutput", {"--y4m", "-", "--wav", "@/plain"}, "--y4m - and --wav @/plain are the same file",
     "", "@/plain"},
    {"FramesIntoTheCurrentFolder", {"--frames", ".", "--wav", "@/s.wav"}, "it is the current folder", "@/empty"},
    {"FramesIntoTheCurrentFolderByName", {"--frames", "@/empty"}, "it is the current folder", "@/empty"},
    {"FramesThroughALinkToAFullFolder", {"--frames", "@/link-to-occupied"}, "it holds keep.txt"},
    {"WavThroughALinkToAFolder", {"--wav", "@/link-to-occupied"}, "cannot write @/link-to-occupied: it is a folder"},
    {"WavNamingAFolder", {"--wav", "@/s.wav/"}, "it names a folder"},
    // Closed, it is opened on /dev/null before anything else: no file of ours takes it.
    {"VideoToAClosedStandardOutput", {"--seconds", "0.5", "--y4m", "-", "--wav", "@/s.wav", "--mp4", "@/m.mp4"},
     "cannot write the video to standard output: it is closed", "", "", true},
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

// Settings that put `folder`/bin, holding the ffmpeg that fails at the fault's step, first on PATH.
RunSettings WithFailingFfmpeg(const ScratchFolder& scratch, const FfmpegFault& fault) {
    mkdir((scratch / "bin").c_str(), 0755);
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
    chmod((scratch / "bin/ffmpeg").c_str(), 0755);
    RunSettings fakeFfmpeg;
    fakeFfmpeg.replacePath = true;
    fakeFfmpeg.path = scratch / "bin" + ":" + std::getenv("PATH");
    return fakeFfmpeg;
}

TEST_P(FailingFfmpeg, IsReportedAndLeavesNoOutputAtAll) {
    const FfmpegFault& fault = GetParam();
    ScratchFolder scratch;
    // Every other output finishes first and waits under its staged name for the MP4.
    const RunResult run = RunCapture({"--seconds", "1", "--fps", "20", "--mp4", scratch / "v.mp4", "--wav",
                                      scratch / "s.wav", "--y4m", scratch / "v.y4m", "--frames", scratch / "frames"},
                                     WithFailingFfmpeg(scratch, fault));
    ExpectOneLineFailure(run, std::string("no ") + fault.step + " here");
    EXPECT_NE(run.errorText.find("ffmpeg failed"), std::string::npos) << run.errorText;
    EXPECT_EQ(ListFolder(scratch.Path()), std::vector<std::string>{"bin"});
}

// With standard input (and output) closed, ffmpeg's own words still reach the line: no file of
// ours took descriptor 0 or 1, to be handed to ffmpeg in place of its log.
TEST(FfmpegFailure, IsHeardWithTheStandardDescriptorsClosed) {
    for (const bool outputToo : {false, true}) {
        SCOPED_TRACE(outputToo ? "standard input and output closed" : "standard input closed");
        ScratchFolder scratch;
        RunSettings closed = WithFailingFfmpeg(scratch, FfmpegFault{"PictureAtOnce", "picture", false});
        closed.closeStandardInput = true;
        closed.closeStandardOutput = outputToo;
        const RunResult run = RunCapture({"--seconds", "1", "--fps", "20", "--mp4", scratch / "v.mp4"}, closed);
        ExpectOneLineFailure(run, "no picture here");
        EXPECT_EQ(ListFolder(scratch.Path()), std::vector<std::string>{"bin"});
    }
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

// What the help and the version print, on standard output, and that they need it to be there.
struct AnswerCase {
    const char* asked;
    std::vector<std::string> says;
};

std::string Answered(const std::string& asked, RunResult* run) {
    ScratchFolder scratch;
    RunSettings keepOutput;
    keepOutput.standardOutput = scratch / "answer.txt";
    *run = RunCapture({asked}, keepOutput);
    const std::vector<uint8_t> bytes = ReadBytes(scratch / "answer.txt");
    return std::string(bytes.begin(), bytes.end());
}

TEST(Help, DescribesEveryOptionAndExitStatusWithinEightyColumns) {
    RunResult run;
    const std::string help = Answered("--help", &run);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errorText, "");
    for (const char* part : {"--frames", "--y4m", "--wav", "--mp4", "--seconds", "--exit-at", "--desktop", "--fps",
                             "--render-fps", "--scale", "--help", "--version", "Example:",
                             // every exit status, those of a run a signal ended included
                             "  0 ", "  1 ", "  2 ", "128+N", "129 SIGHUP", "130 SIGINT", "141 SIGPIPE", "143 SIGTERM",
                             // the rate a desktop draws at, and what to give for its look
                             "240 to 420", "--render-fps 400 --fps 60"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

TEST(Version, IsOneLine) {
    RunResult run;
    EXPECT_EQ(Answered("--version", &run), "quorvanelt-capture " QZ_VERSION "\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errorText, "");
}

TEST(Help, AndVersionFailInOneLineWhereStandardOutputIsClosedOrFull) {
    for (const char* asked : {"--help", "--version"}) {
        SCOPED_TRACE(asked);
        RunSettings closed;
        closed.closeStandardOutput = true;
        ExpectOneLineFailure(RunCapture({asked}, closed), "cannot write to standard output: it is closed");
        RunSettings full;
        full.standardOutput = "/dev/full";
        ExpectOneLineFailure(RunCapture({asked}, full), "cannot write to standard output: No space left on device");
    }
}

}  // namespace
