// The desktop's scale as the show reads it: GDK_SCALE where it is a whole number it takes, else
// the X resources' Xft.dpi over 96, rounded. No display needed.
#include <gtest/gtest.h>

#include "platform/sdl/sdl_backend.h"

namespace {

TEST(DesktopScale, IsGdkScaleElseXftDpiOver96Rounded) {
    struct Case {
        const char* gdkScale;   // null: unset
        const char* resources;  // the X server's RESOURCE_MANAGER text; null: none
        int scale;
    };
    const Case cases[] = {
        {nullptr, nullptr, 1},
        {nullptr, "Xft.dpi:\t96\n", 1},
        {nullptr, "Xft.dpi:\t143\n", 1},
        {nullptr, "Xft.dpi:\t144\n", 2},
        {nullptr, "Xft.dpi:\t192\n", 2},
        {nullptr, "Xft.dpi:\t288\n", 3},
        {nullptr, "Xft.dpi:\t191.9\n", 2},
        {nullptr, "Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", 2},  // among the others
        {nullptr, "Xft.hinting:\t1\n", 1},                                     // absent
        {nullptr, "Emacs.dpi:\t192\n", 1},                                     // another program's
        {nullptr, "*dpi:\t192\n", 2},                                          // for every program
        {nullptr, "Xft.dpi:\tlarge\n", 1},
        {nullptr, "Xft.dpi:\t0\n", 1},
        {nullptr, "Xft.dpi:\t-192\n", 1},
        {nullptr, "Xft.dpi:\t100000\n", kLargestScale},
        {"2", nullptr, 2},
        {"3", "Xft.dpi:\t96\n", 3},    // GDK_SCALE decides where it is set
        {"1", "Xft.dpi:\t192\n", 1},
        {"0", "Xft.dpi:\t192\n", 2},   // one it cannot take is passed over
        {"-2", nullptr, 1},
        {"2.5", "Xft.dpi:\t288\n", 3},
        {"two", nullptr, 1},
        {"", "Xft.dpi:\t192\n", 2},
        {"2 ", nullptr, 1},
        {"9", nullptr, 1},             // beyond the largest taken
        {"8", nullptr, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopScale(c.gdkScale, c.resources), c.scale)
            << "GDK_SCALE " << (c.gdkScale ? c.gdkScale : "unset") << ", resources "
            << (c.resources ? c.resources : "none");
}

TEST(DesktopScale, ScreenPixelsBecomeTheProgramsRoundedTowardMinusInfinity) {
    struct Case {
        int screenPx, scale, programPx;
    };
    const Case cases[] = {{0, 2, 0}, {1, 2, 0}, {2, 2, 1}, {2559, 2, 1279}, {-1, 2, -1}, {-2, 2, -1}, {-3, 2, -2},
                          {7, 3, 2}, {-7, 3, -3}, {5, 1, 5}, {-5, 1, -5}};
    for (const Case& c : cases) EXPECT_EQ(ScaledDown(c.screenPx, c.scale), c.programPx) << c.screenPx << " / " << c.scale;
}

}  // namespace
