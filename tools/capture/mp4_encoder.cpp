// Running ffmpeg: the picture through a pipe as raw 0x00RRGGBB frames (ffmpeg's bgr0), then a
// second run that copies the picture and encodes the sound beside it. Fixed encoder threads and
// bit-exact muxing, so the same frames give the same file on any machine.
#include "tools/capture/mp4_encoder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr char kFfmpeg[] = "ffmpeg";
constexpr int kPipeBytes = 1 << 20;
constexpr char kEncoderThreads[] = "8";

bool RunnableFile(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Starts ffmpeg with `arguments`, its stdin from `input` (-1: none), its output to `log`.
pid_t Spawn(const std::vector<std::string>& arguments, int input, std::FILE* log, std::string* error) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kFfmpeg));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0)
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Our standard output may be carrying a video stream: ffmpeg keeps off it.
    posix_spawn_file_actions_adddup2(&actions, fileno(log), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fileno(log), STDERR_FILENO);
    pid_t child = -1;
    const int failed = posix_spawnp(&child, kFfmpeg, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        *error = std::string("cannot run ffmpeg: ") + std::strerror(failed);
        return -1;
    }
    return child;
}

}  // namespace

bool Mp4Encoder::FfmpegInstalled() {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        if (RunnableFile(folder + "/" + kFfmpeg)) return true;
        start = end + 1;
    }
    return false;
}

bool Mp4Encoder::Open(const std::string& path, int width, int height, int fps, std::string* error) {
    opened_ = true;
    if (!final_.Open(path, error) || !picture_.Open(path, error)) return false;
    // ffmpeg writes both files by name; ours only hold the names.
    if (!final_.Close(error) || !picture_.Close(error)) return false;
    log_ = std::tmpfile();
    if (log_ == nullptr) {
        *error = std::string("cannot run ffmpeg: ") + std::strerror(errno);
        return false;
    }
    fcntl(fileno(log_), F_SETFD, FD_CLOEXEC);

    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        *error = std::string("cannot run ffmpeg: ") + std::strerror(errno);
        return false;
    }
    fcntl(ends[1], F_SETPIPE_SZ, kPipeBytes);  // fewer, larger hand-overs; fine if refused
    frameBytes_ = static_cast<size_t>(width) * height * 4;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::vector<std::string> arguments = {
        "-hide_banner", "-nostats", "-loglevel", "error", "-y",
        "-f", "rawvideo", "-pix_fmt", "bgr0", "-video_size", size, "-framerate", std::to_string(fps), "-i", "pipe:0",
        "-vf", "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p",
        "-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-threads", kEncoderThreads,
        "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv",
        "-map_metadata", "-1", "-fflags", "+bitexact", "-flags:v", "+bitexact",
        "-an", "-f", "mp4", picture_.TemporaryPath()};
    encoder_ = Spawn(arguments, ends[0], log_, error);
    close(ends[0]);
    if (encoder_ < 0) {
        close(ends[1]);
        return false;
    }
    pipe_ = ends[1];
    return true;
}

bool Mp4Encoder::Write(const uint32_t* pixels, std::string* error) {
    const char* bytes = reinterpret_cast<const char*>(pixels);
    for (size_t done = 0; done < frameBytes_;) {
        const ssize_t wrote = write(pipe_, bytes + done, frameBytes_ - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            *error = "ffmpeg stopped taking frames for " + final_.FinalPath() + ": " + LastLogLine();
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    return true;
}

bool Mp4Encoder::Finish(const std::string& wavPath, std::string* error) {
    close(pipe_);
    pipe_ = -1;
    const pid_t encoder = encoder_;
    encoder_ = -1;
    if (!RunToEnd(encoder, "encoding the picture", error)) return false;
    const std::vector<std::string> arguments = {
        "-hide_banner", "-nostats", "-loglevel", "error", "-y",
        "-i", picture_.TemporaryPath(), "-i", wavPath, "-map", "0:v:0", "-map", "1:a:0",
        "-c:v", "copy", "-c:a", "aac", "-b:a", "192k",
        "-map_metadata", "-1", "-fflags", "+bitexact", "-flags:a", "+bitexact", "-movflags", "+faststart",
        "-f", "mp4", final_.TemporaryPath()};
    encoder_ = Spawn(arguments, -1, log_, error);
    if (encoder_ < 0) return false;
    const pid_t muxer = encoder_;
    encoder_ = -1;
    if (!RunToEnd(muxer, "adding the sound", error)) return false;
    picture_.Discard();
    return true;
}

bool Mp4Encoder::Commit(std::string* error) {
    if (!final_.Commit(error)) return false;
    if (log_ != nullptr) std::fclose(log_);
    log_ = nullptr;
    return true;
}

void Mp4Encoder::Discard() {
    if (pipe_ >= 0) close(pipe_);
    pipe_ = -1;
    if (encoder_ > 0) {
        kill(encoder_, SIGTERM);
        while (waitpid(encoder_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    encoder_ = -1;
    picture_.Discard();
    final_.Discard();
    if (log_ != nullptr) std::fclose(log_);
    log_ = nullptr;
}

bool Mp4Encoder::RunToEnd(pid_t child, const char* step, std::string* error) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            *error = std::string("ffmpeg was lost while ") + step + ": " + std::strerror(errno);
            return false;
        }
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    *error = std::string("ffmpeg failed while ") + step + " for " + final_.FinalPath() + ": " + LastLogLine();
    return false;
}

std::string Mp4Encoder::LastLogLine() {
    if (log_ == nullptr) return "no message";
    std::fflush(log_);
    std::rewind(log_);
    std::string last;
    char line[1024];
    while (std::fgets(line, sizeof line, log_)) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
        if (!text.empty()) last = text;
    }
    std::fseek(log_, 0, SEEK_END);
    return last.empty() ? "no message" : last;
}
