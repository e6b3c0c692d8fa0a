// Runs quorvanelt-capture as a program and reads what it wrote: WAV, Y4M and PNG files, the
// song it should have played, and ffmpeg's view of an MP4 or Y4M file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace capturetest {

// A fresh folder under the system's temporary one, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct RunSettings {
    bool replacePath = false;        // run with PATH set to `path`
    std::string path;
    long long fileSizeLimit = -1;    // bytes; files cannot grow past it (ulimit -f), with SIGXFSZ as it comes
    long long addressSpaceLimit = -1;  // bytes of address space the program may map (ulimit -v)
    long long stackSizeLimit = -1;   // bytes (ulimit -s): also the size of each new thread's stack
    std::vector<std::string> environment;  // NAME=value, set for the program
    // A command the program is run through: it gets the program and its arguments after its own.
    std::vector<std::string> launcher;
    std::string standardOutput;      // a file for the program's stdout; empty: /dev/null
    std::string workingFolder;       // empty: the test's own
    bool closeStandardInput = false, closeStandardOutput = false, closeStandardError = false;
    bool processGroupOfItsOwn = false;  // as a shell starts a job: a terminal's Ctrl+C goes to the whole group
};

struct RunResult {
    int exitCode = -1;  // 128 + the signal when one ended it
    std::string errorText;
    // The lines written to stderr.
    std::vector<std::string> ErrorLines() const;
};

class CaptureProcess {
public:
    void Start(const std::vector<std::string>& arguments, const RunSettings& settings = {});
    RunResult Wait();
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string errorFile_;
};

RunResult RunCapture(const std::vector<std::string>& arguments, const RunSettings& settings = {});

// Reads a FIFO to its end on a thread of its own, as a program reading the recorder's output would.
class FifoReader {
public:
    explicit FifoReader(const std::string& path);
    ~FifoReader();
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;
    // What came through, once the writer has closed it (or never opened it: then nothing).
    std::vector<uint8_t> Bytes();

private:
    std::string path_;
    std::vector<uint8_t> bytes_;
    void* thread_;  // std::thread, kept out of the header
};

// Every name in a folder, hidden ones too, sorted.
std::vector<std::string> ListFolder(const std::string& folder);
std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);

struct Wav {
    int format = 0, channels = 0, rate = 0, bits = 0;
    std::vector<int16_t> samples;
};
bool ReadWav(const std::string& path, Wav* wav);

struct Y4m {
    std::string header;  // the first line, without its newline
    int width = 0, height = 0;
    std::vector<std::vector<uint8_t>> frames;  // each: Y, Cb, Cr planes
};
bool ReadY4m(const std::string& path, Y4m* y4m);

struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
bool ReadPng(const std::string& path, Image* image);
// The name of frame `index` in a --frames folder.
std::string FrameFile(int64_t index);

// The song the build generated, as the show plays it.
std::vector<int16_t> ReadSong();

bool FfmpegInstalled();
// Runs a shell command; true when it exits 0.
bool Shell(const std::string& command);

// The frame drawn at `renderFps` that recorded frame `frame` at `fps` shows: the last whose clock
// reading is at or before the recorded frame's.
int64_t DrawnFrameShown(int64_t frame, int fps, int renderFps);

// The show's motion, as its frame loop computes it: the window's top edge on a screen of
// `screenHeight` at `elapsedMs`, with an exit request at `exitMs` (negative: none).
int WindowTop(int screenHeight, double elapsedMs, double exitMs);
// Frame `frame`'s clock reading at `fps`: whole milliseconds, as the real clock gives.
double FrameMs(int64_t frame, int fps);

}  // namespace capturetest
