// Options through CLI11, which only splits the command line here: every value is taken as text,
// repeats and strays are kept, and each is then judged, and refused, in our own words.
#include "tools/capture/capture_options.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/shell.h"
#include "platform/recording/recording.h"

namespace {

constexpr double kMaxSeconds = 12 * 3600;  // a WAV file holds about 13.5 hours
constexpr int kMaxScale = 16;
constexpr int kMaxOutputSide = 16384;  // pixels
constexpr char kSeeHelp[] = " (see --help)";
constexpr char kVersion[] = "quorvanelt-capture " QZ_VERSION;

constexpr char kHelp[] = R"(Usage: quorvanelt-capture [OPTION]... OUTPUT...
Records Quorvanelt Zedeve1 to files, frame by frame and faster than real time:
the show's own code on a clock that moves exactly one frame per frame, with its
sound as the show plays it. The same options give the same bytes.

Outputs, at least one:
  --frames DIR      each frame as a PNG file in DIR: frame-000000.png, ...
  --y4m FILE|-      the frames as a YUV4MPEG2 4:4:4 stream (-: standard output)
  --wav FILE        the sound as a WAV file, 44,100 Hz, 16-bit, mono
  --mp4 FILE        a video with its sound, H.264 (yuv420p) and AAC, made by
                    ffmpeg (Debian package: ffmpeg)

What is recorded:
  --seconds S       length of the recording, above 0 and at most 43200 (10)
  --exit-at S       click the window at S seconds: the music fades, the window
                    falls, and the recording ends with the show or at --seconds
  --desktop WxH     a W x H dark grey desktop with the window on it, rather than
                    the window alone; each side 1 to 8192
  --fps N           frames per second of the outputs, 1 to 1000 (60)
  --render-fps N    frames the show draws per second, 1 to 1000 (as --fps)
  --scale K         each frame made K times larger, nearest neighbour, 1 to 16

  -h, --help        this help
      --version     the version

How the outputs are written: each is made under a hidden name beside its own and
renamed into place when complete, replacing what was there; a symbolic link is
followed, and its target replaced. A FIFO or a device (/dev/null) is written in
place as the recording goes. A --frames DIR must be new, empty, or hold only the
frames of an earlier recording, which are replaced; it cannot be the current
folder. Two outputs cannot name the same file. A run that fails, or is ended by
a signal, leaves nothing under the output names, but what went into a FIFO or a
device cannot be taken back.

The look: the spiral is stamped, and its glow fades, once per frame the show
draws, so the picture depends on how many frames it draws a second. On a desktop
the show draws 240 to 420 (as measured under load), which gives fewer, thicker
ribbons; at 60 the strands are thin and overlap. For a video that looks as the
show does on a desktop, let it draw at that rate while the video keeps its own:
--render-fps 400 --fps 60. Each output frame is then the last frame drawn at or
before its time.

Memory: before it starts, the recorder works out what the options need and
refuses a recording that would not fit in what the process may use (ulimit -v)
or in the memory available.

Exit status:
  0        the recording is written
  1        the show itself cannot run
  2        bad options, an output that cannot be written, or too little memory
  128+N    ended by signal N, having taken back what it wrote: 129 SIGHUP,
           130 SIGINT (Ctrl+C), 131 SIGQUIT, 141 SIGPIPE, 143 SIGTERM, ...

Example: the window drops in onto a 1280 x 720 desktop; at 6 s a click ends it.
  quorvanelt-capture --seconds 10 --exit-at 6 --desktop 1280x720 --mp4 show.mp4
)";

// An option that takes a value, and what the value must be, for the line that refuses one.
struct ValueOption {
    const char* name;
    const char* expects;
    std::vector<std::string> values = {};
};

// A whole string as a number, or false.
bool ParseNumber(const std::string& text, double* value) {
    const char* end = text.data() + text.size();
    const auto [after, failure] = std::from_chars(text.data(), end, *value);
    return failure == std::errc() && after == end && std::isfinite(*value);
}

bool ParseWhole(const std::string& text, int* value) {
    const char* end = text.data() + text.size();
    const auto [after, failure] = std::from_chars(text.data(), end, *value);
    return failure == std::errc() && after == end;
}

// "WxH" with both sides in 1..kMaxScreenSide.
bool ParseScreen(const std::string& text, int* width, int* height) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    int w = 0, h = 0;
    if (!ParseWhole(text.substr(0, x), &w) || !ParseWhole(text.substr(x + 1), &h)) return false;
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

std::string Refusal(const ValueOption& option, const std::string& got) {
    return std::string(option.name) + " must be " + option.expects + ", got '" + got + "'" + kSeeHelp;
}

// Whether the command line asks for the help or the version, which come before any refusal.
bool AsksForAnswer(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        for (const char* asking : {"-h", "--help", "--version"})
            if (std::strcmp(argv[i], asking) == 0) return true;
    return false;
}

// The option whose value is missing: "--name=" anywhere (which CLI11 would give the next word),
// or "--name" last. Empty when none is.
std::string MissingValue(int argc, char** argv, const std::vector<ValueOption*>& options) {
    for (const ValueOption* option : options) {
        const std::string name = option->name;
        for (int i = 1; i < argc; ++i)
            if ((i == argc - 1 && argv[i] == name) || argv[i] == name + "=")
                return name + " needs a value: " + option->expects + kSeeHelp;
    }
    return "";
}

// What is left over that no option takes: an unknown option, or a value without one.
std::string Stray(const std::string& word) {
    if (word.size() > 1 && word[0] == '-' && word != "--")
        return "unknown option " + word.substr(0, word.find('=')) + kSeeHelp;
    return "unexpected argument '" + word + "': each value follows its option, such as --wav FILE" + kSeeHelp;
}

}  // namespace

ParseOutcome ParseCaptureOptions(int argc, char** argv, CaptureOptions* options, std::string* answer,
                                 std::string* error) {
    CaptureOptions& o = *options;
    ValueOption frames{"--frames", "the name of a folder"};
    ValueOption y4m{"--y4m", "a file name, or - for standard output"};
    ValueOption wav{"--wav", "a file name"};
    ValueOption mp4{"--mp4", "a file name"};
    ValueOption seconds{"--seconds", "a number of seconds above 0 and at most 43200"};
    ValueOption exitAt{"--exit-at", "a number of seconds, 0 or more and at most 43200"};
    ValueOption desktop{"--desktop", "WxH, two whole numbers from 1 to 8192, such as 1280x720"};
    ValueOption fps{"--fps", "a whole number from 1 to 1000"};
    ValueOption renderFps{"--render-fps", "a whole number from 1 to 1000"};
    ValueOption scale{"--scale", "a whole number from 1 to 16"};
    const std::vector<ValueOption*> all = {&frames, &y4m, &wav, &mp4, &seconds, &exitAt, &desktop, &fps, &renderFps, &scale};

    CLI::App app("", "quorvanelt-capture");
    app.allow_extras();
    app.set_version_flag("--version", kVersion);
    for (ValueOption* option : all)
        app.add_option(option->name, option->values)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
            ->allow_extra_args(false);
    try {
        if (AsksForAnswer(argc, argv)) {
            const bool version = std::none_of(argv + 1, argv + argc, [](const char* word) {
                return std::strcmp(word, "-h") == 0 || std::strcmp(word, "--help") == 0;
            });
            *answer = version ? std::string(kVersion) + "\n" : kHelp;
            return ParseOutcome::kAnswered;
        }
        if (*error = MissingValue(argc, argv, all); !error->empty()) return ParseOutcome::kError;
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        *answer = kHelp;
        return ParseOutcome::kAnswered;
    } catch (const CLI::CallForVersion& version) {
        *answer = std::string(version.what()) + "\n";
        return ParseOutcome::kAnswered;
    } catch (const CLI::ParseError&) {
        *error = std::string("the command line cannot be read") + kSeeHelp;
        return ParseOutcome::kError;
    }
    if (!app.remaining().empty()) {
        *error = Stray(app.remaining().front());
        return ParseOutcome::kError;
    }
    for (const ValueOption* option : all) {
        if (option->values.size() > 1) {
            *error = std::string(option->name) + " is given " + std::to_string(option->values.size()) +
                     " times: give it once" + kSeeHelp;
            return ParseOutcome::kError;
        }
    }
    // The one value of each option given.
    const auto given = [](const ValueOption& option) { return !option.values.empty(); };
    const auto value = [](const ValueOption& option) { return option.values.front(); };
    for (const ValueOption* output : {&frames, &y4m, &wav, &mp4}) {
        if (given(*output) && value(*output).empty()) {
            *error = std::string(output->name) + " needs " + output->expects + ", not an empty one" + kSeeHelp;
            return ParseOutcome::kError;
        }
    }
    if (given(frames)) o.framesFolder = value(frames);
    if (given(y4m)) o.y4mPath = value(y4m);
    if (given(wav)) o.wavPath = value(wav);
    if (given(mp4)) o.mp4Path = value(mp4);

    if (given(seconds) && !(ParseNumber(value(seconds), &o.seconds) && o.seconds > 0 && o.seconds <= kMaxSeconds)) {
        *error = Refusal(seconds, value(seconds));
        return ParseOutcome::kError;
    }
    if (given(exitAt) &&
        !(ParseNumber(value(exitAt), &o.exitAtSeconds) && o.exitAtSeconds >= 0 && o.exitAtSeconds <= kMaxSeconds)) {
        *error = Refusal(exitAt, value(exitAt));
        return ParseOutcome::kError;
    }
    for (const auto& [option, field] : {std::pair{&fps, &o.fps}, std::pair{&renderFps, &o.renderFps}}) {
        if (given(*option) && !(ParseWhole(value(*option), field) && *field >= 1 && *field <= recording::kMaxFps)) {
            *error = Refusal(*option, value(*option));
            return ParseOutcome::kError;
        }
    }
    if (!given(renderFps)) o.renderFps = o.fps;
    if (given(scale) && !(ParseWhole(value(scale), &o.scale) && o.scale >= 1 && o.scale <= kMaxScale)) {
        *error = Refusal(scale, value(scale));
        return ParseOutcome::kError;
    }
    if (given(desktop)) {
        if (!ParseScreen(value(desktop), &o.screenWidth, &o.screenHeight)) {
            *error = Refusal(desktop, value(desktop));
            return ParseOutcome::kError;
        }
        o.desktop = true;
    }

    o.frames = std::llround(o.seconds * o.fps);
    if (o.frames < 1) {
        *error = "--seconds is shorter than one frame at " + std::to_string(o.fps) + " fps" + kSeeHelp;
        return ParseOutcome::kError;
    }
    // The click comes in a frame the show draws; it is recorded if an output frame shows that frame.
    const int64_t lastMs = recording::MsOfFrame(o.frames - 1, o.fps);
    if (o.exitAtSeconds >= 0 &&
        recording::MsOfFrame(recording::FrameOfExitAt(o.exitAtSeconds * 1000, o.renderFps), o.renderFps) > lastMs) {
        *error = "--exit-at " + Number(o.exitAtSeconds) + " comes after the last frame (at " +
                 Number(static_cast<double>(lastMs) / 1000) + " s of a " + Number(o.seconds) +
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
        *error = std::string("nothing to write: give --frames, --y4m, --wav or --mp4") + kSeeHelp;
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
