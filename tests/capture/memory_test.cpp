// Recordings too large for the memory the process may have, allocations that fail on the way,
// and a disk that fills up: one line on stderr, exit status 2, and nothing left under the
// outputs' names, staged files included; libpng's own complaints never reach stderr.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/capture/capture_harness.h"
#include "tests/capture/failure_checks.h"

using namespace capturetest;

namespace {

constexpr long long kMiB = 1 << 20;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
constexpr char kNotUnderAddressSanitizer[] =
    "AddressSanitizer maps terabytes of shadow memory and takes over the allocator: neither an "
    "address-space limit nor a preloaded allocator works with it";

// A machine short of memory refuses the larger recordings for that reason, before any limit of ours.
bool RefusedForTheMachinesMemory(const RunResult& run) {
    return run.exitCode == 2 && run.errorText.find(" MiB available (") != std::string::npos;
}

// The MiB a refusal names as needed; -1 when it names none.
long long NeededMiB(const RunResult& run) {
    const std::string marker = "needs about ";
    const size_t at = run.errorText.find(marker);
    return at == std::string::npos ? -1 : std::atoll(run.errorText.c_str() + at + marker.size());
}

struct TooLarge {
    const char* name;
    std::vector<std::string> options;  // "@" stands for the scratch folder
    long long limitMiB;
};

void PrintTo(const TooLarge& c, std::ostream* out) { *out << c.name; }

class TooLargeForTheAddressSpace : public ::testing::TestWithParam<TooLarge> {};

TEST_P(TooLargeForTheAddressSpace, IsRefusedBeforeAnythingIsWritten) {
    if (kAddressSanitizer) GTEST_SKIP() << kNotUnderAddressSanitizer;
    ScratchFolder scratch;
    WriteBytes(scratch / "earlier.txt", "earlier");
    RunSettings limited;
    limited.addressSpaceLimit = GetParam().limitMiB * kMiB;
    const RunResult run = RunCapture(InFolder(GetParam().options, scratch.Path()), limited);
    ExpectOneLineFailure(run, "more than the " + std::to_string(GetParam().limitMiB) +
                                  " MiB this process may use (ulimit -v)");
    EXPECT_GT(NeededMiB(run), GetParam().limitMiB) << run.errorText;
    EXPECT_EQ(ListFolder(scratch.Path()), std::vector<std::string>{"earlier.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TooLargeForTheAddressSpace,
    ::testing::Values(
        // 16384 x 16384 frames, a GiB each: the enlarged frame and the two each output holds.
        TooLarge{"EightKDesktopAtTwiceItsSize",
                 {"--desktop", "8192x8192", "--scale", "2", "--seconds", "0.1", "--frames", "@/fr", "--y4m", "@/v.y4m"},
                 4096},
        TooLarge{"FullHdDesktopAtFourTimesItsSize",
                 {"--desktop", "1920x1080", "--scale", "4", "--seconds", "0.1", "--frames", "@/fr", "--mp4", "@/v.mp4"},
                 512}),
    [](const ::testing::TestParamInfo<TooLarge>& tried) { return std::string(tried.param.name); });

// The estimate holds the whole run: what it names as needed is enough to record in.
TEST(MemoryEstimate, IsEnoughForTheRecording) {
    if (kAddressSanitizer) GTEST_SKIP() << kNotUnderAddressSanitizer;
    ScratchFolder scratch;
    const std::vector<std::string> options =
        InFolder({"--desktop", "3000x3000", "--seconds", "0.3", "--fps", "10", "--frames", "@/fr", "--y4m", "@/v.y4m",
                  "--wav", "@/s.wav"},
                 scratch.Path());
    RunSettings small;
    small.addressSpaceLimit = 128 * kMiB;
    const RunResult refused = RunCapture(options, small);
    ASSERT_EQ(refused.exitCode, 2) << refused.errorText;
    const long long needed = NeededMiB(refused);
    ASSERT_GT(needed, 128) << refused.errorText;

    RunSettings enough;
    enough.addressSpaceLimit = needed * kMiB;
    const RunResult run = RunCapture(options, enough);
    if (RefusedForTheMachinesMemory(run)) GTEST_SKIP() << run.errorText;
    ASSERT_EQ(run.exitCode, 0) << "with " << needed << " MiB: " << run.errorText;
    EXPECT_EQ(ListFolder(scratch / "fr").size(), 3u);
    Y4m video;
    ASSERT_TRUE(ReadY4m(scratch / "v.y4m", &video));
    EXPECT_EQ(video.frames.size(), 3u);
    EXPECT_EQ(video.width, 3000);
    Wav sound;
    ASSERT_TRUE(ReadWav(scratch / "s.wav", &sound));
    EXPECT_EQ(sound.samples.size(), 3u * 4410);
}

// Each new thread maps a stack as large as ulimit -s: with stacks of 1 GiB, the recording's
// threads cannot all have one in 2 GiB of address space, which the estimate says before anything
// is written, and the same recording with the usual stacks fits.
TEST(MemoryEstimate, CountsTheThreadsStacks) {
    if (kAddressSanitizer) GTEST_SKIP() << kNotUnderAddressSanitizer;
    constexpr long long kLimitMiB = 2048;
    ScratchFolder scratch;
    const std::vector<std::string> options =
        InFolder({"--seconds", "0.2", "--fps", "10", "--frames", "@/fr", "--y4m", "@/v.y4m"}, scratch.Path());
    RunSettings largeStacks;
    largeStacks.addressSpaceLimit = kLimitMiB * kMiB;
    largeStacks.stackSizeLimit = 1024 * kMiB;
    const RunResult refused = RunCapture(options, largeStacks);
    ExpectOneLineFailure(refused, "more than the 2048 MiB this process may use (ulimit -v)");
    EXPECT_GT(NeededMiB(refused), kLimitMiB + 1024) << refused.errorText;
    EXPECT_TRUE(ListFolder(scratch.Path()).empty());

    RunSettings usualStacks;
    usualStacks.addressSpaceLimit = kLimitMiB * kMiB;
    usualStacks.stackSizeLimit = 8 * kMiB;
    const RunResult run = RunCapture(options, usualStacks);
    if (RefusedForTheMachinesMemory(run)) GTEST_SKIP() << run.errorText;
    ASSERT_EQ(run.exitCode, 0) << run.errorText;
    EXPECT_EQ(ListFolder(scratch / "fr").size(), 2u);
}

// Fewer PNG writers hold fewer frames when the frames are large: an 8192 x 8192 desktop's
// frame is 256 MiB, and 8 writers with 2 frames each would want 4 GiB for them alone.
TEST(MemoryEstimate, AnEightKDesktopRecordsInFourGibibytes) {
    if (kAddressSanitizer) GTEST_SKIP() << kNotUnderAddressSanitizer;
    ScratchFolder scratch;
    RunSettings limited;
    limited.addressSpaceLimit = 4096 * kMiB;
    const RunResult run =
        RunCapture({"--desktop", "8192x8192", "--seconds", "0.1", "--fps", "10", "--frames", scratch / "fr"}, limited);
    if (RefusedForTheMachinesMemory(run)) GTEST_SKIP() << run.errorText;
    ASSERT_EQ(run.exitCode, 0) << run.errorText;
    Image frame;
    ASSERT_TRUE(ReadPng(scratch / ("fr/" + FrameFile(0)), &frame));
    EXPECT_EQ(frame.width, 8192);
    EXPECT_EQ(frame.height, 8192);
}

// Allocations made to fail, one place at a time, by an allocator preloaded into the recorder.
struct AllocationFault {
    const char* name;
    const char* from;  // bytes: the allocations that fail are of [from, below)
    const char* below;
    const char* on;    // main or other threads
    std::vector<std::string> options;
    const char* says;
};

void PrintTo(const AllocationFault& c, std::ostream* out) { *out << c.name; }

class FailingAllocation : public ::testing::TestWithParam<AllocationFault> {};

TEST_P(FailingAllocation, EndsTheRunInOneLineAndLeavesNothing) {
    if (kAddressSanitizer) GTEST_SKIP() << kNotUnderAddressSanitizer;
    const AllocationFault& fault = GetParam();
    ScratchFolder scratch;
    WriteBytes(scratch / "earlier.txt", "earlier");
    RunSettings failing;
    failing.environment = {std::string("LD_PRELOAD=") + QZ_FAILING_ALLOCATIONS,
                           std::string("QZ_FAIL_ALLOCATIONS_FROM=") + fault.from,
                           std::string("QZ_FAIL_ALLOCATIONS_BELOW=") + fault.below,
                           std::string("QZ_FAIL_ALLOCATIONS_ON=") + fault.on};
    const RunResult run = RunCapture(InFolder(fault.options, scratch.Path()), failing);
    ExpectOneLineFailure(run, InFolder(std::string(fault.says), scratch.Path()));
    EXPECT_EQ(ListFolder(scratch.Path()), std::vector<std::string>{"earlier.txt"});
}

// A 1000 x 1000 desktop's frame is 4,000,000 bytes, the window's 1,024,000.
INSTANTIATE_TEST_SUITE_P(
    Places, FailingAllocation,
    ::testing::Values(
        AllocationFault{"PngWritersFrames", "4000000", "4000001", "main",
                        {"--desktop", "1000x1000", "--seconds", "1", "--frames", "@/fr", "--wav", "@/s.wav"},
                        "out of memory"},
        AllocationFault{"TheDesktop", "4000000", "4000001", "main",
                        {"--desktop", "1000x1000", "--seconds", "1", "--wav", "@/s.wav"},
                        "out of memory"},
        // Inside the show's own WinMain, as it creates its window.
        AllocationFault{"TheShowsWindow", "1024000", "1024001", "main",
                        {"--desktop", "1000x1000", "--seconds", "1", "--y4m", "@/v.y4m", "--wav", "@/s.wav"},
                        "out of memory"},
        // Anything a PNG writer thread asks for: its first is the frame's file name.
        AllocationFault{"APngWritersAnything", "1", "65536", "other",
                        {"--seconds", "1", "--frames", "@/fr", "--wav", "@/s.wav"},
                        "cannot write frames into @/fr: out of memory"},
        // zlib's compressor, in a PNG writer thread: libpng gives up, and says nothing itself.
        AllocationFault{"APngWritersCompressor", "65536", "18446744073709551615", "other",
                        {"--seconds", "1", "--frames", "@/fr", "--wav", "@/s.wav"},
                        "cannot write frames into @/fr: Cannot allocate memory"}),
    [](const ::testing::TestParamInfo<AllocationFault>& tried) { return std::string(tried.param.name); });

// A disk that fills up: a small tmpfs in a mount namespace of the run's own.
struct SmallDisk {
    const char* name;
    int kib;
    std::vector<std::string> options;  // "@" stands for the small disk
    const char* says;
};

void PrintTo(const SmallDisk& c, std::ostream* out) { *out << c.name; }

class FullDisk : public ::testing::TestWithParam<SmallDisk> {};

TEST_P(FullDisk, EndsTheRunInOneLineAndLeavesTheDiskEmpty) {
    const SmallDisk& disk = GetParam();
    ScratchFolder scratch;
    ASSERT_EQ(mkdir((scratch / "disk").c_str(), 0755), 0);
    RunSettings onDisk;
    onDisk.launcher = {QZ_ON_SMALL_DISK, scratch / "disk", std::to_string(disk.kib), scratch / "left.txt"};
    const RunResult run = RunCapture(InFolder(disk.options, scratch / "disk"), onDisk);
    if (run.exitCode == 97) GTEST_SKIP() << "no tmpfs can be mounted here (unshare --user --mount)";
    ExpectOneLineFailure(run, InFolder(std::string(disk.says), scratch / "disk"));
    const std::vector<uint8_t> left = ReadBytes(scratch / "left.txt");
    EXPECT_EQ(std::string(left.begin(), left.end()), "") << "left on the disk";
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, FullDisk,
    ::testing::Values(SmallDisk{"Frames", 256, {"--seconds", "1", "--fps", "20", "--frames", "@/fr"},
                                "cannot write frames into @/fr: No space left on device"},
                      SmallDisk{"Y4m", 1024, {"--seconds", "1", "--fps", "20", "--y4m", "@/v.y4m"},
                                "cannot write @/v.y4m: No space left on device"},
                      SmallDisk{"Wav", 64, {"--seconds", "2", "--wav", "@/s.wav"},
                                "cannot write @/s.wav: No space left on device"},
                      SmallDisk{"Everything",
                                1536,
                                {"--seconds", "1", "--fps", "20", "--frames", "@/fr", "--y4m", "@/v.y4m", "--wav",
                                 "@/s.wav"},
                                "No space left on device"}),
    [](const ::testing::TestParamInfo<SmallDisk>& tried) { return std::string(tried.param.name); });

// Where no tmpfs can be mounted, a file-size limit fails the PNG writes all the same.
TEST(FullDisk, LibpngSaysNothingItself) {
    ScratchFolder scratch;
    RunSettings limited;
    limited.fileSizeLimit = 64 * 1024;
    const RunResult run = RunCapture({"--seconds", "1", "--fps", "20", "--frames", scratch / "fr"}, limited);
    ExpectOneLineFailure(run, "cannot write frames into " + scratch / "fr" + ": File too large");
    EXPECT_TRUE(ListFolder(scratch.Path()).empty());
}

}  // namespace
