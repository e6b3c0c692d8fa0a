// Running ffmpeg: the picture through a pipe as raw yuv420p frames, converted here off the
// show's thread so that ffmpeg only encodes, the sound through another as raw 16-bit samples, then a run that copies both streams into one
// file. Fixed encoder threads and bit-exact muxing, so the same frames give the same file on
// any machine.
#include "tools/capture/mp4_encoder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/recording/recording.h"
#include "tools/capture/colour_conversion.h"

extern char** environ;

namespace {

constexpr char kFfmpeg[] = "ffmpeg";
constexpr int kPipeBytes = 1 << 20;
constexpr char kEncoderThreads[] = "12";
constexpr int kFeeders = 1;  // the pipe takes the frames in order
constexpr char kPipeFailed[] = "the pipe failed";  // the feeder's failure; ffmpeg's log tells why

const std::vector<std::string> kQuiet = {"-hide_banner", "-nostats", "-loglevel", "error", "-y"};
const std::vector<std::string> kBitExact = {"-map_metadata", "-1", "-fflags", "+bitexact", "-flags", "+bitexact"};

std::vector<std::string> Joined(std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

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

bool WriteAll(int descriptor, const void* data, size_t bytes) {
    const char* from = static_cast<const char*>(data);
    for (size_t done = 0; done < bytes;) {
        const ssize_t wrote = write(descriptor, from + done, bytes - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

bool WaitFor(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool Mp4Encoder::FfmpegInstalled() {
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "";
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
    if (!final_.Open(path, error) || !picture_.Open(path, error) || !sound_.Open(path, error)) return false;
    // ffmpeg writes the files by name; ours only hold the names.
    if (!final_.Close(error) || !picture_.Close(error) || !sound_.Close(error)) return false;
    log_ = std::tmpfile();
    if (log_ == nullptr) {
        *error = std::string("cannot run ffmpeg: ") + std::strerror(errno);
        return false;
    }
    fcntl(fileno(log_), F_SETFD, FD_CLOEXEC);

    width_ = width;
    height_ = height;
    planes_.assign(static_cast<size_t>(width) * height * 3 / 2, 0);
    const std::vector<std::string> pictureArguments = Joined(Joined(kQuiet, {
        "-f", "rawvideo", "-pix_fmt", "yuv420p", "-video_size", std::to_string(width) + "x" + std::to_string(height),
        "-framerate", std::to_string(fps), "-i", "pipe:0",
        "-c:v", "libx264", "-preset", "superfast", "-crf", "18", "-threads", kEncoderThreads,
        "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv"}),
        Joined(kBitExact, {"-an", "-f", "mp4", picture_.TemporaryPath()}));
    const std::vector<std::string> soundArguments = Joined(Joined(kQuiet, {
        "-f", "s16le", "-ar", std::to_string(recording::kSampleRate), "-ac", "1", "-i", "pipe:0",
        "-c:a", "aac", "-b:a", "192k"}),
        Joined(kBitExact, {"-vn", "-f", "mp4", sound_.TemporaryPath()}));
    if (!StartEncoder("picture", pictureArguments, &pictureEncoder_, error) ||
        !StartEncoder("sound", soundArguments, &soundEncoder_, error))
        return false;
    // The feeder only says that the pipe failed; the show's thread tells why (ffmpeg's log is its alone).
    feeder_.Start(
        static_cast<size_t>(width) * height, kFeeders,
        [this](int64_t, const uint32_t* pixels) {
            ToYuv420Bt709(pixels, width_, height_, planes_.data());
            return WriteAll(pictureEncoder_.pipe, planes_.data(), planes_.size()) ? std::string() : std::string(kPipeFailed);
        },
        "cannot write " + path + ": out of memory");
    return true;
}

bool Mp4Encoder::StartEncoder(const char* what, const std::vector<std::string>& arguments, Encoder* encoder,
                              std::string* error) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        *error = std::string("cannot run ffmpeg for the ") + what + ": " + std::strerror(errno);
        return false;
    }
    fcntl(ends[1], F_SETPIPE_SZ, kPipeBytes);  // fewer, larger hand-overs; fine if refused
    encoder->process = Spawn(arguments, ends[0], log_, error);
    close(ends[0]);
    if (encoder->process < 0) {
        close(ends[1]);
        return false;
    }
    encoder->pipe = ends[1];
    return true;
}

bool Mp4Encoder::WritePicture(int64_t index, const uint32_t* pixels, std::string* error) {
    if (feeder_.Push(index, pixels, error)) return true;
    if (*error == kPipeFailed) *error = Problem("taking the frames");
    return false;
}

bool Mp4Encoder::WriteSound(const int16_t* samples, int count, std::string* error) {
    // The pipe carries the host's own byte order, which is what s16le means on the machines we build for.
    static_assert(std::endian::native == std::endian::little);
    if (WriteAll(soundEncoder_.pipe, samples, static_cast<size_t>(count) * sizeof(int16_t))) return true;
    *error = Problem("taking the sound");
    return false;
}

bool Mp4Encoder::Finish(std::string* error) {
    if (!feeder_.Drain(error)) {
        if (*error == kPipeFailed) *error = Problem("taking the frames");
        return false;
    }
    feeder_.Stop();
    if (!EndEncoder(&pictureEncoder_, "encoding the picture", error) ||
        !EndEncoder(&soundEncoder_, "encoding the sound", error))
        return false;
    const std::vector<std::string> joinArguments = Joined(Joined(kQuiet, {
        "-i", picture_.TemporaryPath(), "-i", sound_.TemporaryPath(), "-map", "0:v:0", "-map", "1:a:0", "-c", "copy"}),
        Joined(kBitExact, {"-movflags", "+faststart", "-f", "mp4", final_.TemporaryPath()}));
    const pid_t joiner = Spawn(joinArguments, -1, log_, error);
    if (joiner < 0) return false;
    if (!WaitFor(joiner)) {
        *error = Problem("joining the picture and the sound");
        return false;
    }
    picture_.Discard();
    sound_.Discard();
    return true;
}

bool Mp4Encoder::EndEncoder(Encoder* encoder, const char* step, std::string* error) {
    close(encoder->pipe);
    encoder->pipe = -1;
    const pid_t process = encoder->process;
    encoder->process = -1;
    if (WaitFor(process)) return true;
    *error = Problem(step);
    return false;
}

bool Mp4Encoder::Commit(std::string* error) {
    if (!final_.Commit(error)) return false;
    if (log_ != nullptr) std::fclose(log_);
    log_ = nullptr;
    return true;
}

void Mp4Encoder::Discard() {
    // Killed first, so that a feeder blocked on a pipe sees it break; the pipes close once it is gone.
    for (Encoder* encoder : {&pictureEncoder_, &soundEncoder_})
        if (encoder->process > 0) kill(encoder->process, SIGKILL);
    feeder_.Stop();
    for (Encoder* encoder : {&pictureEncoder_, &soundEncoder_}) {
        if (encoder->pipe >= 0) close(encoder->pipe);
        if (encoder->process > 0) WaitFor(encoder->process);
        *encoder = Encoder{};
    }
    picture_.Discard();
    sound_.Discard();
    final_.Discard();
    if (log_ != nullptr) std::fclose(log_);
    log_ = nullptr;
}

// One line for a failure of ffmpeg's: the step, and the last thing it said.
std::string Mp4Encoder::Problem(const char* step) {
    std::string last;
    if (log_ != nullptr) {
        std::fflush(log_);
        std::rewind(log_);
        char line[1024];
        while (std::fgets(line, sizeof line, log_)) {
            std::string text = line;
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
            if (!text.empty()) last = text;
        }
        std::fseek(log_, 0, SEEK_END);
    }
    return "ffmpeg failed " + std::string(step) + " for " + final_.FinalPath() + ": " +
           (last.empty() ? "it gave no reason" : last);
}
