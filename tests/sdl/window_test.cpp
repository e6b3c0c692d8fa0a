// The window as X sees it: its place (off-screen included), its size, its style, its repaints.
#include "platform/sdl/sdl_backend.h"
#include "tests/sdl/window_fixture.h"

namespace {

TEST_F(WindowTest, ScreenSizeIsThePrimaryDisplays) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), screenWidth_);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), screenHeight_);
}

TEST_F(WindowTest, IsCreatedHiddenWhereAskedAboveTheScreen) {
    SKIP_UNDER_A_WINDOW_MANAGER();
    ASSERT_NE(OpenWindow(37, -1000, true, false), nullptr);
    const Window x = XWindow();
    ASSERT_NE(x, None) << "X has no window titled " << Title();
    WindowPlace place{};
    ASSERT_TRUE(PlaceOf(x, &place));
    EXPECT_FALSE(place.viewable) << "created hidden";

    ShowWindow(window_, SW_SHOWNORMAL);
    ASSERT_TRUE(PlaceOf(x, &place));
    EXPECT_TRUE(place.viewable);
    EXPECT_EQ(place.x, 37);
    EXPECT_EQ(place.y, -1000);
    EXPECT_EQ(place.width, kTestWindowWidth);
    EXPECT_EQ(place.height, kTestWindowHeight);
}

TEST_F(WindowTest, MovesAnywhereOnAndOffTheScreen) {
    SKIP_UNDER_A_WINDOW_MANAGER();
    ASSERT_NE(OpenWindow(0, -1000), nullptr);
    const Window x = XWindow();
    ASSERT_NE(x, None);
    struct Place {
        int x, y;
    };
    const Place places[] = {
        {(screenWidth_ - kTestWindowWidth) / 2, (screenHeight_ - kTestWindowHeight) / 2},  // at rest
        {(screenWidth_ - kTestWindowWidth) / 2, screenHeight_ + 150},                      // fallen below
        {-300, 50},                                                                         // off the left
        {screenWidth_ - 100, -390},                                                         // top right corner
        {5, screenHeight_ - 1},                                                             // one row showing
    };
    for (const Place& p : places) {
        ASSERT_TRUE(MoveWindow(window_, p.x, p.y, kTestWindowWidth, kTestWindowHeight, TRUE));
        WindowPlace place{};
        ASSERT_TRUE(PumpUntil([&] { return PlaceOf(x, &place) && place.x == p.x && place.y == p.y; }))
            << "asked for " << p.x << "," << p.y << "; X has it at " << place.x << "," << place.y;
        EXPECT_EQ(place.width, kTestWindowWidth);
        EXPECT_EQ(place.height, kTestWindowHeight);
    }
}

// The program's (0, 0) is the primary monitor's corner, wherever that monitor sits among the
// others: positions go to X shifted by its origin, and the screen size is its size.
TEST_F(WindowTest, PlacesItselfOnThePrimaryMonitor) {
    SKIP_UNDER_A_WINDOW_MANAGER();
    struct Case {
        const char* what;
        SDL_Rect primary;
    };
    static const Case cases[] = {
        {"the primary monitor alone", {0, 0, 1024, 768}},
        {"the primary monitor right of another", {300, 0, 700, 500}},
        {"the primary monitor below another, and left of it", {-200, 150, 640, 480}},
    };
    static const Case* current;
    for (const Case& c : cases) {
        current = &c;
        SdlMainThread().displayBounds = [](int display, SDL_Rect* bounds) {
            if (display != 0) return -1;
            *bounds = current->primary;
            return 0;
        };
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), c.primary.w) << c.what;
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), c.primary.h) << c.what;
        ASSERT_NE(OpenWindow(37, -1000), nullptr) << c.what;
        const Window x = XWindow();
        ASSERT_NE(x, None);
        WindowPlace place{};
        EXPECT_TRUE(PumpUntil([&] { return PlaceOf(x, &place) && place.x == 37 + c.primary.x; }))
            << c.what << ": created at " << place.x << "," << place.y;
        EXPECT_EQ(place.y, -1000 + c.primary.y) << c.what;
        // A move, one more of a row, one to where X had the window (in the program's terms a
        // different place, unless the origin is (0, 0)), and one below the screen.
        const SDL_Point moves[] = {{192, 120}, {192, 121}, {192 + c.primary.x, 121 + c.primary.y}, {192, 900}};
        for (const SDL_Point& to : moves) {
            MoveWindow(window_, to.x, to.y, kTestWindowWidth, kTestWindowHeight, TRUE);
            EXPECT_TRUE(PumpUntil([&] {
                return PlaceOf(x, &place) && place.x == to.x + c.primary.x && place.y == to.y + c.primary.y;
            })) << c.what << ": X has it at " << place.x << "," << place.y << " for " << to.x << "," << to.y;
        }
        DestroyWindow(window_);
        window_ = nullptr;
    }
    SdlMainThread().displayBounds = SDL_GetDisplayBounds;
}

// On a scaled desktop the program sees a screen as many times smaller, and the window is as many
// times larger and farther on X, the primary monitor's corner added as it is.
TEST_F(WindowTest, OnAScaledDesktopTheProgramsPixelsAreSquaresOfTheScreens) {
    SKIP_UNDER_A_WINDOW_MANAGER();
    struct Case {
        int scale;
        SDL_Rect primary;
    };
    static const Case cases[] = {
        {2, {0, 0, 2560, 1600}},
        {2, {0, 0, 1025, 769}},  // an odd size: the program's screen rounded down
        {3, {0, 0, 1920, 1080}},
        {2, {300, 40, 2048, 1536}},
    };
    static const Case* current;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", primary " << c.primary.w << "x" << c.primary.h
                                        << " at " << c.primary.x << "," << c.primary.y);
        current = &c;
        SdlMainThread().displayBounds = [](int display, SDL_Rect* bounds) {
            if (display != 0) return -1;
            *bounds = current->primary;
            return 0;
        };
        const ScaledDesktop scaled(c.scale);
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), c.primary.w / c.scale);
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), c.primary.h / c.scale);
        ASSERT_NE(OpenWindow(37, -1000), nullptr);
        const Window x = XWindow();
        ASSERT_NE(x, None);
        WindowPlace place{};
        EXPECT_TRUE(PumpUntil([&] { return PlaceOf(x, &place) && place.x == 37 * c.scale + c.primary.x; }))
            << "created at " << place.x << "," << place.y;
        EXPECT_EQ(place.y, -1000 * c.scale + c.primary.y);
        EXPECT_EQ(place.width, kTestWindowWidth * c.scale);
        EXPECT_EQ(place.height, kTestWindowHeight * c.scale);
        const SDL_Point moves[] = {{192, 120}, {192, 121}, {-5, 3}, {192, 900}};
        for (const SDL_Point& to : moves) {
            MoveWindow(window_, to.x, to.y, kTestWindowWidth, kTestWindowHeight, TRUE);
            EXPECT_TRUE(PumpUntil([&] {
                return PlaceOf(x, &place) && place.x == to.x * c.scale + c.primary.x &&
                       place.y == to.y * c.scale + c.primary.y;
            })) << "X has it at " << place.x << "," << place.y << " for " << to.x << "," << to.y;
        }
        DestroyWindow(window_);
        window_ = nullptr;
    }
    SdlMainThread().displayBounds = SDL_GetDisplayBounds;
}

TEST_F(WindowTest, IsBorderlessAndAlwaysOnTop) {
    // SDL states "no decorations" only through an atom that a window manager has made; be one.
    XInternAtom(TestDisplay(), "_MOTIF_WM_HINTS", False);
    XSync(TestDisplay(), False);
    ASSERT_NE(OpenWindow(10, 10), nullptr);
    const Window x = XWindow();
    ASSERT_NE(x, None);
    EXPECT_EQ(MotifDecorations(x), 0) << "no frame, no title bar";
    EXPECT_TRUE(HasAtomInProperty(x, "_NET_WM_STATE", "_NET_WM_STATE_ABOVE"));
}

TEST_F(WindowTest, ShowingAndUncoveringAskForPaint) {
    SKIP_UNDER_A_WINDOW_MANAGER();
    ASSERT_NE(OpenWindow(20, 20, true, false), nullptr);
    Settle(100);
    EXPECT_EQ(CountLogged(WM_PAINT), 0) << "nothing to paint while hidden";

    ShowWindow(window_, SW_SHOWNORMAL);
    ASSERT_TRUE(PumpUntil([] { return CountLogged(WM_PAINT) > 0; })) << "no WM_PAINT after showing";
    Settle(100);  // the show's own exposes, validated as they come

    ClearLog();
    MoveWindow(window_, 20, -1000, kTestWindowWidth, kTestWindowHeight, TRUE);
    Settle(100);
    ClearLog();
    MoveWindow(window_, 20, 20, kTestWindowWidth, kTestWindowHeight, TRUE);
    EXPECT_TRUE(PumpUntil([] { return CountLogged(WM_PAINT) > 0; })) << "no WM_PAINT when uncovered";
}

// Covered again a while after the last raise, the window raises itself again. The raises are
// spaced (two topmost windows must not trade places without end), never so far apart that a
// later cover is left standing.
TEST_F(WindowTest, ComesBackOnTopWhenCoveredAgainLater) {
    SKIP_UNDER_A_WINDOW_MANAGER();
    ASSERT_NE(OpenWindow(100, 100), nullptr);
    const Window ours = XWindow();
    ASSERT_NE(ours, None);
    Settle(50);
    Display* display = TestDisplay();
    const Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 150, 150, 200, 100, 0, 0, 0);
    XMapRaised(display, other);
    XSync(display, False);
    EXPECT_TRUE(PumpUntil([&] { return StackedAbove(ours, other); })) << "the first cover stays over the window";
    // 30 ms: within the raises' spacing, so the raise is owed and made once the spacing allows.
    for (const int laterMs : {30, 150, 400, 1000}) {
        Settle(laterMs);
        XRaiseWindow(display, other);
        XSync(display, False);
        EXPECT_TRUE(PumpUntil([&] { return StackedAbove(ours, other); }))
            << "a cover " << laterMs << " ms after the last stays over the window";
    }
    XDestroyWindow(display, other);
    XSync(display, False);
}

TEST_F(WindowTest, DestroyLeavesXAndIsDoneOnce) {
    ASSERT_NE(OpenWindow(10, 10), nullptr);
    ASSERT_NE(XWindow(), None);
    EXPECT_TRUE(DestroyWindow(window_));
    EXPECT_EQ(CountLogged(WM_DESTROY), 1);
    EXPECT_TRUE(PumpUntil([&] { return XWindow() == None; })) << "X still has the window";
    EXPECT_FALSE(DestroyWindow(window_));
    EXPECT_EQ(CountLogged(WM_DESTROY), 1);
}

}  // namespace
