// Without a display: the show says so in one line and ends; a message box goes to stderr.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sdl/sdl_backend.h"

extern char** environ;

namespace {

constexpr int kEnvironmentSlots = 512;
constexpr auto kShowPatience = std::chrono::seconds(20);

bool NamesADisplay(const char* entry) {
    for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="})
        if (std::strncmp(entry, name, std::strlen(name)) == 0) return true;
    return false;
}

struct Outcome {
    bool exited;
    int exitCode;
    std::string standardError;
};

// Runs the show with no display named and collects its stderr; kills it if it keeps running.
Outcome RunShowWithoutDisplay() {
    char* environment[kEnvironmentSlots];
    int count = 0;
    for (char** entry = environ; *entry != nullptr && count < kEnvironmentSlots - 1; ++entry)
        if (!NamesADisplay(*entry)) environment[count++] = *entry;
    environment[count] = nullptr;

    int errorPipe[2];
    if (pipe(errorPipe) != 0) return {false, -1, "pipe failed"};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, errorPipe[0]);
    char path[] = QZ_SHOW_PATH;
    char* arguments[] = {path, nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, path, &actions, nullptr, arguments, environment);
    posix_spawn_file_actions_destroy(&actions);
    close(errorPipe[1]);
    if (spawned != 0) {
        close(errorPipe[0]);
        return {false, -1, std::string("cannot start ") + path + ": " + std::strerror(spawned)};
    }

    Outcome outcome{false, -1, ""};
    const auto deadline = std::chrono::steady_clock::now() + kShowPatience;
    for (;;) {
        pollfd readable{errorPipe[0], POLLIN, 0};
        if (poll(&readable, 1, 100) > 0) {
            char chunk[512];
            const ssize_t got = read(errorPipe[0], chunk, sizeof chunk);
            if (got > 0) {
                outcome.standardError.append(chunk, static_cast<size_t>(got));
                continue;
            }
            if (got == 0) break;  // the show closed stderr: it has ended
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            break;
        }
    }
    close(errorPipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    outcome.exited = WIFEXITED(status);
    outcome.exitCode = outcome.exited ? WEXITSTATUS(status) : -1;
    return outcome;
}

TEST(ShowWithoutDisplay, SaysSoInOneLineAndEnds) {
    struct stat drm;
    if (stat("/dev/dri", &drm) == 0)
        GTEST_SKIP() << "this machine has a graphics device: SDL may open a window on its console";
    const Outcome outcome = RunShowWithoutDisplay();
    ASSERT_TRUE(outcome.exited) << "the show kept running without a display; stderr: " << outcome.standardError;
    EXPECT_NE(outcome.exitCode, 0);
    const std::string& text = outcome.standardError;
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line, ending the output: " << text;
    EXPECT_NE(text.find("no display"), std::string::npos) << text;
    EXPECT_NE(text.find("xvfb-run"), std::string::npos) << text;
}

// Takes the display variables away for the scope, and gives them back.
class WithoutDisplayVariables {
public:
    WithoutDisplayVariables() {
        for (int i = 0; i < kNames; ++i) {
            const char* value = std::getenv(kVariables[i]);
            had_[i] = value != nullptr;
            if (had_[i]) saved_[i] = value;
            unsetenv(kVariables[i]);
        }
    }
    ~WithoutDisplayVariables() {
        for (int i = 0; i < kNames; ++i)
            if (had_[i]) setenv(kVariables[i], saved_[i].c_str(), 1);
    }

private:
    static constexpr int kNames = 2;
    static constexpr const char* kVariables[kNames] = {"DISPLAY", "WAYLAND_DISPLAY"};
    bool had_[kNames];
    std::string saved_[kNames];
};

TEST(MessageBoxWithoutDisplay, WritesItsTextToStderrAndReturnsOk) {
    WithoutDisplayVariables noDisplay;
    testing::internal::CaptureStderr();
    const int result = MessageBoxA(nullptr, "ERROR: the sound device is gone.", "ERROR", MB_OK | MB_ICONWARNING);
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, IDOK);
    EXPECT_NE(text.find("ERROR: ERROR: the sound device is gone.\n"), std::string::npos) << text;
}

}  // namespace
