// Glyphs on a grid 8 units wide and 12 tall: polylines separated by '|', points "x,y", y down.
// Octagonal corners instead of curves keep every glyph to straight strokes.
#include "resources/picture/lettering.h"

#include <cmath>

namespace {

constexpr double kGlyphHeightUnits = 12;
constexpr double kLetterGapUnits = 3;
constexpr double kSpaceUnits = 5;

struct Glyph {
    char character;
    double advanceUnits;
    const char* strokes;
};

constexpr Glyph kGlyphs[] = {
    {'A', 8, "0,12 4,0 8,12|1.33,8 6.67,8"},
    {'D', 8, "0,0 0,12 6,12 8,10 8,2 6,0 0,0"},
    {'E', 8, "8,0 0,0 0,12 8,12|0,6 6,6"},
    {'L', 8, "0,0 0,12 8,12"},
    {'N', 8, "0,12 0,0 8,12 8,0"},
    {'O', 8, "2,0 6,0 8,2 8,10 6,12 2,12 0,10 0,2 2,0"},
    {'Q', 8, "2,0 6,0 8,2 8,10 6,12 2,12 0,10 0,2 2,0|5,9 8.5,13"},
    {'R', 8, "0,12 0,0 6,0 8,2 8,4 6,6 0,6|4,6 8,12"},
    {'T', 8, "0,0 8,0|4,0 4,12"},
    {'U', 8, "0,0 0,10 2,12 6,12 8,10 8,0"},
    {'V', 8, "0,0 4,12 8,0"},
    {'Z', 8, "0,0 8,0 0,12 8,12"},
    {'1', 6, "0.5,2.5 3.5,0 3.5,12|0.5,12 6,12"},
};

const Glyph* FindGlyph(char character) {
    for (const Glyph& glyph : kGlyphs)
        if (glyph.character == character) return &glyph;
    return nullptr;
}

// A plain decimal "12" or "1.33", read digit by digit so that no locale is involved.
double ReadNumber(const char** cursor) {
    double whole = 0;
    while (**cursor >= '0' && **cursor <= '9') whole = whole * 10 + (*(*cursor)++ - '0');
    if (**cursor != '.') return whole;
    ++*cursor;
    double fraction = 0;
    double scale = 1;
    while (**cursor >= '0' && **cursor <= '9') {
        fraction = fraction * 10 + (*(*cursor)++ - '0');
        scale *= 10;
    }
    return whole + fraction / scale;
}

double AdvanceUnits(char character) {
    const Glyph* glyph = FindGlyph(character);
    return glyph != nullptr ? glyph->advanceUnits : kSpaceUnits;
}

}  // namespace

int LayOutTitle(const char* text, double centreX, double top, double letterHeight, StrokeSegment* out) {
    const double unit = letterHeight / kGlyphHeightUnits;  // pixels
    double widthUnits = 0;
    for (const char* c = text; *c != '\0'; ++c) widthUnits += AdvanceUnits(*c) + (c[1] != '\0' ? kLetterGapUnits : 0);

    int count = 0;
    double penUnits = 0;
    const double left = centreX - widthUnits * unit / 2;
    for (const char* c = text; *c != '\0'; ++c) {
        if (const Glyph* glyph = FindGlyph(*c)) {
            const char* cursor = glyph->strokes;
            bool hasPrevious = false;
            double previousX = 0;
            double previousY = 0;
            while (*cursor != '\0') {
                const double x = left + (penUnits + ReadNumber(&cursor)) * unit;
                ++cursor;  // ','
                const double y = top + ReadNumber(&cursor) * unit;
                if (hasPrevious && count < kMaxTitleSegments) out[count++] = {previousX, previousY, x, y};
                previousX = x;
                previousY = y;
                hasPrevious = true;
                if (*cursor == '|') hasPrevious = false;
                if (*cursor != '\0') ++cursor;  // ' ' or '|'
            }
        }
        penUnits += AdvanceUnits(*c) + kLetterGapUnits;
    }
    return count;
}

double DistanceToStrokes(const StrokeSegment* segments, int count, double x, double y) {
    double nearestSquared = 1e30;
    for (int i = 0; i < count; ++i) {
        const StrokeSegment& s = segments[i];
        const double dx = s.x1 - s.x0;
        const double dy = s.y1 - s.y0;
        const double lengthSquared = dx * dx + dy * dy;
        double t = lengthSquared > 0 ? ((x - s.x0) * dx + (y - s.y0) * dy) / lengthSquared : 0;
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        const double ex = x - (s.x0 + t * dx);
        const double ey = y - (s.y0 + t * dy);
        const double squared = ex * ex + ey * ey;
        if (squared < nearestSquared) nearestSquared = squared;
    }
    return std::sqrt(nearestSquared);  // correctly rounded everywhere, like + - * /
}
