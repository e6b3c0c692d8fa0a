// The command line of quorvanelt-capture.
#pragma once

#include <cstdint>
#include <string>

struct CaptureOptions {
    std::string framesFolder;  // empty: none
    std::string y4mPath;       // "-": standard output
    std::string wavPath;
    std::string mp4Path;
    double seconds = 10;
    double exitAtSeconds = -1;  // negative: no exit request
    bool desktop = false;
    int screenWidth = 1920;  // the screen the show sees; recorded only with --desktop
    int screenHeight = 1080;
    int fps = 60;        // frames per second of the outputs
    int renderFps = 60;  // frames the show draws per second of its clock
    int scale = 1;

    int64_t frames = 0;  // seconds x fps
    int outputWidth = 0, outputHeight = 0;
};

enum class ParseOutcome { kRun, kAnswered, kError };

// Fills *options; or puts the help or the version in *answer (kAnswered); or gives one line in
// *error, which for a command line that cannot be read ends with "(see --help)".
ParseOutcome ParseCaptureOptions(int argc, char** argv, CaptureOptions* options, std::string* answer,
                                 std::string* error);
// A line to say before recording when the window will not fit on the desktop; empty when it does.
std::string CutWindowNote(const CaptureOptions& options);
