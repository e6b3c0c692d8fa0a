// quorvanelt-capture: runs the show's own WinMain on the recording platform and writes what it
// showed and played to PNG frames, a Y4M stream, a WAV file and an MP4 video. Every output is
// checked before anything is written, and staged under a hidden name; any failure, or a signal
// that would end the process, takes back what was written, says why in one line and exits. A
// recording that would not fit in memory is refused before anything is written.
#include <fcntl.h>
#include <malloc.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/recording/recording.h"
#include "tools/capture/capture_options.h"
#include "tools/capture/ending_signals.h"
#include "tools/capture/enlarge.h"
#include "tools/capture/memory_budget.h"
#include "tools/capture/mp4_encoder.h"
#include "tools/capture/output_target.h"
#include "tools/capture/png_sequence.h"
#include "tools/capture/progress_bar.h"
#include "tools/capture/undo_list.h"
#include "tools/capture/wav_stream.h"
#include "tools/capture/y4m_stream.h"

namespace {

constexpr int kOutputFailureExit = 2;
constexpr int kInternalFailureExit = 1;
constexpr int kSignalExitBase = 128;

CaptureOptions gOptions;
bool gStandardOutputClosed = false;
int gPngWriters = 1;
OutputTarget gFramesTarget, gY4mTarget, gWavTarget, gMp4Target;
PngSequence gPng;
Y4mStream gY4m;
WavStream gWav;
Mp4Encoder gMp4;
ProgressBar gProgress;
std::vector<uint32_t> gEnlarged;

// One line on stderr in one write, as other threads may be writing too, and without allocating,
// as memory may have run out.
void Say(const std::string& line) {
    static char prefix[] = "quorvanelt-capture: ";
    static char newline[] = "\n";
    iovec parts[] = {{prefix, sizeof prefix - 1}, {const_cast<char*>(line.data()), line.size()}, {newline, 1}};
    while (writev(STDERR_FILENO, parts, 3) < 0 && errno == EINTR) {
    }
}

// From any thread. The show's threads, the writers and the ffmpegs may all still be running:
// whatever they made is taken back under them, and the process ends without unwinding them.
[[noreturn]] void FailWith(int exitCode, const std::string& why) {
    gProgress.BreakLine();
    undo::TakeBackEverything();
    Say(why);
    _exit(exitCode);
}

[[noreturn]] void Fail(const std::string& why) { FailWith(kOutputFailureExit, why); }

[[noreturn]] void Abandon(const char* why) { FailWith(kInternalFailureExit, why); }

// NOTE: runs on the signal watcher's thread.
[[noreturn]] void EndBySignal(int signal) {
    const std::string inPlace = undo::WrittenInPlace();
    FailWith(kSignalExitBase + signal, "interrupted by " + SignalName(signal) +
                                           (inPlace.empty() ? "; nothing was written"
                                                            : "; nothing was kept but what went into " + inPlace +
                                                                  ", written in place"));
}

// Descriptors 0 to 2 open before anything else is, on /dev/null where they are closed: a file
// of ours that took one would be written by whatever writes to it (ffmpeg's standard output).
void OpenStandardDescriptors() {
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) continue;
        if (descriptor == STDOUT_FILENO) gStandardOutputClosed = true;
        open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);  // the lowest free: this one
    }
}

// Every output's place, and whether they can all be had, before anything is made.
void ResolveOutputs() {
    const CaptureOptions& o = gOptions;
    std::vector<OutputTarget> targets;
    std::string error;
    if (!o.framesFolder.empty()) {
        if (!ResolveFramesFolder("--frames", o.framesFolder, &gFramesTarget, &error)) Fail(error);
        targets.push_back(gFramesTarget);
    }
    if (o.y4mPath == "-") {
        if (gStandardOutputClosed) Fail("cannot write the video to standard output: it is closed");
        ResolveStandardOutput("--y4m", &gY4mTarget);
        targets.push_back(gY4mTarget);
    } else if (!o.y4mPath.empty()) {
        if (!ResolveFileOutput("--y4m", o.y4mPath, &gY4mTarget, &error)) Fail(error);
        targets.push_back(gY4mTarget);
    }
    if (!o.wavPath.empty()) {
        if (!ResolveFileOutput("--wav", o.wavPath, &gWavTarget, &error)) Fail(error);
        targets.push_back(gWavTarget);
    }
    if (!o.mp4Path.empty()) {
        if (!ResolveFileOutput("--mp4", o.mp4Path, &gMp4Target, &error)) Fail(error);
        targets.push_back(gMp4Target);
    }
    if (const std::string collision = CollidingOutputs(targets); !collision.empty()) Fail(collision);
}

void OpenOutputs() {
    const CaptureOptions& o = gOptions;
    std::string error;
    if (!o.mp4Path.empty() && !Mp4Encoder::FfmpegInstalled())
        Fail("--mp4 needs ffmpeg, which is not installed (Debian package: ffmpeg)");
    if (!o.framesFolder.empty() && !gPng.Open(gFramesTarget, o.outputWidth, o.outputHeight, gPngWriters, &error))
        Fail(error);
    if (!o.y4mPath.empty() && !gY4m.Open(gY4mTarget, o.outputWidth, o.outputHeight, o.fps, &error)) Fail(error);
    if (!o.wavPath.empty() && !gWav.Open(gWavTarget, &error)) Fail(error);
    if (!o.mp4Path.empty() && !gMp4.Open(gMp4Target, o.outputWidth, o.outputHeight, o.fps, &error)) Fail(error);
}

// NOTE: runs on the show's main thread, between two of its frames.
void WriteFrame(const recording::Frame& frame) {
    const uint32_t* pixels = frame.pixels;
    if (gOptions.scale > 1) {
        Enlarge(frame.pixels, frame.width, frame.height, gOptions.scale, gEnlarged.data());
        pixels = gEnlarged.data();
    }
    std::string error;
    if (gPng.IsOpen() && !gPng.Write(frame.index, pixels, &error)) Fail(error);
    if (gY4m.IsOpen() && !gY4m.Write(frame.index, pixels, &error)) Fail(error);
    if (gMp4.IsOpen() && !gMp4.WritePicture(frame.index, pixels, &error)) Fail(error);
    if (gMp4.IsOpen() && !gMp4.WriteSound(frame.samples, frame.sampleCount, &error)) Fail(error);
    if (gWav.IsOpen() && !gWav.Write(frame.samples, frame.sampleCount, &error)) Fail(error);
    gProgress.Update(frame.index + 1);
}

// Everything is finished under its staged name (or written out in place) before anything takes
// its final one; then all take theirs at once, and what they replaced goes.
void FinishAndPlaceOutputs() {
    const CaptureOptions& o = gOptions;
    std::string error;
    if (!o.wavPath.empty() && !gWav.Finish(&error)) Fail(error);
    if (!o.y4mPath.empty() && !gY4m.Finish(&error)) Fail(error);
    if (!o.framesFolder.empty() && !gPng.Finish(&error)) Fail(error);
    if (!o.mp4Path.empty() && !gMp4.Finish(&error)) Fail(error);
    {
        undo::Hold placing;
        if (!o.framesFolder.empty() && !gPng.Place(&error)) Fail(error);
        if (!o.y4mPath.empty() && !gY4m.Place(&error)) Fail(error);
        if (!o.mp4Path.empty() && !gMp4.Place(&error)) Fail(error);
        if (!o.wavPath.empty() && !gWav.Place(&error)) Fail(error);
        undo::KeepPlaced();
    }
}

// The estimate against the limits, before any output or thread is made.
void RefuseWhatCannotFit() {
    // One heap for every thread: each thread's own would map 64 MiB of address space more.
    mallopt(M_ARENA_MAX, 1);
    gPngWriters = PngWriterCount(gOptions.outputWidth, gOptions.outputHeight, std::thread::hardware_concurrency());
    const std::string refusal =
        MemoryRefusal(EstimateMemory(gOptions, gPngWriters, ReadProcessMemory()), ReadMemoryLimits());
    if (!refusal.empty()) Fail(refusal);
}

void Record() {
    if (const std::string note = CutWindowNote(gOptions); !note.empty()) Say(note);
    ResolveOutputs();
    RefuseWhatCannotFit();
    WatchEndingSignals(EndBySignal);
    LearnFileMode();
    OpenOutputs();
    if (gOptions.scale > 1) gEnlarged.assign(static_cast<size_t>(gOptions.outputWidth) * gOptions.outputHeight, 0);

    recording::Settings settings;
    settings.fps = gOptions.fps;
    settings.renderFps = gOptions.renderFps;
    settings.screenWidth = gOptions.screenWidth;
    settings.screenHeight = gOptions.screenHeight;
    settings.desktop = gOptions.desktop;
    settings.frames = gOptions.frames;
    settings.exitAtMs = gOptions.exitAtSeconds < 0 ? -1 : gOptions.exitAtSeconds * 1000;
    settings.sink = WriteFrame;
    settings.abandon = Abandon;
    recording::Start(settings);
    gProgress.Start(gOptions.frames, gOptions.fps);

    char noCommandLine[] = "";
    const int showExit = WinMain(GetModuleHandleA(nullptr), nullptr, noCommandLine, SW_SHOWNORMAL);
    const recording::Outcome outcome = recording::Result();
    if (showExit != 0 || outcome.frames == 0) Abandon("the show did not start, so nothing was recorded");

    FinishAndPlaceOutputs();
    gProgress.Finish(outcome.frames, outcome.showEnded ? static_cast<double>(outcome.frames) / gOptions.fps : -1,
                     outcome.exitRequestMs >= 0 ? static_cast<double>(outcome.exitRequestMs) / 1000 : -1);
}

// --help or --version on standard output, which must take it.
int Answer(const std::string& answer) {
    if (gStandardOutputClosed) {
        Say("cannot write to standard output: it is closed");
        return kOutputFailureExit;
    }
    errno = 0;
    if (std::fputs(answer.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        Say(std::string("cannot write to standard output: ") + std::strerror(errno != 0 ? errno : EIO));
        return kOutputFailureExit;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    OpenStandardDescriptors();
    BlockEndingSignals();
    std::string answer, error;
    switch (ParseCaptureOptions(argc, argv, &gOptions, &answer, &error)) {
        case ParseOutcome::kAnswered:
            return Answer(answer);
        case ParseOutcome::kError:
            Say(error);
            return kOutputFailureExit;
        case ParseOutcome::kRun:
            break;
    }
    // Whatever runs short on the way, in the show's code too, ends the run cleanly.
    try {
        Record();
    } catch (const std::bad_alloc&) {
        FailWith(kOutputFailureExit, "out of memory; nothing was written");
    } catch (const std::system_error& failure) {
        FailWith(kOutputFailureExit, std::string("cannot go on: ") + failure.what() + "; nothing was written");
    }
    // The show's pump thread may still be finishing a pass: end without running destructors under it.
    std::fflush(stderr);
    _exit(0);
}
