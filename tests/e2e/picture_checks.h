// Checks on captures of the show's window (640 x 400): the picture under the spiral, the
// spiral's presence and motion, and the silent spiral's radius.
#pragma once

#include <string>
#include <vector>

#include "tests/e2e/check_report.h"
#include "tests/e2e/image_files.h"

// Whether every pixel of the capture has the colour form of a composed frame.
bool IsWholeFrame(const RgbImage& shot);

// A capture of the window on a desktop scaled `scale` times: it is 640 x 400 times the scale,
// and every scale x scale square of it (each of the program's pixels) is of one colour. Fills
// `pixels` with one pixel of each square: the window as the program drew it.
void CheckSquarePixels(const std::string& name, const RgbImage& shot, int scale, RgbImage& pixels,
                       CheckReport& report);

struct PictureLimits {
    double minExactShare = 0.20;          // of the window's pixels showing the picture exactly
    double minQuadrantExactShare = 0.05;  // the same in each quarter of the window
    long minTellingPixels = 5000;         // a wrong placement differing in fewer pixels is not judged
    double minSideRatio = 4.0;            // right over wrong, where they differ
};

// The window shows the composite of the picture: every pixel has the composite's colour form,
// and a large share of pixels shows the picture's own colours exactly, with the picture the right
// way round: where a mirrored, flipped, shifted or unhalved picture would differ, the capture
// shows the picture as placed.
void CheckPicture(const std::string& name, const RgbImage& shot, const GreyPicture& picture,
                  const PictureLimits& limits, CheckReport& report);

struct SpiralMotionLimits {
    double minSpiralShare = 0.01;   // of the window covered by something other than the picture
    double minChangedShare = 0.10;  // of the spiral's pixels (in either capture) that differ between them
};

void CheckSpiralMoves(const std::string& name, const RgbImage& first, const RgbImage& second,
                      const GreyPicture& picture, const SpiralMotionLimits& limits, CheckReport& report);

struct SilentSpiralLimits {
    double minHitShare = 0.95;  // of the predicted near points that must land on spiral pixels
    long minPoints = 2000;      // near points judged, for the verdict to mean something
    int farMargin = 2;          // px around far points where near points are not judged
};

// The spiral drawn is the one every silent sample gives: for some frame time in
// [minElapsedMs, maxElapsedMs] nearly all its near points land on pixels the spiral covers.
void CheckSilentSpiral(const std::string& name, const RgbImage& shot, const GreyPicture& picture, int minElapsedMs,
                       int maxElapsedMs, const SilentSpiralLimits& limits, CheckReport& report);

struct MusicSpiralLimits {
    int coreLevel = 30;               // red above the picture's own that makes a pixel the coil's core
    double maxSilentHitShare = 0.85;  // of the silent spiral's near points on the core, at best (silence: 95%+)
    long minPoints = 2000;            // near points judged, for the verdict to mean something
    int farMargin = 2;                // as for the silent spiral
};

// With sound the spiral is the music's: in at least one of the captures (a quiet moment of the
// song may leave one near silence's), for no frame time in [minElapsedMs, maxElapsedMs] do the
// near points of the spiral that silence gives land on the coil's core as they do without sound.
void CheckSpiralHearsMusic(const std::string& name, const std::vector<RgbImage>& shots, const GreyPicture& picture,
                           int minElapsedMs, int maxElapsedMs, const MusicSpiralLimits& limits, CheckReport& report);
