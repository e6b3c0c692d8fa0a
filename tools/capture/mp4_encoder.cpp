// Running ffmpeg: the picture through a pipe as raw yuv420p frames, converted here off the
// show's thread so that ffmpeg only encodes, the sound through another as raw 16-bit samples,
// then a run that copies both streams into one file. Fixed encoder threads and bit-exact
// muxing, so the same frames give the same file on any machine. Every name ffmpeg is given
// starts with "file:", so that none is taken for a protocol ("take:1.mp4").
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
#include "tools/capture/ending_signals.h"
#include "tools/capture/undo_list.h"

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

std::string FileUrl(const std::string& path) { return "file:" + path; }

// Where the parts of an output written in place are staged: beside it would be in /dev.
std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

std::string BaseOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool RunnableFile(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Starts ffmpeg with `arguments`, its stdin from `input` (-1: none), its output to `log`, with
// the signals we block unblocked and at their defaults, in a process group of its own; it is on
// the undo list.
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
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    const sigset_t ending = EndingSignals();
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &ending);
    // A group of its own: a terminal's Ctrl+C reaches the recorder alone, which ends ffmpeg
    // itself, so that ffmpeg ending first cannot pass for its failure.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t child = -1;
    int failed = 0;
    {
        undo::Hold listing;  // spawned and listed before any taking back can look
        failed = posix_spawnp(&child, kFfmpeg, &actions, &attributes, argv.data(), environ);
        if (failed == 0) undo::AddChild(child);
    }
    posix_spawnattr_destroy(&attributes);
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

bool Succeeded(int status) { return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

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

bool Mp4Encoder::Open(const OutputTarget& target, int width, int height, int fps, std::string* error) {
    opened_ = true;
    if (!final_.Open(target, error)) return false;
    const bool inPlace = final_.InPlace();
    const std::string besidePath = inPlace ? TemporaryFolder() + "/" + BaseOf(target.path) : target.path;
    if (!picture_.OpenPart(besidePath, target.given, error) || !sound_.OpenPart(besidePath, target.given, error))
        return false;
    if (inPlace && !joined_.OpenPart(besidePath, target.given, error)) return false;
    // ffmpeg writes the files by name; ours only hold the names.
    OutputFile& joined = inPlace ? joined_ : final_;
    if (!joined.Close(error) || !picture_.Close(error) || !sound_.Close(error)) return false;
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
        Joined(kBitExact, {"-an", "-f", "mp4", FileUrl(picture_.StagedPath())}));
    const std::vector<std::string> soundArguments = Joined(Joined(kQuiet, {
        "-f", "s16le", "-ar", std::to_string(recording::kSampleRate), "-ac", "1", "-i", "pipe:0",
        "-c:a", "aac", "-b:a", "192k"}),
        Joined(kBitExact, {"-vn", "-f", "mp4", FileUrl(sound_.StagedPath())}));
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
        "cannot write " + target.given + ": out of memory");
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
    if (*error == kPipeFailed) *error = Problem("taking the frames", -1);
    return false;
}

bool Mp4Encoder::WriteSound(const int16_t* samples, int count, std::string* error) {
    // The pipe carries the host's own byte order, which is what s16le means on the machines we build for.
    static_assert(std::endian::native == std::endian::little);
    if (WriteAll(soundEncoder_.pipe, samples, static_cast<size_t>(count) * sizeof(int16_t))) return true;
    *error = Problem("taking the sound", -1);
    return false;
}

bool Mp4Encoder::Finish(std::string* error) {
    if (!feeder_.Drain(error)) {
        if (*error == kPipeFailed) *error = Problem("taking the frames", -1);
        return false;
    }
    feeder_.Stop();
    if (!EndEncoder(&pictureEncoder_, "encoding the picture", error) ||
        !EndEncoder(&soundEncoder_, "encoding the sound", error))
        return false;
    const OutputFile& joined = final_.InPlace() ? joined_ : final_;
    const std::vector<std::string> joinArguments = Joined(Joined(kQuiet, {
        "-i", FileUrl(picture_.StagedPath()), "-i", FileUrl(sound_.StagedPath()),
        "-map", "0:v:0", "-map", "1:a:0", "-c", "copy"}),
        Joined(kBitExact, {"-movflags", "+faststart", "-f", "mp4", FileUrl(joined.StagedPath())}));
    const pid_t joiner = Spawn(joinArguments, -1, log_, error);
    if (joiner < 0) return false;
    const int status = undo::WaitForChild(joiner);
    if (!Succeeded(status)) {
        *error = Problem("joining the picture and the sound", status);
        return false;
    }
    picture_.RemovePart();
    sound_.RemovePart();
    if (final_.InPlace() && !CopyJoinedInPlace(error)) return false;
    if (log_ != nullptr) std::fclose(log_);
    log_ = nullptr;
    return true;
}

bool Mp4Encoder::CopyJoinedInPlace(std::string* error) {
    std::FILE* from = std::fopen(joined_.StagedPath().c_str(), "rbe");
    if (from == nullptr) {
        *error = std::string("cannot read the video made for ") + final_.Name() + ": " + std::strerror(errno);
        return false;
    }
    static char buffer[1 << 16];
    bool copied = true;
    for (size_t bytes; copied && (bytes = std::fread(buffer, 1, sizeof buffer, from)) > 0;)
        copied = std::fwrite(buffer, 1, bytes, final_.Stream()) == bytes;
    const bool read = std::ferror(from) == 0;
    std::fclose(from);
    joined_.RemovePart();
    if (!read) {
        *error = std::string("cannot read the video made for ") + final_.Name() + ": " + std::strerror(EIO);
        return false;
    }
    if (!copied) {
        *error = final_.Failure();
        return false;
    }
    return final_.Close(error);
}

bool Mp4Encoder::EndEncoder(Encoder* encoder, const char* step, std::string* error) {
    close(encoder->pipe);
    encoder->pipe = -1;
    const pid_t process = encoder->process;
    encoder->process = -1;
    const int status = undo::WaitForChild(process);
    if (Succeeded(status)) return true;
    *error = Problem(step, status);
    return false;
}

// One line for a failure of ffmpeg's: the step, and the last thing it said, or the signal that
// ended it (`status` as waitpid gives it; negative: not known).
std::string Mp4Encoder::Problem(const char* step, int status) {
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
    if (last.empty() && status >= 0 && WIFSIGNALED(status)) last = "it was ended by " + SignalName(WTERMSIG(status));
    return "ffmpeg failed " + std::string(step) + " for " + final_.Name() + ": " +
           (last.empty() ? "it gave no reason" : last);
}
