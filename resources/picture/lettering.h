// The title's lettering for the picture: our own geometric capitals as stroke centre lines.
#pragma once

struct StrokeSegment {
    double x0, y0, x1, y1;  // pixels
};

constexpr int kMaxTitleSegments = 256;

// Lays `text` (capitals, digit 1 and spaces) out as stroke centre lines `letterHeight` pixels
// tall, centred on `centreX`, with the top of the letters at `top`. Returns how many segments it
// wrote to `out`; a character without a glyph advances like a space.
int LayOutTitle(const char* text, double centreX, double top, double letterHeight, StrokeSegment* out);

// Distance in pixels from (x, y) to the nearest of the segments.
double DistanceToStrokes(const StrokeSegment* segments, int count, double x, double y);
