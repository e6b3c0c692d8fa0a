// Under the show's composite, file values of 17 or less let the far half of the spiral shine
// through dimmed; anything brighter hides it. So the sky stays at or below 17 and every form the
// spiral should pass behind (planet, ring, moon, stars, the title's rim) is well above.
// Only + - * /, sqrt and floor are used: IEEE gives the same bits for them everywhere.
#include "resources/picture/scene.h"

#include <cmath>

#include "resources/picture/lettering.h"

namespace {

constexpr double kSkyCeiling = 17;  // the brightest the far half of the spiral shows through

// Planet: a huge sphere whose top rises just above the lower edge.
constexpr double kPlanetCentreX = 320;
constexpr double kPlanetCentreY = 1560;
constexpr double kPlanetRadius = 1280;

// Ring: an ellipse around the screen's centre, sheared so that its left end sits higher.
constexpr double kRingCentreX = 320;
constexpr double kRingCentreY = 194;
constexpr double kRingSemiAxisX = 304;
constexpr double kRingSemiAxisY = 50;
constexpr double kRingShear = 0.1;

// Moon: a crescent lit from the left.
constexpr double kMoonCentreX = 548;
constexpr double kMoonCentreY = 76;
constexpr double kMoonRadius = 34;

// Title, engraved into the planet.
constexpr char kTitle[] = "QUORVANELT ZEDEVE1";
constexpr double kTitleTop = 337;          // pixels
constexpr double kTitleHeight = 34;        // pixels
constexpr double kTitleHalfStroke = 2.9;   // pixels
constexpr double kTitleRim = 1.6;          // pixels of bright edge around each stroke
constexpr double kTitleFill = 6;           // dark: the spiral shows through the letters
constexpr double kTitleRimValue = 238;

constexpr int kStarCount = 300;

double Clamp(double value, double low, double high) { return value < low ? low : (value > high ? high : value); }
double Mix(double from, double to, double amount) { return from + (to - from) * amount; }
double SmoothStep(double t) { return t * t * (3 - 2 * t); }

// Coverage of a pixel by a shape whose edge lies `distance` pixels away (positive inside).
double EdgeCoverage(double distance) { return Clamp(distance + 0.5, 0, 1); }

uint32_t Hash(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

double UnitHash(int32_t x, int32_t y, uint32_t seed) { return (Hash(x, y, seed) >> 8) * (1.0 / 16777216.0); }

double ValueNoise(double x, double y, uint32_t seed) {
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    const int32_t ix = static_cast<int32_t>(fx);
    const int32_t iy = static_cast<int32_t>(fy);
    const double tx = SmoothStep(x - fx);
    const double ty = SmoothStep(y - fy);
    const double top = Mix(UnitHash(ix, iy, seed), UnitHash(ix + 1, iy, seed), tx);
    const double bottom = Mix(UnitHash(ix, iy + 1, seed), UnitHash(ix + 1, iy + 1, seed), tx);
    return Mix(top, bottom, ty);
}

// Four octaves of value noise, 0..1.
double Fractal(double x, double y, uint32_t seed) {
    double sum = 0;
    double amplitude = 0.5;
    double total = 0;
    for (int octave = 0; octave < 4; ++octave) {
        sum += amplitude * ValueNoise(x, y, seed + static_cast<uint32_t>(octave));
        total += amplitude;
        x *= 2;
        y *= 2;
        amplitude *= 0.5;
    }
    return sum / total;
}

// Night sky: darkest at the top, faint nebulous wisps, never above the ceiling.
double Sky(int x, int y) {
    const double height = y / static_cast<double>(kSceneHeight);
    const double wisp = Clamp((Fractal(x / 150.0, y / 85.0, 11) - 0.45) / 0.4, 0, 1);
    const double value = 2 + 5 * height + 9 * wisp * wisp;
    // Half a step below the ceiling, so that the dither before rounding cannot lift it above.
    return value < kSkyCeiling - 0.5 ? value : kSkyCeiling - 0.5;
}

// Points of light; the bright ones get a small cross of rays.
void PaintStars(double (*stars)[kSceneWidth]) {
    uint32_t state = 0x51A4C0DEu;
    const auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int i = 0; i < kStarCount; ++i) {
        const int x = static_cast<int>(next() % kSceneWidth);
        const int y = static_cast<int>(next() % 330);
        const double u = (next() & 0xFFFF) / 65535.0;
        const double brightness = 36 + 219 * u * u * u;
        stars[y][x] = brightness;
        if (brightness < 170) continue;
        for (int reach = 1; reach <= 3; ++reach) {
            const double ray = brightness / (1 + reach * reach);
            const int offsets[4][2] = {{reach, 0}, {-reach, 0}, {0, reach}, {0, -reach}};
            for (const auto& offset : offsets) {
                const int sx = x + offset[0];
                const int sy = y + offset[1];
                if (sx >= 0 && sx < kSceneWidth && sy >= 0 && sy < kSceneHeight && stars[sy][sx] < ray)
                    stars[sy][sx] = ray;
            }
        }
    }
}

// A band between two values of the ring's elliptic radius, with soft pixel edges.
double RingBand(double rho, double rhoPerPixel, double inner, double outer) {
    return EdgeCoverage((rho - inner) / rhoPerPixel) * EdgeCoverage((outer - rho) / rhoPerPixel);
}

// The ring over `below`. Its front (lower) half is a little brighter than its back.
double Ring(int x, int y, double below) {
    const double dx = (x + 0.5 - kRingCentreX) / kRingSemiAxisX;
    const double dy = (y + 0.5 - kRingCentreY + kRingShear * (x + 0.5 - kRingCentreX)) / kRingSemiAxisY;
    const double rho = std::sqrt(dx * dx + dy * dy);
    if (rho < 0.8 || rho > 1.05) return below;
    // How far rho moves per pixel here, for the edges' softness.
    const double gx = dx / kRingSemiAxisX;
    const double gy = dy / kRingSemiAxisY;
    const double rhoPerPixel = std::sqrt(gx * gx + gy * gy) / rho + 1e-9;
    const double ringlets = 0.75 + 0.25 * ValueNoise(rho * 260, 0.5, 23);
    const double front = dy > 0 ? 1.0 : 0.82;
    double value = below;
    value = Mix(value, 52 * front, RingBand(rho, rhoPerPixel, 0.86, 0.9));
    value = Mix(value, 205 * front * ringlets, RingBand(rho, rhoPerPixel, 0.915, 0.965));
    value = Mix(value, 130 * front * ringlets, RingBand(rho, rhoPerPixel, 0.974, 0.992));
    return value;
}

// The moon: a sphere lit from the left, so a bright crescent with a dark side that hides stars.
double Moon(int x, int y, double below) {
    const double dx = (x + 0.5 - kMoonCentreX) / kMoonRadius;
    const double dy = (y + 0.5 - kMoonCentreY) / kMoonRadius;
    const double distanceSquared = dx * dx + dy * dy;
    if (distanceSquared > 1.1) return below;
    const double distance = std::sqrt(distanceSquared);
    const double coverage = EdgeCoverage((1 - distance) * kMoonRadius);
    const double nz = std::sqrt(Clamp(1 - distanceSquared, 0, 1));
    // Light from the left and behind: (-0.8, 0.25, -0.5) normalised, with a soft terminator.
    const double lambert = (-0.8 * dx + 0.25 * dy - 0.5 * nz) / 0.9760;
    const double lit = Clamp(lambert * 2.5, 0, 1);
    const double craters = 0.8 + 0.2 * Fractal(x / 9.0, y / 9.0, 37);
    const double value = Mix(9, 235 * craters, SmoothStep(lit));
    return Mix(below, value, coverage);
}

// The planet's banded face and its glowing rim, over the sky.
double Planet(int x, int y, double below) {
    const double dx = x + 0.5 - kPlanetCentreX;
    const double dy = y + 0.5 - kPlanetCentreY;
    const double distance = std::sqrt(dx * dx + dy * dy);
    const double height = distance - kPlanetRadius;  // pixels above the surface
    if (height > 0) return height < 40 ? below + 70 / (1 + height * height / 9) : below;

    const double nz = std::sqrt(Clamp(1 - distance * distance / (kPlanetRadius * kPlanetRadius), 0, 1));
    // Light from above and the left: (-0.3, -0.8, 0.52) normalised.
    const double lambert = Clamp((-0.3 * dx / kPlanetRadius - 0.8 * dy / kPlanetRadius + 0.52 * nz) / 0.9997, 0, 1);
    const double band = nz * 16 + 1.4 * Fractal(x / 170.0, y / 30.0, 5);
    const double phase = band - std::floor(band);
    const double stripe = SmoothStep(4 * phase * (1 - phase));
    const double surface = (0.62 + 0.38 * stripe) * (0.82 + 0.18 * Fractal(x / 60.0, y / 9.0, 71));
    const double face = 30 + 175 * (0.35 + 0.65 * lambert) * surface;
    const double rim = 70 / (1 + height * height / 4);  // the lit edge of the atmosphere
    return Mix(below, Clamp(face + rim, 0, 255), EdgeCoverage(-height));
}

// Dark letters with bright rims, and a soft shadow to their lower right.
double Title(int x, int y, double below, const StrokeSegment* strokes, int strokeCount) {
    const double px = x + 0.5;
    const double py = y + 0.5;
    if (py < kTitleTop - 8 || py > kTitleTop + kTitleHeight + 12) return below;
    const double shadowDistance = DistanceToStrokes(strokes, strokeCount, px - 2.5, py - 2.5);
    const double shadow = Clamp((kTitleHalfStroke + kTitleRim + 3 - shadowDistance) / 3, 0, 1);
    double value = below * (1 - 0.45 * shadow);
    const double distance = DistanceToStrokes(strokes, strokeCount, px, py);
    value = Mix(value, kTitleRimValue, EdgeCoverage(kTitleHalfStroke + kTitleRim - distance));
    value = Mix(value, kTitleFill, EdgeCoverage(kTitleHalfStroke - distance));
    return value;
}

}  // namespace

void PaintScene(uint8_t (*picture)[kSceneWidth]) {
    static double stars[kSceneHeight][kSceneWidth];
    PaintStars(stars);
    StrokeSegment strokes[kMaxTitleSegments];
    const int strokeCount = LayOutTitle(kTitle, kSceneWidth / 2.0, kTitleTop, kTitleHeight, strokes);

    for (int y = 0; y < kSceneHeight; ++y) {
        for (int x = 0; x < kSceneWidth; ++x) {
            double value = Sky(x, y);
            if (stars[y][x] > value) value = stars[y][x];
            value = Ring(x, y, value);
            value = Moon(x, y, value);
            value = Planet(x, y, value);
            value = Title(x, y, value, strokes, strokeCount);
            // A little noise before rounding keeps the sky's gentle slopes from banding.
            const double dither = UnitHash(x, y, 97) - 0.5;
            picture[y][x] = static_cast<uint8_t>(Clamp(std::floor(value + dither + 0.5), 0, 255));
        }
    }
}
