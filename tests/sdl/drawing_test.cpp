// SetDIBitsToDevice on the window, read back from a screenshot of the screen: colours exact; and
// the class brush's erase after a move, which covers what the move uncovered and nothing more.
#include <algorithm>
#include <vector>

#include "tests/sdl/window_fixture.h"

namespace {

constexpr int kWindowX = 30;
constexpr int kWindowY = 20;
constexpr int kTrueColourDepth = 24;  // bits

// Every channel runs through all its values, in different directions; the corners are marked.
uint32_t Pattern(int x, int y) {
    if (x == 0 && y == 0) return 0x00FF0000;
    if (x == kTestWindowWidth - 1 && y == 0) return 0x0000FF00;
    if (x == 0 && y == kTestWindowHeight - 1) return 0x000000FF;
    if (x == kTestWindowWidth - 1 && y == kTestWindowHeight - 1) return 0x00FFFFFF;
    const uint32_t red = static_cast<uint32_t>(x) & 0xFF;
    const uint32_t green = static_cast<uint32_t>(y * 3 + x / 256) & 0xFF;
    const uint32_t blue = static_cast<uint32_t>(255 - ((x + y) & 0xFF));
    return (red << 16) | (green << 8) | blue;
}

uint32_t gBits[kTestWindowHeight][kTestWindowWidth];
uint32_t gScreen[kTestWindowHeight][kTestWindowWidth];

// A screenshot of the window's place that shows the pattern; false if it never did.
bool ScreenShowsPattern(int* mismatches, int* firstX, int* firstY) {
    if (!ReadScreen(kWindowX, kWindowY, kTestWindowWidth, kTestWindowHeight, &gScreen[0][0])) return false;
    *mismatches = 0;
    for (int y = 0; y < kTestWindowHeight; ++y)
        for (int x = 0; x < kTestWindowWidth; ++x)
            if (gScreen[y][x] != Pattern(x, y) && (*mismatches)++ == 0) {
                *firstX = x;
                *firstY = y;
            }
    return *mismatches == 0;
}

class DrawingTest : public WindowTest, public testing::WithParamInterface<bool> {};

TEST_P(DrawingTest, ShowsTheBitsExactly) {
    SKIP_UNDER_A_WINDOW_MANAGER();
    if (DefaultDepth(TestDisplay(), DefaultScreen(TestDisplay())) < kTrueColourDepth)
        GTEST_SKIP() << "colours can be exact only on a screen of 24 bits or more";
    const bool topDown = GetParam();
    ASSERT_NE(OpenWindow(kWindowX, kWindowY), nullptr);
    // As the show stores them: row 0 at the top. Bottom-up bitmaps store the bottom row first.
    for (int y = 0; y < kTestWindowHeight; ++y)
        for (int x = 0; x < kTestWindowWidth; ++x)
            gBits[topDown ? y : kTestWindowHeight - 1 - y][x] = Pattern(x, y);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kTestWindowWidth;
    info.bmiHeader.biHeight = topDown ? -kTestWindowHeight : kTestWindowHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const HDC dc = GetDC(window_);
    ASSERT_NE(dc, nullptr);
    Settle(50);  // the first paints, which might otherwise come after ours

    int mismatches = -1;
    int firstX = 0;
    int firstY = 0;
    const bool shown = PumpUntil([&] {
        SetDIBitsToDevice(dc, 0, 0, kTestWindowWidth, kTestWindowHeight, 0, 0, 0, kTestWindowHeight, gBits, &info,
                          DIB_RGB_COLORS);
        return ScreenShowsPattern(&mismatches, &firstX, &firstY);
    });
    ASSERT_TRUE(shown) << mismatches << " pixels differ; the first at " << firstX << "," << firstY << ": 0x"
                       << std::hex << gScreen[firstY][firstX] << " for 0x" << Pattern(firstX, firstY);
}

// A move brings rows onto the screen; X exposes them. Left as they are, they are erased and
// nothing else is; painted over by a frame right after the move (as the show's loop does),
// they are not erased at all. On a desktop scaled twice the same, in squares of 2 x 2.
TEST_F(WindowTest, AMoveOntoTheScreenErasesOnlyTheRowsItUncoveredAndNotYetPainted) {
    SKIP_UNDER_A_WINDOW_MANAGER();
    if (DefaultDepth(TestDisplay(), DefaultScreen(TestDisplay())) < kTrueColourDepth)
        GTEST_SKIP() << "colours can be exact only on a screen of 24 bits or more";
    constexpr int kFromY = -300;  // client rows 300..399 on the screen
    constexpr int kToY = -288;    // then 288..399: the move uncovers 12
    constexpr uint32_t kBrushGrey = 0x00C8C8C8;
    for (int y = 0; y < kTestWindowHeight; ++y)
        for (int x = 0; x < kTestWindowWidth; ++x) gBits[y][x] = Pattern(x, y);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, kTestWindowWidth, -kTestWindowHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<uint32_t> screen;
    // Whether the screen shows the window's client rows from firstClientRow on, with those
    // above greyRowsEnd in the brush's grey and the rest the frame, each client pixel a square
    // of `scale` screen pixels (as much of the window as the screen holds).
    const auto screenShows = [&](int scale, int firstClientRow, int greyRowsEnd, int* wrong) {
        const int columns = std::min(kTestWindowWidth * scale, screenWidth_ - kWindowX * scale);
        const int rows = (kTestWindowHeight - firstClientRow) * scale;
        screen.assign(static_cast<size_t>(columns) * rows, 0);
        if (!ReadScreen(kWindowX * scale, 0, columns, rows, screen.data())) return false;
        *wrong = 0;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x) {
                const int clientRow = firstClientRow + y / scale;
                const uint32_t expected = clientRow < greyRowsEnd ? kBrushGrey : Pattern(x / scale, clientRow);
                if (screen[static_cast<size_t>(y) * columns + x] != expected) ++*wrong;
            }
        return *wrong == 0;
    };
    for (const int scale : {1, 2})
        for (const bool paintedAfterTheMove : {false, true}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << "; "
                                            << (paintedAfterTheMove ? "a frame presented right after the move"
                                                                    : "nothing presented after it"));
            const ScaledDesktop scaled(scale);
            ASSERT_NE(OpenWindowWithBrush(kWindowX, kFromY), nullptr);
            const HDC dc = GetDC(window_);
            const auto present = [&] {
                SetDIBitsToDevice(dc, 0, 0, kTestWindowWidth, kTestWindowHeight, 0, 0, 0, kTestWindowHeight, gBits,
                                  &info, DIB_RGB_COLORS);
            };
            Settle(50);
            int wrong = -1;
            ASSERT_TRUE(PumpUntil([&] {
                present();
                return screenShows(scale, -kFromY, 0, &wrong);
            })) << wrong << " pixels of the first frame are not on the screen";
            Settle(50);

            ClearLog();
            MoveWindow(window_, kWindowX, kToY, kTestWindowWidth, kTestWindowHeight, TRUE);
            if (paintedAfterTheMove) present();
            Settle(200);
            EXPECT_EQ(CountLogged(WM_ERASEBKGND), paintedAfterTheMove ? 0 : 1);
            EXPECT_TRUE(screenShows(scale, -kToY, paintedAfterTheMove ? 0 : -kFromY, &wrong))
                << wrong << " pixels differ from the frame with " << (paintedAfterTheMove ? 0 : kFromY - kToY)
                << " rows of grey above it";
            DestroyWindow(window_);
            window_ = nullptr;
            Settle(50);
        }
}

// Topmost as Windows keeps it: a window opened over the show later goes under it again, and
// what it covered shows the frame at once, not the class brush.
TEST_F(WindowTest, StaysAboveAWindowOpenedOverItShowingItsFrame) {
    SKIP_UNDER_A_WINDOW_MANAGER();
    if (DefaultDepth(TestDisplay(), DefaultScreen(TestDisplay())) < kTrueColourDepth)
        GTEST_SKIP() << "colours can be exact only on a screen of 24 bits or more";
    ASSERT_NE(OpenWindowWithBrush(kWindowX, kWindowY), nullptr);
    const Window ours = XWindow();
    ASSERT_NE(ours, None);
    for (int y = 0; y < kTestWindowHeight; ++y)
        for (int x = 0; x < kTestWindowWidth; ++x) gBits[y][x] = Pattern(x, y);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, kTestWindowWidth, -kTestWindowHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    const HDC dc = GetDC(window_);
    Settle(50);
    int mismatches = -1, firstX = 0, firstY = 0;
    ASSERT_TRUE(PumpUntil([&] {
        SetDIBitsToDevice(dc, 0, 0, kTestWindowWidth, kTestWindowHeight, 0, 0, 0, kTestWindowHeight, gBits, &info,
                          DIB_RGB_COLORS);
        return ScreenShowsPattern(&mismatches, &firstX, &firstY);
    }));

    Display* display = TestDisplay();
    const Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), kWindowX + 100, kWindowY + 100, 300,
                                             200, 0, 0, 0);
    XMapRaised(display, other);
    XSync(display, False);
    EXPECT_TRUE(PumpUntil([&] { return StackedAbove(ours, other); })) << "the window opened later stays over the show";
    Settle(100);  // no frame is presented meanwhile: what shows is what the raise put back
    EXPECT_TRUE(ScreenShowsPattern(&mismatches, &firstX, &firstY))
        << mismatches << " pixels differ from the frame; the first at " << firstX << "," << firstY << ": 0x" << std::hex
        << gScreen[firstY][firstX];
    XDestroyWindow(display, other);
    XSync(display, False);
}

// (X11 defines Bool, so testing::Bool is out of reach here.)
INSTANTIATE_TEST_SUITE_P(Bitmaps, DrawingTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& test) { return test.param ? "TopDown" : "BottomUp"; });

}  // namespace
