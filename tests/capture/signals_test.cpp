// Every signal that ends a process when nobody catches it, sent in turn to a recording under way
// with every output (ffmpeg's included), and the file-size limit reached: each ends the run as a
// failure does, with one line, the earlier files under the output names as they were, nothing
// staged left and no ffmpeg left running; a signal ends it with 128 + the signal. The signals
// that do not end a process leave the recording to finish.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/capture/capture_harness.h"

using namespace capturetest;

namespace {

struct Ending {
    std::string name;  // the test's
    int signal;        // 0: none is sent
    long long fileSizeLimit;
    int exitCode;
    std::string says;
};

void PrintTo(const Ending& c, std::ostream* out) { *out << c.name; }

std::vector<Ending> Endings() {
    const struct {
        const char* name;
        int signal;
    } named[] = {{"HUP", SIGHUP},   {"INT", SIGINT},     {"QUIT", SIGQUIT}, {"ILL", SIGILL},       {"TRAP", SIGTRAP},
                 {"ABRT", SIGABRT}, {"BUS", SIGBUS},     {"FPE", SIGFPE},   {"USR1", SIGUSR1},     {"SEGV", SIGSEGV},
                 {"USR2", SIGUSR2}, {"PIPE", SIGPIPE},   {"ALRM", SIGALRM}, {"TERM", SIGTERM},     {"STKFLT", SIGSTKFLT},
                 {"XCPU", SIGXCPU}, {"XFSZ", SIGXFSZ},   {"VTALRM", SIGVTALRM}, {"PROF", SIGPROF}, {"POLL", SIGPOLL},
                 {"PWR", SIGPWR},   {"SYS", SIGSYS}};
    std::vector<Ending> endings;
    for (const auto& [name, signal] : named)
        endings.push_back({name, signal, -1, 128 + signal, std::string("interrupted by SIG") + name});
    endings.push_back({"RTMIN", SIGRTMIN, -1, 128 + SIGRTMIN, "interrupted by SIGRTMIN"});
    endings.push_back({"RTMINplus1", SIGRTMIN + 1, -1, 128 + SIGRTMIN + 1, "interrupted by SIGRTMIN+1"});
    endings.push_back({"RTMAXminus1", SIGRTMAX - 1, -1, 128 + SIGRTMAX - 1, "interrupted by SIGRTMAX-1"});
    endings.push_back({"RTMAX", SIGRTMAX, -1, 128 + SIGRTMAX, "interrupted by SIGRTMAX"});
    // ulimit -f 1000: a write past it fails as on a full disk, and names the file.
    endings.push_back({"FileSizeLimit", 0, 1000 * 1024, 2, "File too large"});
    return endings;
}

// The processes `pid` has started and not yet lost, as the kernel lists them.
std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::vector<pid_t> children;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream list(task.path() / "children");
        for (pid_t child; list >> child;) children.push_back(child);
    }
    return children;
}

bool StagedFileLarger(const ScratchFolder& scratch, const char* prefix, off_t bytes) {
    for (const std::string& name : ListFolder(scratch.Path())) {
        struct stat status;
        if (name.rfind(prefix, 0) == 0 && stat((scratch / name).c_str(), &status) == 0 && status.st_size > bytes)
            return true;
    }
    return false;
}

class EndedRecording : public ::testing::TestWithParam<Ending> {
protected:
    // Whatever the recorder leaves running comes to this process, to be seen.
    static void SetUpTestSuite() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
};

TEST_P(EndedRecording, TakesBackEverythingAndEndsFfmpeg) {
    const Ending& ending = GetParam();
    const bool withMp4 = FfmpegInstalled();
    ScratchFolder scratch;
    const std::vector<std::string> earlier = withMp4 ? std::vector<std::string>{"s.wav", "v.mp4", "v.y4m"}
                                                     : std::vector<std::string>{"s.wav", "v.y4m"};
    for (const std::string& name : earlier) WriteBytes(scratch / name, "earlier " + name);
    std::vector<std::string> arguments = {"--seconds", "120", "--fps", "10", "--frames", scratch / "fr", "--y4m",
                                          scratch / "v.y4m", "--wav", scratch / "s.wav"};
    if (withMp4) arguments.insert(arguments.end(), {"--mp4", scratch / "v.mp4"});
    RunSettings limits;
    limits.fileSizeLimit = ending.fileSizeLimit;
    CaptureProcess capture;
    capture.Start(arguments, limits);
    std::vector<pid_t> ffmpegs;
    // Where the kernel does not list children, the ffmpegs are not waited for before the signal.
    const bool childrenListed =
        std::filesystem::exists("/proc/" + std::to_string(getpid()) + "/task/" + std::to_string(getpid()) + "/children");
    if (ending.signal != 0) {
        // Sent once it is writing, with its two encoders running.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool writing = false;
        while (!writing && std::chrono::steady_clock::now() < giveUp) {
            ffmpegs = ChildrenOf(capture.Pid());
            writing = StagedFileLarger(scratch, ".v.y4m.", 1 << 20) && (!withMp4 || !childrenListed || ffmpegs.size() >= 2);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(writing);
        ASSERT_EQ(kill(capture.Pid(), ending.signal), 0);
    }
    const RunResult run = capture.Wait();
    EXPECT_EQ(run.exitCode, ending.exitCode) << run.errorText;
    const std::vector<std::string> lines = run.ErrorLines();
    ASSERT_EQ(lines.size(), 1u) << run.errorText;
    EXPECT_NE(lines[0].find(ending.says), std::string::npos) << lines[0];

    EXPECT_EQ(ListFolder(scratch.Path()), earlier) << "staged files left, or an output placed";
    for (const std::string& name : earlier) {
        const std::vector<uint8_t> bytes = ReadBytes(scratch / name);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "earlier " + name);
    }
    // Nothing the recorder started was left to this process.
    int status = 0;
    const pid_t left = waitpid(-1, &status, WNOHANG);
    EXPECT_TRUE(left < 0 && errno == ECHILD) << "a process of the recorder's was left: " << left;
    for (const pid_t ffmpeg : ffmpegs) {
        if (left == 0) kill(ffmpeg, SIGKILL);
        EXPECT_TRUE(kill(ffmpeg, 0) != 0 && errno == ESRCH) << "ffmpeg " << ffmpeg << " is still there";
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedRecording, ::testing::ValuesIn(Endings()),
                         [](const ::testing::TestParamInfo<Ending>& tried) { return tried.param.name; });

// Ctrl+C in a terminal goes to the whole foreground group at once. The encoders are the
// recorder's to end: were they in its group, one could end first and its broken pipe be taken
// for ffmpeg's failure (exit 2) rather than the interrupt.
TEST(TerminalInterrupt, ReachesTheRecorderAloneAndEndsTheRunAsAnInterrupt) {
    if (!FfmpegInstalled()) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchFolder scratch;
    RunSettings settings;
    settings.processGroupOfItsOwn = true;
    CaptureProcess capture;
    capture.Start({"--seconds", "120", "--fps", "10", "--y4m", scratch / "v.y4m", "--mp4", scratch / "v.mp4"}, settings);
    std::vector<pid_t> ffmpegs;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ffmpegs.size() < 2 && std::chrono::steady_clock::now() < giveUp) {
        ffmpegs = ChildrenOf(capture.Pid());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(ffmpegs.size(), 2u) << "the two encoders never ran";
    for (const pid_t ffmpeg : ffmpegs)
        EXPECT_NE(getpgid(ffmpeg), capture.Pid()) << "ffmpeg " << ffmpeg << " is in the recorder's group";
    ASSERT_EQ(kill(-capture.Pid(), SIGINT), 0);
    const RunResult run = capture.Wait();
    EXPECT_EQ(run.exitCode, 130) << run.errorText;
    const std::vector<std::string> lines = run.ErrorLines();
    ASSERT_EQ(lines.size(), 1u) << run.errorText;
    EXPECT_NE(lines[0].find("interrupted by SIGINT"), std::string::npos) << lines[0];
    EXPECT_TRUE(ListFolder(scratch.Path()).empty()) << "staged files left";
}

// Signals whose default is to do nothing (or to go on) change nothing.
TEST(UnendingSignals, LeaveTheRecordingToFinish) {
    ScratchFolder scratch;
    CaptureProcess capture;
    capture.Start({"--seconds", "4", "--fps", "10", "--y4m", scratch / "v.y4m", "--wav", scratch / "s.wav"});
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!StagedFileLarger(scratch, ".v.y4m.", 1 << 20) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (const int signal : {SIGCHLD, SIGCONT, SIGURG, SIGWINCH}) EXPECT_EQ(kill(capture.Pid(), signal), 0);
    const RunResult run = capture.Wait();
    ASSERT_EQ(run.exitCode, 0) << run.errorText;
    Y4m video;
    ASSERT_TRUE(ReadY4m(scratch / "v.y4m", &video));
    EXPECT_EQ(video.frames.size(), 40u);
}

}  // namespace
