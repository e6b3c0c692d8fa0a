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
    int fps = 60;
    int scale = 1;

    int64_t frames = 0;  // seconds x fps
    int outputWidth = 0, outputHeight = 0;
};

enum class ParseOutcome { kRun, kHelpShown, kError };

// Fills *options, or prints the help, or gives one line in *error.
ParseOutcome ParseCaptureOptions(int argc, char** argv, CaptureOptions* options, std::string* error);
// A line to say before recording when the window will not fit on the desktop; empty when it does.
std::string CutWindowNote(const CaptureOptions& options);
