// The update region: each rectangle clipped to the client area, the strips successive moves
// uncover merged where they touch, and past its few rectangles one box that covers everything in
// it, so that no exposure is ever lost and nothing outside the window is painted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/update_region.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 400;

bool SameRect(const ClientRect& a, const ClientRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Describe(const std::vector<ClientRect>& rects) {
    std::string text;
    for (const ClientRect& r : rects) {
        char one[64];
        std::snprintf(one, sizeof one, "{%d,%d,%d,%d} ", r.left, r.top, r.right, r.bottom);
        text += one;
    }
    return text.empty() ? "nothing" : text;
}

std::vector<ClientRect> RectsOf(const UpdateRegion& region) {
    std::vector<ClientRect> rects;
    for (int i = 0; i < region.Count(); ++i) rects.push_back(region.Rect(i));
    return rects;
}

// Whether two lists hold the same rectangles, in any order.
bool SameRects(std::vector<ClientRect> a, std::vector<ClientRect> b) {
    if (a.size() != b.size()) return false;
    for (const ClientRect& r : a) {
        const auto found = std::find_if(b.begin(), b.end(), [&](const ClientRect& s) { return SameRect(r, s); });
        if (found == b.end()) return false;
        b.erase(found);
    }
    return true;
}

bool Covers(const std::vector<ClientRect>& rects, int x, int y) {
    for (const ClientRect& r : rects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
}

// Squares of 10 px in a row, 20 px apart.
std::vector<ClientRect> SquaresApart(int count, int top) {
    std::vector<ClientRect> squares;
    for (int i = 0; i < count; ++i) squares.push_back({30 * i, top, 30 * i + 10, top + 10});
    return squares;
}

std::vector<ClientRect> Joined(std::vector<ClientRect> a, const std::vector<ClientRect>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(UpdateRegion, ClipsMergesAndOverflowsIntoABoxThatCoversEverything) {
    struct Case {
        const char* what;
        std::vector<ClientRect> added;
        std::vector<ClientRect> expected;
    };
    const int kMax = UpdateRegion::kMaxRects;
    const int lastRight = 30 * (kMax - 1) + 10;  // of the squares it keeps
    std::vector<ClientRect> firstGrown = SquaresApart(kMax, 0);
    firstGrown[0].bottom = 30;
    const Case cases[] = {
        {"one rectangle", {{10, 20, 30, 40}}, {{10, 20, 30, 40}}},
        {"clipped at every edge", {{-10, -5, 700, 450}}, {{0, 0, kWidth, kHeight}}},
        {"wholly above the window", {{0, -30, kWidth, 0}}, {}},
        {"wholly right of it", {{kWidth, 0, kWidth + 5, 10}}, {}},
        {"empty", {{5, 5, 5, 50}}, {}},
        {"strips of rows that touch", {{0, 0, kWidth, 10}, {0, 10, kWidth, 25}}, {{0, 0, kWidth, 25}}},
        {"strips of rows that overlap", {{0, 5, kWidth, 20}, {0, 0, kWidth, 10}}, {{0, 0, kWidth, 20}}},
        {"strips of columns that touch", {{0, 0, 10, kHeight}, {10, 0, 30, kHeight}}, {{0, 0, 30, kHeight}}},
        {"strips that touch once clipped", {{0, -20, kWidth, 10}, {-5, 10, kWidth + 5, 12}}, {{0, 0, kWidth, 12}}},
        {"strips with a gap stay apart", {{0, 0, kWidth, 10}, {0, 11, kWidth, 20}},
         {{0, 0, kWidth, 10}, {0, 11, kWidth, 20}}},
        {"rows that touch but not the same columns", {{0, 0, 100, 10}, {0, 10, 90, 20}},
         {{0, 0, 100, 10}, {0, 10, 90, 20}}},
        {"a rectangle inside another is taken in", {{0, 0, 100, 100}, {10, 10, 20, 20}}, {{0, 0, 100, 100}}},
        {"a rectangle holding an earlier one replaces it", {{10, 10, 20, 20}, {0, 0, 100, 100}}, {{0, 0, 100, 100}}},
        {"a merge that then lines up with a third", {{0, 0, kWidth, 10}, {0, 20, kWidth, 30}, {0, 10, kWidth, 20}},
         {{0, 0, kWidth, 30}}},
        {"as many as it keeps", SquaresApart(kMax, 0), SquaresApart(kMax, 0)},
        {"one more: a box over all of them", SquaresApart(kMax + 1, 0), {{0, 0, 30 * kMax + 10, 10}}},
        {"one more, rows apart", Joined(SquaresApart(kMax, 0), {{100, 300, 120, 350}}), {{0, 0, lastRight, 350}}},
        {"one more, clipped", Joined(SquaresApart(kMax, 100), {{600, 380, 700, 500}}), {{0, 100, kWidth, kHeight}}},
        {"one more that merges keeps them apart", Joined(SquaresApart(kMax, 0), {{0, 10, 10, 30}}), firstGrown},
        {"after the box, more rectangles", Joined(SquaresApart(kMax + 1, 0), {{0, 200, 10, 210}}),
         {{0, 0, 30 * kMax + 10, 10}, {0, 200, 10, 210}}},
    };
    for (const Case& c : cases) {
        UpdateRegion region;
        for (const ClientRect& r : c.added) region.Add(r, kWidth, kHeight);
        const std::vector<ClientRect> held = RectsOf(region);
        EXPECT_TRUE(SameRects(held, c.expected))
            << c.what << ": holds " << Describe(held) << "; expected " << Describe(c.expected);
        EXPECT_EQ(region.Empty(), c.expected.empty()) << c.what;
        // Whatever it holds, every pixel added within the window is in it: no exposure lost.
        for (const ClientRect& r : c.added)
            for (int y = std::max(r.top, 0); y < std::min(r.bottom, kHeight); ++y)
                for (int x = std::max(r.left, 0); x < std::min(r.right, kWidth); ++x)
                    ASSERT_TRUE(Covers(held, x, y)) << c.what << ": " << x << "," << y << " lost";
        region.Clear();
        EXPECT_TRUE(region.Empty()) << c.what;
    }
}

}  // namespace
