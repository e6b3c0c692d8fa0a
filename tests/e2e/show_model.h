// What the show is expected to put on screen, in the terms a screenshot can be checked against:
// the window's place on a given screen, the colours of the picture where nothing covers it, and
// where the spiral's near points land when there is no sound.
#pragma once

#include <vector>

constexpr int kShowWidth = 640;   // px
constexpr int kShowHeight = 400;  // px
constexpr int kBobHeight = 60;    // px the window rises above its resting place at most

constexpr int WindowX(int screenWidth) { return (screenWidth - kShowWidth) / 2; }
constexpr int RestY(int screenHeight) { return (screenHeight - kShowHeight) / 2; }

// The window's motion law, in whole pixels as the window is placed. Before any exit request,
// `elapsedMs` after the frame loop began: the drop from 1000 px above, and the bob.
int ShowY(int screenHeight, double elapsedMs);
// After an exit request, `sinceRequestMs` after the show took it: the fall from the resting place.
int FallingY(int screenHeight, double elapsedMs, double sinceRequestMs);
// The fall's offset, 0.02 e^2 px with e = 0.4 x `sinceRequestMs` (0 before the request), and
// the ms after the request at which the offset is `offset` px.
double FallOffset(double sinceRequestMs);
double FallMsAtOffset(double offset);
// When the fall first takes the window's top to `y` or below (a whole ms after the request), the
// request taken `elapsedAtRequestMs` after the frame loop began; and when the show destroys the
// window.
double FallReachesMs(int screenHeight, int y, double elapsedAtRequestMs);
double FallDestroyMs(int screenHeight);
constexpr double kDropArrivalMs = 790.5694150420949;  // the drop's offset reaches 0: sqrt(1000 / 0.0016)

// Red, and green (= blue), of a pixel where the picture shows uncovered, for the file's byte.
// Over the near side a glow up to this adds to the picture below it; a stronger one hides it.
constexpr int kGlowOverPictureMax = 32;
constexpr int PictureRed(int fileByte) { return fileByte / 2 + 34; }
constexpr int PictureCyan(int fileByte) { return fileByte / 2 + 51; }

// Every pixel the show composes has green = blue = red + 17, at most 255.
constexpr bool IsComposedColour(int red, int green, int blue) {
    const int cyan = red + 17 > 255 ? 255 : red + 17;
    return green == cyan && blue == cyan;
}

struct ScreenPoint {
    int x;
    int y;
};

// The window pixels hit, in the frame at `elapsedMs` after the frame loop began, by the points
// of the spiral while the sound history is all silence: those in front of the screen plane
// (drawn over the picture) and those behind it (hidden by the picture where it is not dark).
// Every `stride`-th point is taken.
void SilentSpiralPoints(double elapsedMs, int stride, std::vector<ScreenPoint>& near, std::vector<ScreenPoint>& far);
