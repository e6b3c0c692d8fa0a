// quorvanelt-capture: runs the show's own WinMain on the recording platform and writes what it
// showed and played to PNG frames, a Y4M stream, a WAV file and an MP4 video. Every output is
// staged under a temporary name; any failure removes them all, says why in one line and exits 2.
// A recording that would not fit in memory is refused before anything is written.
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/recording/recording.h"
#include "tools/capture/capture_options.h"
#include "tools/capture/enlarge.h"
#include "tools/capture/memory_budget.h"
#include "tools/capture/mp4_encoder.h"
#include "tools/capture/png_sequence.h"
#include "tools/capture/progress_bar.h"
#include "tools/capture/wav_stream.h"
#include "tools/capture/y4m_stream.h"

namespace {

constexpr int kOutputFailureExit = 2;
constexpr int kInternalFailureExit = 1;
constexpr int kSignalExitBase = 128;

CaptureOptions gOptions;
int gPngWriters = 1;
PngSequence gPng;
Y4mStream gY4m;
WavStream gWav;
Mp4Encoder gMp4;
ProgressBar gProgress;
std::vector<uint32_t> gEnlarged;
volatile sig_atomic_t gStopSignal;

void DiscardOutputs() {
    gMp4.Discard();
    gPng.Discard();
    gY4m.Discard();
    gWav.Discard();
}

[[noreturn]] void FailWith(int exitCode, const std::string& why) {
    gProgress.BreakLine();
    DiscardOutputs();
    std::fflush(stdout);
    std::fprintf(stderr, "quorvanelt-capture: %s\n", why.c_str());
    std::fflush(stderr);
    // The show's pump thread may still be waiting in the platform: leave without unwinding it.
    _exit(exitCode);
}

// An interrupted run fails all over (a broken pipe, a killed ffmpeg): it is told as what it was.
[[noreturn]] void Fail(const std::string& why) {
    if (gStopSignal != 0) FailWith(kSignalExitBase + gStopSignal, "interrupted; nothing was written");
    FailWith(kOutputFailureExit, why);
}

[[noreturn]] void Abandon(const char* why) { FailWith(kInternalFailureExit, why); }

void NoteStopSignal(int signal) { gStopSignal = signal; }

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = NoteStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);  // a reader gone away shows as a write error
}

void CheckStopSignal() {
    if (gStopSignal != 0) FailWith(kSignalExitBase + gStopSignal, "interrupted; nothing was written");
}

void OpenOutputs() {
    const CaptureOptions& o = gOptions;
    std::string error;
    if (!o.mp4Path.empty() && !Mp4Encoder::FfmpegInstalled())
        Fail("--mp4 needs ffmpeg, which is not installed (Debian package: ffmpeg)");
    if (!o.framesFolder.empty() && !gPng.Open(o.framesFolder, o.outputWidth, o.outputHeight, gPngWriters, &error))
        Fail(error);
    if (!o.y4mPath.empty() && !gY4m.Open(o.y4mPath, o.outputWidth, o.outputHeight, o.fps, &error)) Fail(error);
    if (!o.wavPath.empty() && !gWav.Open(o.wavPath, &error)) Fail(error);
    if (!o.mp4Path.empty() && !gMp4.Open(o.mp4Path, o.outputWidth, o.outputHeight, o.fps, &error)) Fail(error);
}

// NOTE: runs on the show's main thread, between two of its frames.
void WriteFrame(const recording::Frame& frame) {
    CheckStopSignal();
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

void CommitOutputs() {
    std::string error;
    // Everything is finished under its temporary name before anything takes its final one.
    if (gWav.IsOpen() && !gWav.Finish(&error)) Fail(error);
    if (gMp4.IsOpen() && !gMp4.Finish(&error)) Fail(error);
    if (gPng.IsOpen() && !gPng.Drain(&error)) Fail(error);
    CheckStopSignal();
    if (gPng.IsOpen() && !gPng.Commit(&error)) Fail(error);
    if (gY4m.IsOpen() && !gY4m.Commit(&error)) Fail(error);
    if (gMp4.IsOpen() && !gMp4.Commit(&error)) Fail(error);
    if (!gOptions.wavPath.empty() && !gWav.Commit(&error)) Fail(error);
}

// The estimate against the limits, before any output or thread is made.
void RefuseWhatCannotFit() {
    // One heap for every thread: each thread's own would map 64 MiB of address space more.
    mallopt(M_ARENA_MAX, 1);
    gPngWriters = PngWriterCount(gOptions.outputWidth, gOptions.outputHeight, std::thread::hardware_concurrency());
    const std::string refusal =
        MemoryRefusal(EstimateMemory(gOptions, gPngWriters, ReadProcessMemory()), ReadMemoryLimits());
    if (!refusal.empty()) FailWith(kOutputFailureExit, refusal);
}

void Record() {
    if (const std::string note = CutWindowNote(gOptions); !note.empty())
        std::fprintf(stderr, "quorvanelt-capture: %s\n", note.c_str());
    RefuseWhatCannotFit();
    CatchStopSignals();
    LearnFileMode();
    OpenOutputs();
    if (gOptions.scale > 1) gEnlarged.assign(static_cast<size_t>(gOptions.outputWidth) * gOptions.outputHeight, 0);

    recording::Settings settings;
    settings.fps = gOptions.fps;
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

    CommitOutputs();
    gProgress.Finish(outcome.frames, outcome.showEnded ? static_cast<double>(outcome.frames) / gOptions.fps : -1,
                     outcome.exitRequestMs >= 0 ? static_cast<double>(outcome.exitRequestMs) / 1000 : -1);
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    switch (ParseCaptureOptions(argc, argv, &gOptions, &error)) {
        case ParseOutcome::kHelpShown:
            return 0;
        case ParseOutcome::kError:
            std::fprintf(stderr, "quorvanelt-capture: %s\n", error.c_str());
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
    std::fflush(stdout);
    // The show's pump thread may still be finishing a pass: end without running destructors under it.
    std::fflush(stderr);
    _exit(0);
}
