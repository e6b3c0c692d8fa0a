// The recorder's memory budget on its own: how many PNG writers hold frames, what the estimate
// counts, when a recording is refused and what the limits read from the system's texts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/capture/memory_budget.h"

namespace {

constexpr uint64_t kMiB = 1 << 20;
constexpr uint64_t kPngFramesBudget = 256 * kMiB;  // the writers' frames together, when large
constexpr uint64_t kFramesPerWriter = 2;

struct Size {
    int width, height;
};

// One writer a processor, up to 8, as many as the budget allows for frames of this size, and
// never none: so an 8192 x 8192 desktop gets one writer, a full-HD one all eight.
TEST(PngWriterCount, IsAsManyAsTheProcessorsAndTheBudgetAllow) {
    for (const Size size : {Size{640, 400}, Size{1920, 1080}, Size{3840, 2160}, Size{7680, 4320}, Size{8192, 8192},
                            Size{16384, 16384}}) {
        for (const unsigned processors : {0u, 1u, 2u, 15u, 64u}) {
            SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) + " on " +
                         std::to_string(processors) + " processors");
            const uint64_t frame = static_cast<uint64_t>(size.width) * size.height * 4;
            const unsigned most = std::clamp(processors, 1u, 8u);
            const int writers = PngWriterCount(size.width, size.height, processors);
            ASSERT_GE(writers, 1);
            EXPECT_LE(static_cast<unsigned>(writers), most);
            if (writers > 1) {
                EXPECT_LE(writers * kFramesPerWriter * frame, kPngFramesBudget);
            }
            // No more would do: one more passes the processors or the budget.
            EXPECT_TRUE(static_cast<unsigned>(writers) == most || (writers + 1) * kFramesPerWriter * frame > kPngFramesBudget);
        }
    }
    EXPECT_EQ(PngWriterCount(8192, 8192, 15), 1);
    EXPECT_EQ(PngWriterCount(1920, 1080, 15), 8);
}

CaptureOptions Options(bool desktop, int width, int height, int scale, bool frames, bool y4m, bool mp4,
                       int renderFps = 60) {
    CaptureOptions o;
    o.desktop = desktop;
    o.screenWidth = width;
    o.screenHeight = height;
    o.scale = scale;
    o.renderFps = renderFps;
    o.outputWidth = (desktop ? width : 640) * scale;
    o.outputHeight = (desktop ? height : 400) * scale;
    if (frames) o.framesFolder = "frames";
    if (y4m) o.y4mPath = "video.y4m";
    if (mp4) o.mp4Path = "video.mp4";
    o.wavPath = "sound.wav";
    return o;
}

// What the show itself holds whatever the options: its copy of the song, its two fields of
// 656 x 416 16-bit entries, its frame and its picture.
uint64_t ShowsOwnMemory() {
    const uint64_t song = std::filesystem::file_size(std::string(QZ_GENERATED_FILES_DIR) + "/song.raw");
    return song + 2 * 656 * 416 * 2 + 640 * 400 * 4 + 640 * 400;
}

// The estimate holds at least every frame-sized buffer the options make with the show's own
// memory, and in the address space every thread's stack, and not much more.
TEST(EstimateMemory, CountsEveryBufferAndEveryThreadsStack) {
    struct Case {
        const char* name;
        CaptureOptions options;
    };
    const Case cases[] = {
        {"the window alone, sound only", Options(false, 1920, 1080, 1, false, false, false)},
        {"a full-HD desktop to every output", Options(true, 1920, 1080, 1, true, true, true)},
        {"an 8192 x 8192 desktop to PNG frames", Options(true, 8192, 8192, 1, true, false, false)},
        {"the window at 4 times its size to Y4M", Options(false, 1920, 1080, 4, false, true, false)},
        // 10240 x 6400: the enlarged frame alone is 250 MiB, more than any slack.
        {"the window at 16 times its size to Y4M", Options(false, 1920, 1080, 16, false, true, false)},
        {"a full-HD desktop drawn at 400 fps to every output", Options(true, 1920, 1080, 1, true, true, true, 400)},
    };
    const uint64_t showsOwn = ShowsOwnMemory();
    ASSERT_GT(showsOwn, 16 * kMiB);
    // Stacks of the usual 8 MiB, and of 1 GiB (ulimit -s 1048576), where they decide.
    for (const uint64_t stack : {8 * kMiB, 1024 * kMiB}) {
        ProcessMemory now;
        now.mapped = 300 * kMiB;
        now.threadStack = stack;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", stacks of " + std::to_string(stack / kMiB) + " MiB");
            const CaptureOptions& o = c.options;
            const int writers = PngWriterCount(o.outputWidth, o.outputHeight, 8);
            const uint64_t pixels = static_cast<uint64_t>(o.outputWidth) * o.outputHeight;
            const uint64_t frame = pixels * 4;
            const uint64_t shown = o.desktop ? static_cast<uint64_t>(o.screenWidth) * o.screenHeight * 4 : 640 * 400 * 4;
            uint64_t buffers = 640 * 400 * 4;  // the window's own
            if (o.desktop) buffers += shown;   // the desktop the window is put on
            if (o.renderFps != o.fps) buffers += shown;  // a frame drawn, held until its sound is played
            if (o.scale > 1) buffers += frame;           // the enlarged frame
            uint64_t threads = 2;                        // the show's sound pump and the signal watcher
            if (!o.framesFolder.empty()) {
                buffers += writers * kFramesPerWriter * frame;
                threads += static_cast<uint64_t>(writers);
            }
            if (!o.y4mPath.empty()) {
                buffers += kFramesPerWriter * frame + pixels * 3;
                threads += 1;
            }
            if (!o.mp4Path.empty()) {
                buffers += kFramesPerWriter * frame + pixels * 3 / 2;
                threads += 1;
            }
            const MemoryNeed need = EstimateMemory(o, writers, now);
            EXPECT_GE(need.memory, buffers + showsOwn);
            EXPECT_LE(need.memory, buffers + 128 * kMiB);
            EXPECT_GE(need.addressSpace, now.mapped + buffers + threads * stack);
            EXPECT_LE(need.addressSpace, now.mapped + buffers + threads * stack + 256 * kMiB);
        }
    }
}

TEST(MemoryRefusal, NamesTheNeedAndTheLimitThatIsPassed) {
    struct Case {
        const char* name;
        uint64_t addressNeed, memoryNeed, addressLimit, available;
        const char* says;  // empty: the recording fits
    };
    const Case cases[] = {
        {"no limits", 9000 * kMiB, 8000 * kMiB, kNoLimit, kNoLimit, ""},
        {"within both", 900 * kMiB, 800 * kMiB, 1000 * kMiB, 1000 * kMiB, ""},
        {"exactly at both", 900 * kMiB, 800 * kMiB, 900 * kMiB, 800 * kMiB, ""},
        {"past the address space by a byte", 900 * kMiB + 1, 800 * kMiB, 900 * kMiB, kNoLimit,
         "needs about 901 MiB of address space, more than the 900 MiB this process may use (ulimit -v)"},
        {"past both: the address space is told", 5000 * kMiB, 4000 * kMiB, 4096 * kMiB, 1000 * kMiB,
         "needs about 5000 MiB of address space, more than the 4096 MiB"},
        {"past the memory available", 900 * kMiB, 3000 * kMiB, kNoLimit, 2500 * kMiB + 5,
         "needs about 3000 MiB more memory, more than the 2500 MiB available (the sample's)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryNeed need;
        need.addressSpace = c.addressNeed;
        need.memory = c.memoryNeed;
        MemoryLimits limits;
        limits.addressSpace = c.addressLimit;
        limits.available = c.available;
        limits.availableFrom = "the sample's";
        const std::string refusal = MemoryRefusal(need, limits);
        if (*c.says == '\0') {
            EXPECT_EQ(refusal, "");
        } else {
            EXPECT_NE(refusal.find(c.says), std::string::npos) << refusal;
        }
    }
}

TEST(SystemAvailable, IsMemAvailableAndSwapFree) {
    const std::string both = "MemTotal:       24680700 kB\nMemFree:        19961536 kB\nMemAvailable:   23516056 kB\n"
                             "SwapTotal:       2097148 kB\nSwapFree:        1048576 kB\n";
    EXPECT_EQ(SystemAvailable(both), (23516056ull + 1048576ull) * 1024);
    EXPECT_EQ(SystemAvailable("MemTotal: 1000 kB\nMemAvailable: 600 kB\n"), 600ull * 1024);
    EXPECT_EQ(SystemAvailable("MemTotal: 1000 kB\nMemFree: 600 kB\n"), kNoLimit);  // a kernel too old to say
}

// A control-group hierarchy in a scratch folder.
class ControlGroups : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() / ("qz-cgroups-" + std::to_string(getpid()));
        std::filesystem::remove_all(root_);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    void Write(const std::string& path, const std::string& text) {
        const std::filesystem::path file = root_ / path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text << "\n";
    }
    uint64_t Room(const std::string& selfCgroup) { return ControlGroupRoom(selfCgroup, root_.string()); }
    std::filesystem::path root_;
};

TEST_F(ControlGroups, VersionTwoTakesTheLeastRoomUpTheHierarchy) {
    Write("user.slice/memory.max", "1000000");
    Write("user.slice/memory.current", "400000");
    Write("user.slice/app/memory.max", "max");
    Write("user.slice/app/memory.current", "300000");
    EXPECT_EQ(Room("0::/user.slice/app\n"), 600000u);
    Write("user.slice/app/memory.max", "500000");
    Write("user.slice/app/memory.current", "450000");
    EXPECT_EQ(Room("0::/user.slice/app\n"), 50000u);
    Write("user.slice/app/memory.current", "700000");  // already past it
    EXPECT_EQ(Room("0::/user.slice/app\n"), 0u);
}

TEST_F(ControlGroups, VersionOneReadsTheMemoryControllersHierarchy) {
    Write("memory/process_api/x/memory.limit_in_bytes", "9223372036854771712");  // its "no limit"
    Write("memory/process_api/x/memory.usage_in_bytes", "500000");
    Write("memory/process_api/memory.limit_in_bytes", "2000000");
    Write("memory/process_api/memory.usage_in_bytes", "500000");
    EXPECT_EQ(Room("5:cpu:/\n4:memory:/process_api/x\n0::/\n"), 1500000u);
    EXPECT_EQ(Room("4:cpuacct,memory:/process_api/x\n"), 1500000u);
    EXPECT_EQ(Room("4:cpu:/process_api/x\n"), kNoLimit);  // not the memory controller
}

TEST_F(ControlGroups, NoLimitWhereNoneIsSet) {
    EXPECT_EQ(Room("0::/\n"), kNoLimit);
    EXPECT_EQ(Room(""), kNoLimit);
    Write("memory.max", "max");
    EXPECT_EQ(Room("0::/\n"), kNoLimit);
}

}  // namespace
