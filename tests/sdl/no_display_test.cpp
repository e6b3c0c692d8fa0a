// Without a display: the show says so in one line and ends, naming the commands that work;
// --help and --version answer without one; a message box goes to stderr.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// How the show is started: the file, the argv[0] it is given (its path as the user typed it)
// and the folder it starts in.
struct Start {
    std::string program = QZ_SHOW_PATH;
    std::string typed = QZ_SHOW_PATH;
    std::string folder = ".";
};

// Runs the show with no display named and collects its stderr and stdout; kills it if it keeps
// running.
Outcome RunShowWithoutDisplay(const char* argument = nullptr, const Start& start = Start{}) {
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
    posix_spawn_file_actions_addchdir_np(&actions, start.folder.c_str());
    std::string typed = start.typed;
    std::string given = argument != nullptr ? argument : "";
    char* arguments[] = {typed.data(), argument != nullptr ? given.data() : nullptr, nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, start.program.c_str(), &actions, nullptr, arguments, environment);
    posix_spawn_file_actions_destroy(&actions);
    close(errorPipe[1]);
    close(outputPipe[1]);
    if (spawned != 0) {
        close(errorPipe[0]);
        close(outputPipe[0]);
        return {false, -1, "cannot start " + start.program + ": " + std::strerror(spawned), ""};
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

bool NoConsoleToOpen() {
    struct stat drm;
    return stat("/dev/dri", &drm) != 0;
}

// The text after `lead` up to `end` (or the line's end); empty when `lead` is not there.
std::string Between(const std::string& text, const std::string& lead, const std::string& end) {
    const size_t from = text.find(lead);
    if (from == std::string::npos) return "";
    const size_t begin = from + lead.size();
    const size_t to = std::min(text.find(end, begin), text.find('\n', begin));
    return text.substr(begin, to == std::string::npos ? std::string::npos : to - begin);
}

// Runs a command line through the shell in a folder; its exit status.
int RunInShell(const std::string& command, const std::string& folder) {
    const std::string line = "cd '" + folder + "' && " + command + " >/dev/null 2>&1";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr char kRecordLead[] = "without one, record the show to a video: ";
constexpr char kSiteLead[] = "; or watch it in a browser: ";
constexpr char kRecordingOptions[] = " --seconds 10 --exit-at 6 --desktop 1280x720 --mp4 quorvanelt.mp4";

bool FfmpegInstalled() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

TEST(ShowWithoutDisplay, SaysSoInOneLineAndEnds) {
    if (!NoConsoleToOpen()) GTEST_SKIP() << "this machine has a graphics device: SDL may open a window on its console";
    const Outcome outcome = RunShowWithoutDisplay();
    ASSERT_TRUE(outcome.exited) << "the show kept running without a display; stderr: " << outcome.standardError;
    EXPECT_NE(outcome.exitCode, 0);
    const std::string& text = outcome.standardError;
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line, ending the output: " << text;
    EXPECT_NE(text.find("no display"), std::string::npos) << text;
    EXPECT_EQ(text.find("xvfb-run"), std::string::npos) << "a virtual X server shows nobody anything: " << text;
}

// A tree laid out as the source tree's build (run.sh, build/x/ with the show and the recorder
// in tools/capture/), an installed pair (usr/bin/), a show alone, and a tree whose path needs
// quoting; the show and the recorder are links to the built ones.
class NamedCommands : public testing::Test {
protected:
    void SetUp() override {
        if (!NoConsoleToOpen()) GTEST_SKIP() << "this machine has a graphics device";
        if (access(QZ_RECORDER_PATH, X_OK) != 0) GTEST_SKIP() << QZ_RECORDER_PATH << " is not built";
        char made[] = "/tmp/qz-commands-XXXXXX";
        ASSERT_NE(mkdtemp(made), nullptr);
        root_ = made;
        for (const std::string& tree : {root_ + "/tree", root_ + "/it's here"}) Lay(tree, true);
        Place(root_ + "/usr/bin", "quorvanelt-capture");
        Place(root_ + "/alone", "");
        ASSERT_EQ(mkdir((root_ + "/elsewhere").c_str(), 0755), 0);
    }
    void TearDown() override {
        if (!root_.empty()) std::system(("rm -rf '" + root_ + "'").c_str());
    }
    // A show in `folder`, and the recorder at `recorder` below it (none when empty).
    void Place(const std::string& folder, const std::string& recorder) {
        ASSERT_EQ(std::system(("mkdir -p \"" + folder + "\"").c_str()), 0);
        ASSERT_EQ(symlink(QZ_SHOW_PATH, (folder + "/quorvanelt").c_str()), 0);
        if (recorder.empty()) return;
        const std::string place = folder + "/" + recorder;
        ASSERT_EQ(std::system(("mkdir -p \"$(dirname \"" + place + "\")\"").c_str()), 0);
        ASSERT_EQ(symlink(QZ_RECORDER_PATH, place.c_str()), 0);
    }
    void Lay(const std::string& tree, bool withScript) {
        Place(tree + "/build/x", "tools/capture/quorvanelt-capture");
        if (!withScript) return;
        // Stands in for the tree's run.sh: says it was run.
        const std::string script = tree + "/run.sh";
        FILE* file = std::fopen(script.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("#!/bin/sh\n[ \"$1\" = --web ] && touch site-asked\n", file);
        std::fclose(file);
        ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    }
    std::string root_;
};

TEST_F(NamedCommands, AreTheRecordersVideoAndTheSiteAsTheyRunFromWhereTheShowStarted) {
    struct Case {
        const char* what;
        std::string folder;    // where the show is started
        std::string typed;     // its path as typed there
        std::string recorder;  // the recorder, as the line must name it
        std::string site;      // run.sh, as the line must name it; empty: not named
    };
    const std::string tree = root_ + "/tree";
    const std::string quoted = "'" + root_ + "/it'\\''s here";
    const Case cases[] = {
        {"the whole path", root_ + "/elsewhere", tree + "/build/x/quorvanelt",
         tree + "/build/x/tools/capture/quorvanelt-capture", tree + "/run.sh"},
        {"from the tree", tree, "build/x/quorvanelt", "build/x/tools/capture/quorvanelt-capture", "./run.sh"},
        {"from the show's folder", tree + "/build/x", "./quorvanelt", "./tools/capture/quorvanelt-capture",
         "../../run.sh"},
        {"from its parent, through ..", tree + "/build", "../build/x/quorvanelt",
         "../build/x/tools/capture/quorvanelt-capture", "../run.sh"},
        {"a path the shell must be given quoted", root_ + "/elsewhere", root_ + "/it's here/build/x/quorvanelt",
         quoted + "/build/x/tools/capture/quorvanelt-capture'", quoted + "/run.sh'"},
        {"installed, the recorder beside it", root_ + "/elsewhere", root_ + "/usr/bin/quorvanelt",
         root_ + "/usr/bin/quorvanelt-capture", ""},
        {"no recorder to be found beside it", root_ + "/elsewhere", root_ + "/alone/quorvanelt", "quorvanelt-capture",
         ""},
    };
    const bool ffmpeg = FfmpegInstalled();
    for (const Case& c : cases) {
        Start start;
        start.typed = c.typed;
        start.folder = c.folder;
        const Outcome outcome = RunShowWithoutDisplay(nullptr, start);
        const std::string& text = outcome.standardError;
        ASSERT_TRUE(outcome.exited) << c.what;
        EXPECT_NE(outcome.exitCode, 0) << c.what;
        EXPECT_EQ(text.find('\n'), text.size() - 1) << c.what << ": one line: " << text;
        const std::string recording = Between(text, kRecordLead, ";");
        EXPECT_EQ(recording, c.recorder + kRecordingOptions + (ffmpeg ? "" : " (once ffmpeg is installed)"))
            << c.what << ": " << text;
        if (c.site.empty()) {
            EXPECT_EQ(text.find(kSiteLead), std::string::npos) << c.what << ": no site without a source tree: " << text;
            continue;
        }
        const std::string site = Between(text, kSiteLead, ";");
        ASSERT_EQ(site, c.site + " --web") << c.what << ": " << text;
        // Run as written, from where the show was started.
        const std::string asked = c.folder + "/site-asked";
        unlink(asked.c_str());
        EXPECT_EQ(RunInShell(site, c.folder), 0) << c.what << ": " << site;
        EXPECT_EQ(access(asked.c_str(), F_OK), 0) << c.what << ": " << site << " did not run the tree's run.sh";
    }
}

// The recorder's command as the line gives it makes the video, run as written.
TEST(ShowWithoutDisplay, TheRecordersCommandMakesTheVideo) {
    if (!NoConsoleToOpen()) GTEST_SKIP() << "this machine has a graphics device";
    if (access(QZ_RECORDER_PATH, X_OK) != 0) GTEST_SKIP() << QZ_RECORDER_PATH << " is not built";
    if (!FfmpegInstalled()) GTEST_SKIP() << "no ffmpeg to make an MP4 with";
    const Outcome outcome = RunShowWithoutDisplay();
    const std::string command = Between(outcome.standardError, kRecordLead, ";");
    ASSERT_EQ(command, std::string(QZ_RECORDER_PATH) + kRecordingOptions) << outcome.standardError;
    char made[] = "/tmp/qz-video-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string folder = made;
    EXPECT_EQ(RunInShell(command, folder), 0) << command;
    struct stat video;
    EXPECT_EQ(stat((folder + "/quorvanelt.mp4").c_str(), &video), 0) << command;
    EXPECT_GT(video.st_size, 0) << command;
    std::system(("rm -rf '" + folder + "'").c_str());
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
