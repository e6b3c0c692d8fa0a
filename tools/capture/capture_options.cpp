// Options through CLI11, then the checks that need more than one option.
#include "tools/capture/capture_options.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "app/shell.h"
#include "platform/recording/recording.h"

namespace {

constexpr double kMaxSeconds = 12 * 3600;  // a WAV file holds about 13.5 hours
constexpr int kMaxScale = 16;
constexpr int kMaxOutputSide = 16384;  // pixels

constexpr char kDescription[] =
    "Records Quorvanelt Zedeve1 to files, frame by frame and faster than real time: the show's own\n"
    "code on a clock that advances exactly one frame per frame, with its sound as the show plays it.\n"
    "The same options give the same bytes.";

constexpr char kFooter[] =
    "Without --desktop the frames are the window's 640 x 400 contents and the show sees a\n"
    "1920 x 1080 screen. Give at least one of --frames, --y4m, --wav and --mp4.\n"
    "Example: quorvanelt-capture --seconds 10 --exit-at 6 --desktop 1280x720 --mp4 show.mp4\n"
    "Before it starts, the recorder works out the memory the options need and refuses a recording\n"
    "that would not fit in what this process may use (ulimit -v) or in the memory available.\n"
    "Exit status: 0 when done; 2 for bad options, an output that cannot be written or too little\n"
    "memory; 1 when the show itself cannot run. Nothing is left under the output names on failure.";

// "WxH" with both sides in 1..kMaxScreenSide.
bool ParseScreen(const std::string& text, int* width, int* height) {
    const char* end = text.data() + text.size();
    int w = 0, h = 0;
    const auto [afterWidth, widthError] = std::from_chars(text.data(), end, w);
    if (widthError != std::errc() || afterWidth == end || *afterWidth != 'x') return false;
    const auto [afterHeight, heightError] = std::from_chars(afterWidth + 1, end, h);
    if (heightError != std::errc() || afterHeight != end) return false;
    if (w < 1 || h < 1 || w > recording::kMaxScreenSide || h > recording::kMaxScreenSide) return false;
    *width = w;
    *height = h;
    return true;
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n') c = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

ParseOutcome ParseCaptureOptions(int argc, char** argv, CaptureOptions* options, std::string* error) {
    CaptureOptions& o = *options;
    std::string screen;
    CLI::App app(kDescription, "quorvanelt-capture");
    app.footer(kFooter);
    app.add_option("--frames", o.framesFolder, "write each frame as a PNG file into DIR (frame-000000.png, ...); DIR must not exist or be empty")
        ->type_name("DIR");
    app.add_option("--y4m", o.y4mPath, "write the frames as a YUV4MPEG2 4:4:4 stream; - for standard output")
        ->type_name("FILE|-");
    app.add_option("--wav", o.wavPath, "write the sound as a WAV file, 44,100 Hz 16-bit mono")->type_name("FILE");
    app.add_option("--mp4", o.mp4Path, "write a video with sound through ffmpeg: H.264 (yuv420p) and AAC")
        ->type_name("FILE");
    app.add_option("--seconds", o.seconds, "length of the recording, at most 43200")
        ->type_name("S")
        ->capture_default_str();
    app.add_option("--exit-at", o.exitAtSeconds,
                   "click the window at S seconds (in the first frame at or after it, which must come before "
                   "the end of the recording): the show fades and the window falls; the recording ends "
                   "with the show, or at --seconds if that comes first")
        ->type_name("S");
    app.add_option("--desktop", screen,
                   "record a W x H dark grey desktop with the window on it, instead of the window alone; a "
                   "desktop smaller than the 640 x 400 window shows only the part of the window on it")
        ->type_name("WxH");
    app.add_option("--fps", o.fps, "frames per second, 1 to 1000")->type_name("N")->capture_default_str();
    app.add_option("--scale", o.scale, "enlarge each frame K times, nearest neighbour, 1 to 16")
        ->type_name("K")
        ->capture_default_str();

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return ParseOutcome::kHelpShown;
    } catch (const CLI::ParseError& failure) {
        *error = OneLine(failure.what());
        return ParseOutcome::kError;
    }

    if (!(o.seconds > 0 && o.seconds <= kMaxSeconds)) {
        *error = "--seconds must be above 0 and at most 43200";
        return ParseOutcome::kError;
    }
    if (app.count("--exit-at") && !(o.exitAtSeconds >= 0 && o.exitAtSeconds <= kMaxSeconds)) {
        *error = "--exit-at must be 0 or more, and at most 43200";
        return ParseOutcome::kError;
    }
    if (o.fps < 1 || o.fps > recording::kMaxFps) {
        *error = "--fps must be a whole number from 1 to 1000";
        return ParseOutcome::kError;
    }
    if (o.scale < 1 || o.scale > kMaxScale) {
        *error = "--scale must be a whole number from 1 to 16";
        return ParseOutcome::kError;
    }
    if (!screen.empty() || app.count("--desktop")) {
        if (!ParseScreen(screen, &o.screenWidth, &o.screenHeight)) {
            *error = "--desktop takes WxH, two whole numbers from 1 to 8192, such as 1280x720 (got \"" + screen + "\")";
            return ParseOutcome::kError;
        }
        o.desktop = true;
    }
    o.frames = std::llround(o.seconds * o.fps);
    if (o.frames < 1) {
        *error = "--seconds is shorter than one frame at " + std::to_string(o.fps) + " fps";
        return ParseOutcome::kError;
    }
    if (app.count("--exit-at") && recording::FrameOfExitAt(o.exitAtSeconds * 1000, o.fps) >= o.frames) {
        const double lastFrameSeconds = static_cast<double>(recording::MsOfFrame(o.frames - 1, o.fps)) / 1000;
        *error = "--exit-at " + Number(o.exitAtSeconds) + " comes after the last frame (at " + Number(lastFrameSeconds) +
                 " s of a " + Number(o.seconds) +
                 " s recording): no exit would be recorded; give a longer --seconds or an earlier --exit-at";
        return ParseOutcome::kError;
    }
    o.outputWidth = (o.desktop ? o.screenWidth : kWindowWidth) * o.scale;
    o.outputHeight = (o.desktop ? o.screenHeight : kWindowHeight) * o.scale;
    if (o.outputWidth > kMaxOutputSide || o.outputHeight > kMaxOutputSide) {
        *error = "the frames would be " + std::to_string(o.outputWidth) + " x " + std::to_string(o.outputHeight) +
                 ": at most 16384 on a side; use a smaller --scale";
        return ParseOutcome::kError;
    }
    if (o.framesFolder.empty() && o.y4mPath.empty() && o.wavPath.empty() && o.mp4Path.empty()) {
        *error = "nothing to write: give --frames, --y4m, --wav or --mp4 (see --help)";
        return ParseOutcome::kError;
    }
    if (o.y4mPath == "-" && isatty(STDOUT_FILENO)) {
        *error = "--y4m - would write video to the terminal: send standard output to a file or a program";
        return ParseOutcome::kError;
    }
    if (!o.mp4Path.empty() && (o.outputWidth % 2 != 0 || o.outputHeight % 2 != 0)) {
        *error = "--mp4 needs an even width and height (yuv420p), and the frames would be " +
                 std::to_string(o.outputWidth) + " x " + std::to_string(o.outputHeight);
        return ParseOutcome::kError;
    }
    return ParseOutcome::kRun;
}

std::string CutWindowNote(const CaptureOptions& o) {
    if (!o.desktop || (o.screenWidth >= kWindowWidth && o.screenHeight >= kWindowHeight)) return "";
    return "the " + std::to_string(o.screenWidth) + " x " + std::to_string(o.screenHeight) +
           " desktop is smaller than the window (" + std::to_string(kWindowWidth) + " x " +
           std::to_string(kWindowHeight) + "): the frames show only the part of the window on it";
}
