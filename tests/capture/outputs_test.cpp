// Outputs as Unix tools write them: a FIFO or a device written in place and left as it was, a
// symbolic link followed and its target replaced, names long or shaped like a URL taken as they
// are, an earlier recording's frames replaced, and a run that fails while its outputs take their
// places putting back what they replaced.
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/capture/capture_harness.h"
#include "tests/capture/failure_checks.h"

using namespace capturetest;

namespace {

const std::vector<std::string> kShort = {"--seconds", "0.2"};  // 12 frames at 60 fps
constexpr size_t kShortFrames = 12;
constexpr size_t kShortSamples = kShortFrames * 735;

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::vector<std::string> Joined(std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

std::string LinkTarget(const std::string& path) {
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    return length < 0 ? "" : std::string(target, static_cast<size_t>(length));
}

bool IsFifo(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

// What a name holds after the run.
enum class Holds { kY4m, kWav, kMp4, kFrames, kLink };

struct Expected {
    std::string name;  // under the scratch folder
    Holds holds;
    std::string linkTarget = {};  // kLink
};

void ExpectHolds(const ScratchFolder& scratch, const Expected& expected) {
    SCOPED_TRACE(expected.name);
    const std::string path = scratch / expected.name;
    switch (expected.holds) {
        case Holds::kY4m: {
            Y4m video;
            ASSERT_TRUE(ReadY4m(path, &video));
            EXPECT_EQ(video.frames.size(), kShortFrames);
            break;
        }
        case Holds::kWav: {
            Wav sound;
            ASSERT_TRUE(ReadWav(path, &sound));
            EXPECT_EQ(sound.samples.size(), kShortSamples);
            break;
        }
        case Holds::kMp4: {
            const std::vector<uint8_t> bytes = ReadBytes(path);
            ASSERT_GT(bytes.size(), 8u);
            EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 8), "ftyp");
            break;
        }
        case Holds::kFrames: {
            const std::vector<std::string> frames = ListFolder(path);
            ASSERT_EQ(frames.size(), kShortFrames);
            for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], FrameFile(static_cast<int64_t>(i)));
            Image first;
            EXPECT_TRUE(ReadPng(path + "/" + frames[0], &first));
            break;
        }
        case Holds::kLink:
            EXPECT_EQ(LinkTarget(path), expected.linkTarget);
            break;
    }
}

std::string Repeated(char c, size_t count) { return std::string(count, c); }

struct PathCase {
    const char* name;
    std::function<void(const ScratchFolder&)> setUp;
    std::vector<std::string> options;  // "@" stands for the scratch folder
    std::vector<Expected> after;       // and nothing else is left in the scratch folder
    bool needsFfmpeg = false;
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

class OutputPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(OutputPath, IsWrittenAsUnixToolsWriteIt) {
    const PathCase& c = GetParam();
    if (c.needsFfmpeg && !FfmpegInstalled()) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchFolder scratch;
    if (c.setUp) c.setUp(scratch);
    const RunResult run = RunCapture(Joined(kShort, InFolder(c.options, scratch.Path())));
    ASSERT_EQ(run.exitCode, 0) << run.errorText;
    std::vector<std::string> names;
    for (const Expected& expected : c.after) {
        ExpectHolds(scratch, expected);
        const std::string top = expected.name.substr(0, expected.name.find('/'));
        if (std::find(names.begin(), names.end(), top) == names.end()) names.push_back(top);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(ListFolder(scratch.Path()), names) << "nothing staged is left";
}

void Link(const ScratchFolder& scratch, const char* target, const char* name) {
    ASSERT_EQ(symlink(target, (scratch / name).c_str()), 0) << name;
}

void Folder(const ScratchFolder& scratch, const char* name) { ASSERT_EQ(mkdir((scratch / name).c_str(), 0755), 0); }

// The longest names a folder takes (255 bytes), and the 249 bytes that "File name too long" met.
const std::string kLongestName = Repeated('n', 251);
const std::string kLong249 = Repeated('m', 245);

const PathCase kPathCases[] = {
    {"LinkToAFile",
     [](const ScratchFolder& s) {
         WriteBytes(s / "target.y4m", "earlier");
         Link(s, "target.y4m", "link");
     },
     {"--y4m", "@/link"},
     {{"link", Holds::kLink, "target.y4m"}, {"target.y4m", Holds::kY4m}}},
    {"LinkToANameNotMadeYet", [](const ScratchFolder& s) { Link(s, "made.wav", "link"); }, {"--wav", "@/link"},
     {{"link", Holds::kLink, "made.wav"}, {"made.wav", Holds::kWav}}},
    {"LinkIntoAnotherFolder",
     [](const ScratchFolder& s) {
         Folder(s, "sub");
         Folder(s, "other");
         Link(s, "../other/t.wav", "sub/link");
     },
     {"--wav", "@/sub/link"},
     {{"sub/link", Holds::kLink, "../other/t.wav"}, {"other/t.wav", Holds::kWav}}},
    {"ChainOfLinks",
     [](const ScratchFolder& s) {
         Link(s, "second", "first");
         Link(s, "target.y4m", "second");
     },
     {"--y4m", "@/first"},
     {{"first", Holds::kLink, "second"}, {"second", Holds::kLink, "target.y4m"}, {"target.y4m", Holds::kY4m}}},
    {"LinkToAFolderOfEarlierFrames",
     [](const ScratchFolder& s) {
         Folder(s, "old");
         WriteBytes(s / "old/frame-000000.png", "stale");
         Link(s, "old", "link");
     },
     {"--frames", "@/link"},
     {{"link", Holds::kLink, "old"}, {"old", Holds::kFrames}}},
    {"EarlierFramesReplaced",
     [](const ScratchFolder& s) {
         Folder(s, "fr");
         WriteBytes(s / "fr/frame-000003.png", "stale");
         WriteBytes(s / "fr/frame-000099.png", "stale");
     },
     {"--frames", "@/fr"},
     {{"fr", Holds::kFrames}}},
    {"AnEmptyFolderForFrames", [](const ScratchFolder& s) { Folder(s, "fr"); }, {"--frames", "@/fr/"},
     {{"fr", Holds::kFrames}}},
    {"NamesAsLongAsTouchTakes",
     [](const ScratchFolder& s) { WriteBytes(s / (kLong249 + ".y4m"), "earlier"); },
     {"--y4m", "@/" + kLong249 + ".y4m", "--wav", "@/" + kLong249 + ".wav", "--frames", "@/" + kLong249 + ".fr"},
     {{kLong249 + ".fr", Holds::kFrames}, {kLong249 + ".wav", Holds::kWav}, {kLong249 + ".y4m", Holds::kY4m}}},
    {"TheLongestNames", nullptr,
     {"--y4m", "@/" + kLongestName + ".y4m", "--wav", "@/" + kLongestName + ".wav", "--frames",
      "@/" + kLongestName + ".frs"},
     {{kLongestName + ".frs", Holds::kFrames}, {kLongestName + ".wav", Holds::kWav},
      {kLongestName + ".y4m", Holds::kY4m}}},
    {"Mp4WithTheLongestName", nullptr, {"--mp4", "@/" + kLongestName + ".mp4"}, {{kLongestName + ".mp4", Holds::kMp4}},
     true},
    {"Mp4NamesShapedLikeUrls", nullptr, {"--mp4", "@/take:1.mp4", "--y4m", "@/2026-01-03T18:30.y4m"},
     {{"2026-01-03T18:30.y4m", Holds::kY4m}, {"take:1.mp4", Holds::kMp4}}, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, OutputPath, ::testing::ValuesIn(kPathCases),
                         [](const ::testing::TestParamInfo<PathCase>& tried) { return std::string(tried.param.name); });

// A name shaped like a URL given as it is, relative to the working folder, as a user would type it.
TEST(OutputPath, Mp4NamedLikeAUrlInTheWorkingFolder) {
    if (!FfmpegInstalled()) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchFolder scratch;
    RunSettings here;
    here.workingFolder = scratch.Path();
    const RunResult run = RunCapture(Joined(kShort, {"--mp4", "take:1.mp4"}), here);
    ASSERT_EQ(run.exitCode, 0) << run.errorText;
    ExpectHolds(scratch, {"take:1.mp4", Holds::kMp4});
    EXPECT_EQ(ListFolder(scratch.Path()), std::vector<std::string>{"take:1.mp4"});
}

// A FIFO's reader gets what a file would hold (a WAV's sizes, which cannot be filled in
// afterwards, read "unknown"), and the FIFO stays a FIFO.
struct FifoCase {
    const char* name;
    const char* option;
    bool needsFfmpeg;
    // Named /dev/stdout, standard output being a pipe into the FIFO: a link that leads nowhere
    // but through the kernel ("pipe:[...]").
    bool throughStandardOutput = false;
};

void PrintTo(const FifoCase& c, std::ostream* out) { *out << c.name; }

class Fifo : public ::testing::TestWithParam<FifoCase> {};

TEST_P(Fifo, IsWrittenInPlaceAndLeftAFifo) {
    const FifoCase& c = GetParam();
    if (c.needsFfmpeg && !FfmpegInstalled()) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchFolder scratch, elsewhere;
    ASSERT_EQ(mkfifo((scratch / "fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((elsewhere / "tmp").c_str(), 0755), 0);
    RunSettings temporary;  // where an MP4's parts are staged
    temporary.environment = {"TMPDIR=" + elsewhere / "tmp"};
    FifoReader reader(scratch / "fifo");
    if (c.throughStandardOutput) {
        temporary.standardOutput = scratch / "fifo";
        temporary.launcher = {"bash", "-o", "pipefail", "-c", "\"$@\" | cat", "bash"};
    }
    const RunResult run =
        RunCapture(Joined(kShort, {c.option, c.throughStandardOutput ? "/dev/stdout" : scratch / "fifo"}), temporary);
    std::vector<uint8_t> got = reader.Bytes();
    ASSERT_EQ(run.exitCode, 0) << run.errorText;
    EXPECT_TRUE(IsFifo(scratch / "fifo"));
    EXPECT_EQ(ListFolder(scratch.Path()), std::vector<std::string>{"fifo"});
    EXPECT_TRUE(ListFolder(elsewhere / "tmp").empty());

    const RunResult file = RunCapture(Joined(kShort, {c.option, elsewhere / "file"}));
    ASSERT_EQ(file.exitCode, 0) << file.errorText;
    std::vector<uint8_t> expected = ReadBytes(elsewhere / "file");
    if (std::string(c.option) == "--wav") {
        ASSERT_GE(got.size(), 44u);
        for (const size_t size : {4u, 40u}) {  // the RIFF and data sizes
            EXPECT_EQ(Text({got.begin() + size, got.begin() + size + 4}), "\xff\xff\xff\xff");
            std::copy_n(expected.begin() + size, 4, got.begin() + size);
        }
    }
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "the FIFO's reader got other bytes than the file holds";
}

INSTANTIATE_TEST_SUITE_P(Outputs, Fifo,
                         ::testing::Values(FifoCase{"Y4m", "--y4m", false}, FifoCase{"Wav", "--wav", false},
                                           FifoCase{"Mp4", "--mp4", true},
                                           FifoCase{"WavThroughDevStdout", "--wav", false, true},
                                           FifoCase{"Mp4ThroughDevStdout", "--mp4", true, true}),
                         [](const ::testing::TestParamInfo<FifoCase>& tried) { return std::string(tried.param.name); });

// Devices, as /dev/null and /dev/full are: written in place, and left the devices they were, on a
// folder where anything could be staged beside them (a tmpfs with two device nodes, in a mount
// namespace of the run's own).
struct DeviceCase {
    const char* name;
    std::vector<std::string> options;  // "@" stands for the folder of the devices
    const char* says;                  // empty: the run succeeds
    bool needsFfmpeg = false;
};

void PrintTo(const DeviceCase& c, std::ostream* out) { *out << c.name; }

class Device : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(Device, IsWrittenInPlaceAndStaysADevice) {
    const DeviceCase& c = GetParam();
    if (c.needsFfmpeg && !FfmpegInstalled()) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchFolder scratch;
    ASSERT_EQ(mkdir((scratch / "dev").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((scratch / "tmp").c_str(), 0755), 0);
    RunSettings withDevices;
    withDevices.launcher = {QZ_WITH_DEVICES, scratch / "dev", scratch / "left.txt"};
    withDevices.environment = {"TMPDIR=" + scratch / "tmp"};
    const RunResult run = RunCapture(Joined(kShort, InFolder(c.options, scratch / "dev")), withDevices);
    if (run.exitCode == 97) GTEST_SKIP() << "no devices can be had on a tmpfs here (unshare --mount)";
    if (*c.says == '\0') {
        EXPECT_EQ(run.exitCode, 0) << run.errorText;
    } else {
        ExpectOneLineFailure(run, InFolder(std::string(c.says), scratch / "dev"));
    }
    EXPECT_EQ(Text(ReadBytes(scratch / "left.txt")), "c full\nc null\n") << "staged beside, or replaced";
    EXPECT_TRUE(ListFolder(scratch / "tmp").empty());
}

constexpr char kFull[] = "cannot write @/full: No space left on device (written in place: what it took cannot be taken back)";

INSTANTIATE_TEST_SUITE_P(
    Outputs, Device,
    ::testing::Values(DeviceCase{"Y4mIntoNull", {"--y4m", "@/null"}, ""},
                      DeviceCase{"WavIntoNull", {"--wav", "@/null"}, ""},
                      DeviceCase{"Y4mIntoNullAndWavIntoFull", {"--y4m", "@/null", "--wav", "@/full"}, kFull},
                      DeviceCase{"Mp4IntoNull", {"--mp4", "@/null"}, "", true},
                      DeviceCase{"Mp4IntoFull", {"--mp4", "@/full"}, kFull, true}),
    [](const ::testing::TestParamInfo<DeviceCase>& tried) { return std::string(tried.param.name); });

// A name that becomes a folder while the run goes: the outputs already in place are taken back,
// and what they replaced (a file, a folder of earlier frames) is put back as it was.
TEST(Placing, ThatFailsPutsBackWhatTheOutputsReplaced) {
    ScratchFolder scratch;
    WriteBytes(scratch / "v.y4m", "earlier video");
    ASSERT_EQ(mkdir((scratch / "fr").c_str(), 0755), 0);
    WriteBytes(scratch / "fr/frame-000007.png", "earlier frame");
    CaptureProcess capture;
    capture.Start({"--seconds", "6", "--frames", scratch / "fr", "--y4m", scratch / "v.y4m", "--wav", scratch / "s.wav"});
    // Once it is writing, the WAV's name becomes a folder.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool writing = false;
    while (!writing && std::chrono::steady_clock::now() < giveUp) {
        for (const std::string& name : ListFolder(scratch.Path())) {
            struct stat status;
            if (name.rfind(".v.y4m.", 0) == 0 && stat((scratch / name).c_str(), &status) == 0 && status.st_size > (1 << 20))
                writing = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(writing);
    ASSERT_EQ(mkdir((scratch / "s.wav").c_str(), 0755), 0);
    const RunResult run = capture.Wait();
    ExpectOneLineFailure(run, "cannot write " + scratch / "s.wav" + ": Is a directory");
    EXPECT_EQ(ListFolder(scratch.Path()), (std::vector<std::string>{"fr", "s.wav", "v.y4m"}));
    EXPECT_EQ(Text(ReadBytes(scratch / "v.y4m")), "earlier video");
    EXPECT_EQ(ListFolder(scratch / "fr"), std::vector<std::string>{"frame-000007.png"});
    EXPECT_EQ(Text(ReadBytes(scratch / "fr/frame-000007.png")), "earlier frame");
    EXPECT_TRUE(ListFolder(scratch / "s.wav").empty());
}

}  // namespace
