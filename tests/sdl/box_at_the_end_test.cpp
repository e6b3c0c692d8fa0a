// The show ended by a signal while its warning box is up (no sound device) takes the box with it:
// the box's process (SDL's own child) ends with the show, and neither the box nor the show's
// window stays on the screen, whatever the signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <glob.h>
#include <string>
#include <thread>
#include <vector>

#include "tests/sdl/x_client.h"

namespace {

constexpr char kShowTitle[] = "Quorvanelt Zedeve1";
constexpr char kBoxTitle[] = "ERROR";
constexpr auto kBoxPatience = std::chrono::seconds(20);
constexpr auto kEndPatience = std::chrono::seconds(5);

template <typename Done>
bool WaitFor(Done done, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The processes `pid` has started, by every one of its threads.
std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::vector<pid_t> children;
    glob_t found{};
    const std::string pattern = "/proc/" + std::to_string(pid) + "/task/*/children";
    if (glob(pattern.c_str(), 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i) {
            std::ifstream list(found.gl_pathv[i]);
            for (pid_t child = 0; list >> child;) children.push_back(child);
        }
    }
    globfree(&found);
    return children;
}

bool Shown(const char* title) {
    const Window window = FindWindowTitled(title);
    WindowPlace place{};
    return window != None && PlaceOf(window, &place) && place.viewable;
}

class BoxAtTheEnd : public testing::Test {
protected:
    void SetUp() override {
        if (TestDisplay() == nullptr) GTEST_SKIP() << "no X display";
        if (FindWindowTitled(kBoxTitle) != None || FindWindowTitled(kShowTitle) != None)
            GTEST_SKIP() << "a box or a show of someone else's is on this display";
        // The box's process, orphaned, is then ours to reap: its end can be seen.
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        const char* driver = std::getenv("SDL_AUDIODRIVER");
        if (driver != nullptr) savedDriver_ = driver;
        hadDriver_ = driver != nullptr;
        setenv("SDL_AUDIODRIVER", "bogus", 1);  // no sound device: the warning box
    }
    void TearDown() override {
        if (hadDriver_) setenv("SDL_AUDIODRIVER", savedDriver_.c_str(), 1);
        else unsetenv("SDL_AUDIODRIVER");
        prctl(PR_SET_CHILD_SUBREAPER, 0);
    }

    std::string savedDriver_;
    bool hadDriver_ = false;
};

TEST_F(BoxAtTheEnd, ASignalThatEndsTheShowEndsItsBoxAndLeavesNoWindow) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(std::string("ended by signal ") + std::to_string(signal));
        const pid_t show = StartProgram(QZ_SHOW_PATH, {});
        ASSERT_GT(show, 0) << "cannot start " << QZ_SHOW_PATH;
        ASSERT_TRUE(WaitFor([] { return Shown(kBoxTitle); }, kBoxPatience)) << "no box";
        const std::vector<pid_t> children = ChildrenOf(show);
        ASSERT_EQ(children.size(), 1u) << "the box is not the one process the show started";
        const pid_t box = children[0];

        ASSERT_EQ(kill(show, signal), 0);
        int status = 0;
        ASSERT_EQ(waitpid(show, &status, 0), show);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "the show's status " << status;

        EXPECT_TRUE(WaitFor([] { return !Shown(kBoxTitle) && !Shown(kShowTitle); }, kEndPatience))
            << "a window of the show is still on the screen";
        int boxStatus = 0;
        const bool boxEnded = WaitFor([&] { return waitpid(box, &boxStatus, WNOHANG) == box; }, kEndPatience);
        EXPECT_TRUE(boxEnded) << "the box's process outlived the show";
        if (!boxEnded) {  // not left for the next case, nor for the display's other users
            kill(box, SIGKILL);
            waitpid(box, &boxStatus, 0);
        }
    }
}

}  // namespace
