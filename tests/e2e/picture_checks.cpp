// Pixel-level checks of window captures against the picture file and the show's colour rules.
#include "tests/e2e/picture_checks.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "tests/e2e/show_model.h"

namespace {

constexpr long kWindowPixels = static_cast<long>(kShowWidth) * kShowHeight;

bool SizesFit(const std::string& name, const RgbImage& shot, const GreyPicture& picture, CheckReport& report) {
    if (shot.width == kShowWidth && shot.height == kShowHeight && picture.width == kShowWidth &&
        picture.height == kShowHeight)
        return true;
    report.Fail(name, Format("a %dx%d capture and picture", kShowWidth, kShowHeight),
                Format("capture %dx%d, picture %dx%d", shot.width, shot.height, picture.width, picture.height));
    return false;
}

// Whether the pixel shows the picture value `fileByte` uncovered.
bool ShowsPicture(const RgbImage& shot, int x, int y, int fileByte) {
    return shot.Red(x, y) == PictureRed(fileByte) && shot.Green(x, y) == PictureCyan(fileByte) &&
           shot.Blue(x, y) == PictureCyan(fileByte);
}

// The pixel and the ones beside it in its row show the picture as `fileByte` places it.
template <typename Placement>
bool ShowsPictureWithNeighbours(const RgbImage& shot, int x, int y, const Placement& fileByte) {
    for (int nx = std::max(0, x - 1); nx <= std::min(kShowWidth - 1, x + 1); ++nx)
        if (!ShowsPicture(shot, nx, y, fileByte(nx, y))) return false;
    return true;
}

// Pixels where something other than the uncovered picture shows: the spiral and its glow.
std::vector<bool> SpiralMask(const RgbImage& shot, const GreyPicture& picture, long& count) {
    std::vector<bool> mask(kWindowPixels);
    count = 0;
    for (int y = 0; y < kShowHeight; ++y)
        for (int x = 0; x < kShowWidth; ++x)
            if (!ShowsPicture(shot, x, y, picture.At(x, y))) {
                mask[static_cast<size_t>(y) * kShowWidth + x] = true;
                ++count;
            }
    return mask;
}

long CountNotComposed(const RgbImage& shot, int& firstX, int& firstY) {
    long count = 0;
    for (int y = 0; y < kShowHeight; ++y)
        for (int x = 0; x < kShowWidth; ++x)
            if (!IsComposedColour(shot.Red(x, y), shot.Green(x, y), shot.Blue(x, y)) && count++ == 0) {
                firstX = x;
                firstY = y;
            }
    return count;
}

}  // namespace

bool IsWholeFrame(const RgbImage& shot) {
    int x = 0, y = 0;
    return shot.width == kShowWidth && shot.height == kShowHeight && CountNotComposed(shot, x, y) == 0;
}

namespace {

struct Alternative {
    const char* what;
    std::function<int(int, int)> fileByte;  // the picture value this wrong placement would show at x, y
};

}  // namespace

void CheckSquarePixels(const std::string& name, const RgbImage& shot, int scale, RgbImage& pixels,
                       CheckReport& report) {
    pixels = RgbImage{};
    const bool sized = scale >= 1 && shot.width == kShowWidth * scale && shot.height == kShowHeight * scale;
    if (!sized) {
        report.Fail(name, Format("a capture of %d x %d: the window at %d times its size", kShowWidth * scale,
                                 kShowHeight * scale, scale),
                    Format("%d x %d", shot.width, shot.height));
        return;
    }
    pixels.width = kShowWidth;
    pixels.height = kShowHeight;
    pixels.rgb.resize(3 * static_cast<size_t>(kWindowPixels));
    long mixed = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < kShowHeight; ++y)
        for (int x = 0; x < kShowWidth; ++x) {
            const int left = x * scale, top = y * scale;
            const auto same = [&](int sx, int sy) {
                return shot.Red(sx, sy) == shot.Red(left, top) && shot.Green(sx, sy) == shot.Green(left, top) &&
                       shot.Blue(sx, sy) == shot.Blue(left, top);
            };
            bool uniform = true;
            for (int sy = top; sy < top + scale && uniform; ++sy)
                for (int sx = left; sx < left + scale && uniform; ++sx) uniform = same(sx, sy);
            if (!uniform && mixed++ == 0) {
                firstX = x;
                firstY = y;
            }
            uint8_t* pixel = &pixels.rgb[3 * (static_cast<size_t>(y) * kShowWidth + x)];
            pixel[0] = static_cast<uint8_t>(shot.Red(left, top));
            pixel[1] = static_cast<uint8_t>(shot.Green(left, top));
            pixel[2] = static_cast<uint8_t>(shot.Blue(left, top));
        }
    report.Verdict(mixed == 0, name,
                   Format("each of the program's pixels a %d x %d square of one colour on the screen", scale, scale),
                   mixed == 0 ? Format("all %ld squares", kWindowPixels)
                              : Format("%ld squares of more than one colour, the first the program's (%d,%d)", mixed,
                                       firstX, firstY));
}

void CheckPicture(const std::string& name, const RgbImage& shot, const GreyPicture& picture,
                  const PictureLimits& limits, CheckReport& report) {
    if (!SizesFit(name, shot, picture, report)) return;

    int firstX = 0, firstY = 0;
    const long notComposed = CountNotComposed(shot, firstX, firstY);
    report.Verdict(notComposed == 0, name + "-colours", "every pixel green = blue = red + 17 (at most 255)",
                   notComposed == 0 ? std::string("all 256000 pixels")
                                    : Format("%ld pixels not of that form, first at (%d,%d): rgb(%d,%d,%d)",
                                             notComposed, firstX, firstY, shot.Red(firstX, firstY),
                                             shot.Green(firstX, firstY), shot.Blue(firstX, firstY)));

    long exact = 0;
    long quadrant[4] = {};
    for (int y = 0; y < kShowHeight; ++y)
        for (int x = 0; x < kShowWidth; ++x)
            if (ShowsPicture(shot, x, y, picture.At(x, y))) {
                ++exact;
                ++quadrant[(y >= kShowHeight / 2 ? 2 : 0) + (x >= kShowWidth / 2 ? 1 : 0)];
            }
    const double share = static_cast<double>(exact) / kWindowPixels;
    double smallestQuadrant = 1.0;
    for (long q : quadrant) smallestQuadrant = std::min(smallestQuadrant, q / (kWindowPixels / 4.0));
    const bool shareOk = share >= limits.minExactShare && smallestQuadrant >= limits.minQuadrantExactShare;
    report.Verdict(shareOk, name + "-exact",
                   Format("at least %.0f%% of the window (and %.0f%% of each quarter) in the picture's exact colours",
                          100 * limits.minExactShare, 100 * limits.minQuadrantExactShare),
                   Format("%.1f%% of the window (%ld pixels), least quarter %.1f%%", 100 * share, exact,
                          100 * smallestQuadrant));

    // Where a wrongly placed picture would show another colour, the shot must side with the
    // picture as placed. Only placements that differ from it in enough pixels can tell.
    const Alternative alternatives[] = {
        {"stored order (upside down)", [&](int x, int y) { return picture.At(x, kShowHeight - 1 - y); }},
        {"mirrored", [&](int x, int y) { return picture.At(kShowWidth - 1 - x, y); }},
        {"unhalved", [&](int x, int y) { return std::min(255, 2 * picture.At(x, y)); }},
        {"shifted one row", [&](int x, int y) { return picture.At(x, y > 0 ? y - 1 : y); }},
    };
    std::string seen;
    bool placementOk = true;
    int telling = 0;
    for (const Alternative& alternative : alternatives) {
        long differing = 0, sidesRight = 0, sidesWrong = 0;
        for (int y = 0; y < kShowHeight; ++y)
            for (int x = 0; x < kShowWidth; ++x) {
                const int wrong = alternative.fileByte(x, y);
                if (wrong / 2 == picture.At(x, y) / 2) continue;
                ++differing;
                // With its neighbours in the row: a faint or covering glow matches one pixel of
                // either placement by chance now and then, but seldom three in a row.
                const auto placed = [&](int px, int py) { return picture.At(px, py); };
                if (ShowsPictureWithNeighbours(shot, x, y, placed)) ++sidesRight;
                if (ShowsPictureWithNeighbours(shot, x, y, alternative.fileByte)) ++sidesWrong;
            }
        if (differing < limits.minTellingPixels) {
            seen += Format("%s: too like the picture to tell; ", alternative.what);
            continue;
        }
        ++telling;
        const bool ok = sidesRight > 0 && sidesWrong * limits.minSideRatio <= sidesRight;
        placementOk = placementOk && ok;
        seen += Format("%s: %ld differing pixels, %ld as placed, %ld as %s%s; ", alternative.what, differing,
                       sidesRight, sidesWrong, alternative.what, ok ? "" : " (too many)");
    }
    report.Verdict(placementOk && telling > 0, name + "-placement",
                   Format("where a wrongly placed picture differs, %.0fx as many pixels showing the picture as "
                          "placed as showing the wrong one",
                          limits.minSideRatio),
                   seen);
}

void CheckSpiralMoves(const std::string& name, const RgbImage& first, const RgbImage& second,
                      const GreyPicture& picture, const SpiralMotionLimits& limits, CheckReport& report) {
    if (!SizesFit(name, first, picture, report) || !SizesFit(name, second, picture, report)) return;
    long firstCount = 0, secondCount = 0;
    const std::vector<bool> firstMask = SpiralMask(first, picture, firstCount);
    const std::vector<bool> secondMask = SpiralMask(second, picture, secondCount);
    const long needed = static_cast<long>(limits.minSpiralShare * kWindowPixels);
    report.Verdict(firstCount >= needed && secondCount >= needed, name + "-visible",
                   Format("the spiral over at least %ld pixels in each capture", needed),
                   Format("%ld and %ld pixels not showing the picture", firstCount, secondCount));

    long either = 0, changed = 0;
    for (int y = 0; y < kShowHeight; ++y)
        for (int x = 0; x < kShowWidth; ++x) {
            const size_t at = static_cast<size_t>(y) * kShowWidth + x;
            if (!firstMask[at] && !secondMask[at]) continue;
            ++either;
            if (first.Red(x, y) != second.Red(x, y) || first.Green(x, y) != second.Green(x, y)) ++changed;
        }
    const bool moved = either > 0 && changed >= limits.minChangedShare * either;
    report.Verdict(moved, name + "-moves",
                   Format("at least %.0f%% of the spiral's pixels changed between the captures",
                          100 * limits.minChangedShare),
                   Format("%ld of %ld changed (%.1f%%)", changed, either, either ? 100.0 * changed / either : 0.0));
}

namespace {

// Marks, with the current pass's id, the pixels near the far points: there the picture (or a far
// point stamped later over a near one) may hide the near half, so those near points tell nothing.
struct FarCover {
    std::vector<int> pass = std::vector<int>(kWindowPixels, -1);
    int current = 0;

    void Mark(const std::vector<ScreenPoint>& far, int margin) {
        ++current;
        for (const ScreenPoint& p : far)
            for (int y = std::max(0, p.y - margin); y <= std::min(kShowHeight - 1, p.y + margin); ++y)
                for (int x = std::max(0, p.x - margin); x <= std::min(kShowWidth - 1, p.x + margin); ++x)
                    pass[static_cast<size_t>(y) * kShowWidth + x] = current;
    }
    bool Covers(const ScreenPoint& p) const { return pass[static_cast<size_t>(p.y) * kShowWidth + p.x] == current; }
};

struct Fit {
    double share = 0;
    long points = 0;
};

Fit HitShare(const std::vector<bool>& mask, const std::vector<ScreenPoint>& near, const FarCover& cover) {
    Fit fit;
    long hits = 0;
    for (const ScreenPoint& p : near) {
        if (cover.Covers(p)) continue;
        ++fit.points;
        hits += mask[static_cast<size_t>(p.y) * kShowWidth + p.x];
    }
    fit.share = fit.points ? static_cast<double>(hits) / static_cast<double>(fit.points) : 0;
    return fit;
}

// The frame time (a whole number of ms in the range) at which the silent spiral's near points
// fit the covered pixels best. A sparse pass over the whole range finds the candidates, every
// point decides among their neighbours.
Fit BestSilentFit(const std::vector<bool>& mask, int minElapsedMs, int maxElapsedMs, int farMargin, int& bestTime) {
    constexpr int kSparseStride = 8;
    constexpr int kCandidates = 8;
    constexpr int kNeighbourhood = 3;  // ms either side of a candidate
    std::vector<std::pair<double, int>> sparse;
    std::vector<ScreenPoint> near, far;
    FarCover cover;
    for (int t = minElapsedMs; t <= maxElapsedMs; ++t) {
        SilentSpiralPoints(t, kSparseStride, near, far);
        cover.Mark(far, farMargin);
        sparse.push_back({HitShare(mask, near, cover).share, t});
    }
    std::sort(sparse.begin(), sparse.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    Fit best;
    bestTime = minElapsedMs;
    for (size_t c = 0; c < sparse.size() && c < static_cast<size_t>(kCandidates); ++c)
        for (int t = sparse[c].second - kNeighbourhood; t <= sparse[c].second + kNeighbourhood; ++t) {
            SilentSpiralPoints(t, 1, near, far);
            cover.Mark(far, farMargin);
            const Fit fit = HitShare(mask, near, cover);
            if (fit.share > best.share) {
                best = fit;
                bestTime = t;
            }
        }
    return best;
}

}  // namespace

void CheckSilentSpiral(const std::string& name, const RgbImage& shot, const GreyPicture& picture, int minElapsedMs,
                       int maxElapsedMs, const SilentSpiralLimits& limits, CheckReport& report) {
    if (!SizesFit(name, shot, picture, report)) return;
    long covered = 0;
    const std::vector<bool> mask = SpiralMask(shot, picture, covered);
    int bestTime = 0;
    const Fit best = BestSilentFit(mask, minElapsedMs, maxElapsedMs, limits.farMargin, bestTime);
    const bool ok = best.share >= limits.minHitShare && best.points >= limits.minPoints;
    report.Verdict(ok, name,
                   Format("for some frame time in %d..%d ms, at least %.0f%% of the silent spiral's near points "
                          "(at least %ld of them) on spiral pixels",
                          minElapsedMs, maxElapsedMs, 100 * limits.minHitShare, limits.minPoints),
                   Format("best at %d ms: %.1f%% of %ld points; %ld pixels covered", bestTime, 100 * best.share,
                          best.points, covered));
}

void CheckSpiralHearsMusic(const std::string& name, const std::vector<RgbImage>& shots, const GreyPicture& picture,
                           int minElapsedMs, int maxElapsedMs, const MusicSpiralLimits& limits, CheckReport& report) {
    for (const RgbImage& shot : shots)
        if (!SizesFit(name, shot, picture, report)) return;
    // The coil's core, not its glow: the glow's trails cover much of the window with or without
    // music, while the core lies where this frame's points are.
    bool ok = false;
    std::string seen;
    for (const RgbImage& shot : shots) {
        std::vector<bool> core(kWindowPixels);
        long cored = 0;
        for (int y = 0; y < kShowHeight; ++y)
            for (int x = 0; x < kShowWidth; ++x)
                if (shot.Red(x, y) - PictureRed(picture.At(x, y)) >= limits.coreLevel) {
                    core[static_cast<size_t>(y) * kShowWidth + x] = true;
                    ++cored;
                }
        int bestTime = 0;
        const Fit best = BestSilentFit(core, minElapsedMs, maxElapsedMs, limits.farMargin, bestTime);
        ok = ok || (best.points >= limits.minPoints && best.share <= limits.maxSilentHitShare);
        seen += Format("%sat most %.1f%% of %ld points, at %d ms; %ld pixels of core", seen.empty() ? "" : "; ",
                       100 * best.share, best.points, bestTime, cored);
    }
    report.Verdict(ok && !shots.empty(), name,
                   Format("a spiral the music has shaped: in some capture, for no frame time in %d..%d ms more than "
                          "%.0f%% of the silent spiral's near points (at least %ld of them) on its core (red %d above "
                          "the picture)",
                          minElapsedMs, maxElapsedMs, 100 * limits.maxSilentHitShare, limits.minPoints,
                          limits.coreLevel),
                   seen.empty() ? std::string("no capture") : seen);
}
