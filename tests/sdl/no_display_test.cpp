// Without a display: the show says so in one line and ends, naming the commands that work;
// --help and --version answer without one; a message box goes to stderr.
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
#include <vector>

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
    std::string standardOutput;
};

// Runs the show with no display named and collects its stderr and stdout; kills it if it keeps
// running.
Outcome RunShowWithoutDisplay(const char* argument = nullptr) {
    char* environment[kEnvironmentSlots];
    int count = 0;
    for (char** entry = environ; *entry != nullptr && count < kEnvironmentSlots - 1; ++entry)
        if (!NamesADisplay(*entry)) environment[count++] = *entry;
    environment[count] = nullptr;

    int errorPipe[2];
    int outputPipe[2];
    if (pipe(errorPipe) != 0 || pipe(outputPipe) != 0) return {false, -1, "pipe failed", ""};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, errorPipe[0]);
    posix_spawn_file_actions_addclose(&actions, outputPipe[0]);
    char path[] = QZ_SHOW_PATH;
    std::string given = argument != nullptr ? argument : "";
    char* arguments[] = {path, argument != nullptr ? given.data() : nullptr, nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, path, &actions, nullptr, arguments, environment);
    posix_spawn_file_actions_destroy(&actions);
    close(errorPipe[1]);
    close(outputPipe[1]);
    if (spawned != 0) {
        close(errorPipe[0]);
        close(outputPipe[0]);
        return {false, -1, std::string("cannot start ") + path + ": " + std::strerror(spawned), ""};
    }

    Outcome outcome{false, -1, "", ""};
    const auto deadline = std::chrono::steady_clock::now() + kShowPatience;
    pollfd streams[2] = {{errorPipe[0], POLLIN, 0}, {outputPipe[0], POLLIN, 0}};
    std::string* texts[2] = {&outcome.standardError, &outcome.standardOutput};
    int open = 2;
    while (open > 0) {
        if (poll(streams, 2, 100) > 0) {
            for (int i = 0; i < 2; ++i) {
                if (streams[i].fd < 0 || (streams[i].revents & (POLLIN | POLLHUP)) == 0) continue;
                char chunk[512];
                const ssize_t got = read(streams[i].fd, chunk, sizeof chunk);
                if (got > 0) {
                    texts[i]->append(chunk, static_cast<size_t>(got));
                } else {  // closed: the show has ended, or closed it
                    close(streams[i].fd);
                    streams[i].fd = -1;
                    --open;
                }
            }
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            break;
        }
    }
    for (const pollfd& stream : streams)
        if (stream.fd >= 0) close(stream.fd);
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
    // The commands as they work from here: the show as it was started, its recorder beside it.
    EXPECT_NE(text.find(std::string("xvfb-run -a ") + QZ_SHOW_PATH + ";"), std::string::npos) << text;
    const std::string recorder = access(QZ_RECORDER_PATH, X_OK) == 0 ? QZ_RECORDER_PATH : "quorvanelt-capture";
    EXPECT_NE(text.find(recorder + " records the show to files without any display"), std::string::npos) << text;
}

TEST(CommandLine, HelpAndVersionAnswerWithoutOpeningAnything) {
    struct Case {
        const char* argument;
        std::vector<std::string> said;  // on stdout
    };
    const Case cases[] = {
        {"--help",
         {"usage: quorvanelt [--help | --version]\n", "Space", "Escape", "Alt+F4", "quorvanelt-capture records",
          "Other arguments are ignored"}},
        {"--version", {"quorvanelt " QZ_SHOW_VERSION "\n"}},
    };
    for (const Case& c : cases) {
        const Outcome outcome = RunShowWithoutDisplay(c.argument);
        ASSERT_TRUE(outcome.exited) << c.argument;
        EXPECT_EQ(outcome.exitCode, 0) << c.argument;
        EXPECT_EQ(outcome.standardError, "") << c.argument << ": no display was looked for";
        for (const std::string& part : c.said)
            EXPECT_NE(outcome.standardOutput.find(part), std::string::npos) << c.argument << ": " << outcome.standardOutput;
    }
    EXPECT_EQ(RunShowWithoutDisplay("--version").standardOutput.find('\n'),
              RunShowWithoutDisplay("--version").standardOutput.size() - 1)
        << "one line";
    // Anything else is ignored: the show goes on to look for its display.
    const Outcome other = RunShowWithoutDisplay("--fullscreen");
    EXPECT_NE(other.exitCode, 0);
    EXPECT_NE(other.standardError.find("no display"), std::string::npos) << other.standardError;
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
