// The capture tests' harness.
#include "tests/capture/capture_harness.h"

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace capturetest {

namespace {

std::string TemporaryRoot() {
    const char* root = std::getenv("TMPDIR");
    return root && *root ? root : "/tmp";
}

uint32_t LittleEndian(const std::vector<uint8_t>& bytes, size_t at, int size) {
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes.at(at + static_cast<size_t>(i));
    return value;
}

}  // namespace

ScratchFolder::ScratchFolder() {
    std::string pattern = TemporaryRoot() + "/qz-capture-test-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) std::abort();
    path_ = name.data();
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> RunResult::ErrorLines() const {
    std::vector<std::string> lines;
    std::istringstream text(errorText);
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

void CaptureProcess::Start(const std::vector<std::string>& arguments, const RunSettings& settings) {
    char pattern[] = "/tmp/qz-capture-stderr-XXXXXX";
    const int errorFd = mkstemp(pattern);
    if (errorFd < 0) std::abort();
    errorFile_ = pattern;
    std::vector<char*> argv;
    for (const std::string& word : settings.launcher) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(const_cast<char*>(QZ_CAPTURE_PROGRAM));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        const int out = settings.standardOutput.empty()
                            ? open("/dev/null", O_WRONLY)
                            : open(settings.standardOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(errorFd, STDERR_FILENO);
        if (out > STDERR_FILENO) close(out);
        close(errorFd);
        if (settings.closeStandardInput) close(STDIN_FILENO);
        if (settings.closeStandardOutput) close(STDOUT_FILENO);
        if (settings.closeStandardError) close(STDERR_FILENO);
        if (settings.processGroupOfItsOwn) setpgid(0, 0);
        if (!settings.workingFolder.empty() && chdir(settings.workingFolder.c_str()) != 0) _exit(126);
        if (settings.replacePath) setenv("PATH", settings.path.c_str(), 1);
        // Limits as ulimit sets them; what the system does past them is the program's to handle.
        const auto limit = [](int resource, long long bytes) {
            const rlimit value{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
            if (bytes >= 0) setrlimit(resource, &value);
        };
        limit(RLIMIT_FSIZE, settings.fileSizeLimit);
        limit(RLIMIT_AS, settings.addressSpaceLimit);
        limit(RLIMIT_STACK, settings.stackSizeLimit);
        for (const std::string& variable : settings.environment) putenv(const_cast<char*>(variable.c_str()));
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(errorFd);
}

RunResult CaptureProcess::Wait() {
    RunResult result;
    int status = 0;
    if (waitpid(pid_, &status, 0) == pid_)
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const std::vector<uint8_t> text = ReadBytes(errorFile_);
    result.errorText.assign(text.begin(), text.end());
    unlink(errorFile_.c_str());
    return result;
}

RunResult RunCapture(const std::vector<std::string>& arguments, const RunSettings& settings) {
    CaptureProcess process;
    process.Start(arguments, settings);
    return process.Wait();
}

FifoReader::FifoReader(const std::string& path) : path_(path) {
    thread_ = new std::thread([this] {
        const int fifo = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fifo < 0) return;
        char buffer[1 << 16];
        for (ssize_t got; (got = read(fifo, buffer, sizeof buffer)) != 0;) {
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) break;
            bytes_.insert(bytes_.end(), buffer, buffer + got);
        }
        close(fifo);
    });
}

FifoReader::~FifoReader() { Bytes(); }

std::vector<uint8_t> FifoReader::Bytes() {
    auto* thread = static_cast<std::thread*>(thread_);
    if (thread != nullptr) {
        // A reader still waiting for a writer is let go: a writer that opens and closes at once.
        const int writer = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) close(writer);
        thread->join();
        delete thread;
        thread_ = nullptr;
    }
    return bytes_;
}

std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary);
    file << bytes;
}

bool ReadWav(const std::string& path, Wav* wav) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return false;
    if (LittleEndian(bytes, 4, 4) != bytes.size() - 8) return false;
    bool haveFormat = false;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = LittleEndian(bytes, at + 4, 4);
        if (at + 8 + size > bytes.size()) return false;
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0) {
            wav->format = static_cast<int>(LittleEndian(bytes, at + 8, 2));
            wav->channels = static_cast<int>(LittleEndian(bytes, at + 10, 2));
            wav->rate = static_cast<int>(LittleEndian(bytes, at + 12, 4));
            wav->bits = static_cast<int>(LittleEndian(bytes, at + 22, 2));
            haveFormat = true;
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            if (!haveFormat || size % 2 != 0) return false;
            wav->samples.resize(size / 2);
            for (size_t i = 0; i < wav->samples.size(); ++i)
                wav->samples[i] = static_cast<int16_t>(LittleEndian(bytes, at + 8 + 2 * i, 2));
            return true;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

bool ReadY4m(const std::string& path, Y4m* y4m) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    const auto newline = std::find(bytes.begin(), bytes.end(), '\n');
    if (newline == bytes.end()) return false;
    y4m->header.assign(bytes.begin(), newline);
    std::istringstream fields(y4m->header);
    std::string field;
    fields >> field;
    if (field != "YUV4MPEG2") return false;
    while (fields >> field) {
        if (field[0] == 'W') y4m->width = std::atoi(field.c_str() + 1);
        if (field[0] == 'H') y4m->height = std::atoi(field.c_str() + 1);
    }
    const size_t planes = static_cast<size_t>(y4m->width) * y4m->height * 3;
    if (planes == 0) return false;
    static constexpr char kMarker[] = "FRAME\n";
    for (size_t at = static_cast<size_t>(newline - bytes.begin()) + 1; at < bytes.size();) {
        if (bytes.size() - at < 6 + planes || std::memcmp(bytes.data() + at, kMarker, 6) != 0) return false;
        y4m->frames.emplace_back(bytes.begin() + static_cast<long>(at + 6), bytes.begin() + static_cast<long>(at + 6 + planes));
        at += 6 + planes;
    }
    return true;
}

bool ReadPng(const std::string& path, Image* image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_BGRA;  // in memory B, G, R, A: a little-endian 0xAARRGGBB
    image->width = static_cast<int>(png.width);
    image->height = static_cast<int>(png.height);
    image->pixels.assign(static_cast<size_t>(png.width) * png.height, 0);
    if (!png_image_finish_read(&png, nullptr, image->pixels.data(), 0, nullptr)) return false;
    for (uint32_t& pixel : image->pixels) pixel &= 0x00FFFFFF;
    return true;
}

std::string FrameFile(int64_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(index));
    return name;
}

std::vector<int16_t> ReadSong() {
    const std::vector<uint8_t> bytes = ReadBytes(std::string(QZ_GENERATED_FILES_DIR) + "/song.raw");
    std::vector<int16_t> song(bytes.size() / 2);
    for (size_t i = 0; i < song.size(); ++i) song[i] = static_cast<int16_t>(LittleEndian(bytes, 2 * i, 2));
    return song;
}

bool FfmpegInstalled() { return Shell("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null"); }

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

int WindowTop(int screenHeight, double elapsedMs, double exitMs) {
    const double rest = static_cast<double>((screenHeight - 400) / 2);
    double offset = 0.01 * (0.4 * elapsedMs) * (0.4 * elapsedMs) - 1000;
    if (offset > 0) offset = 0;
    if (exitMs >= 0 && elapsedMs >= exitMs) {
        const double e = 0.4 * (elapsedMs - exitMs);
        offset = 0.02 * (e * e);
    }
    const double bob = -std::fabs(std::sin(0.0015 * elapsedMs));
    return static_cast<int>(rest + 60 * bob + offset);
}

double FrameMs(int64_t frame, int fps) { return static_cast<double>(frame * 1000 / fps); }

int64_t DrawnFrameShown(int64_t frame, int fps, int renderFps) {
    int64_t drawn = 0;
    while (FrameMs(drawn + 1, renderFps) <= FrameMs(frame, fps)) ++drawn;
    return drawn;
}

}  // namespace capturetest
