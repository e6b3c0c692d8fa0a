// Checks on captures of the show's window (640 x 400): the picture under the spiral, the
// spiral's presence and motion, and the silent spiral's radius.
#pragma once

#include <string>

#include "tests/e2e/check_report.h"
#include "tests/e2e/image_files.h"

struct PictureLimits {
    double minExactShare = 0.20;          // of the window's pixels showing the picture exactly
    double minQuadrantExactShare = 0.05;  // the same in each quarter of the window
    double maxAlternativeRatio = 0.5;     // a wrongly placed picture must match at most this part as well
};

// The window shows the composite of the picture: every pixel has the composite's colour form,
// and a large share of pixels shows the picture's own colours exactly, with the picture the right
// way round (better than mirrored, flipped or unhalved versions of it).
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
