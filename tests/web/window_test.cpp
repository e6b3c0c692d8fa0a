// Our own layer's window on the browser backend, with a test thread playing the page: where the
// window is and whether it shows, the frames it presents, the screen, and the input passed on.
#include <gtest/gtest.h>

#include <vector>

#include "tests/web/page_stand_in.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 400;

BITMAPINFO Bitmap(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

uint32_t Pattern(int x, int y) { return static_cast<uint32_t>(x * 0x010203 + y * 0x030201) & 0x00FFFFFFu; }

TEST(WebWindow, IsPlacedShownMovedAndTakenAwayOnThePage) {
    PageStandIn page;
    const int serialBefore = gWebBridge.window.serial.load();
    const HWND window = OpenTestWindow(192, -1000);
    ASSERT_NE(window, nullptr);
    const WebWindow& w = gWebBridge.window;
    EXPECT_EQ(w.state.load(), kWebWindowHidden) << "created hidden, as WS_POPUP without WS_VISIBLE is";
    EXPECT_EQ(w.serial.load(), serialBefore + 1);
    EXPECT_EQ(w.x.load(), 192);
    EXPECT_EQ(w.y.load(), -1000);
    EXPECT_EQ(w.width.load(), kWidth);
    EXPECT_EQ(w.height.load(), kHeight);
    EXPECT_STREQ(w.title, "Quorvanelt Zedeve1");

    ShowWindow(window, SW_SHOWNORMAL);
    EXPECT_EQ(w.state.load(), kWebWindowShown);
    MoveWindow(window, 192, 184, kWidth, kHeight, TRUE);
    EXPECT_EQ(w.x.load(), 192);
    EXPECT_EQ(w.y.load(), 184);
    MoveWindow(window, 192, 900, kWidth, kHeight, TRUE);  // below the screen, as the fall leaves it
    EXPECT_EQ(w.y.load(), 900);

    ASSERT_TRUE(DestroyWindow(window));
    EXPECT_EQ(w.state.load(), kWebWindowDestroyed);
    ASSERT_FALSE(MessageLog().empty());
    EXPECT_EQ(MessageLog().back().message, static_cast<UINT>(WM_DESTROY));

    const HWND again = OpenTestWindow(0, 0);
    ASSERT_NE(again, nullptr) << "a window after the first is gone";
    EXPECT_EQ(w.serial.load(), serialBefore + 2) << "the page tells it from the old one";
    DestroyWindow(again);
}

TEST(WebWindow, LargerThanThePageHoldsIsRefused) {
    const int32_t stateBefore = gWebBridge.window.state.load();
    EXPECT_EQ(OpenTestWindow(0, 0, kWebMaxWindowWidth + 1, 400), nullptr);
    EXPECT_EQ(OpenTestWindow(0, 0, 640, kWebMaxWindowHeight + 1), nullptr);
    EXPECT_EQ(gWebBridge.window.state.load(), stateBefore);
}

TEST(WebWindow, TheScreenIsThePagesViewport) {
    qz_web_set_screen(1280, 720);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 720);
    EXPECT_EQ(GetSystemMetrics(2), 0);
}

class WebPresent : public testing::Test {
protected:
    void SetUp() override {
        window_ = OpenTestWindow(0, 0);
        ASSERT_NE(window_, nullptr);
        ShowWindow(window_, SW_SHOWNORMAL);
        dc_ = GetDC(window_);
    }
    void TearDown() override { DestroyWindow(window_); }

    // A block of the pattern, rows in the order the bitmap's height says.
    int Present(int x, int y, int width, int height, bool topDown) {
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                pixels[static_cast<size_t>(topDown ? row : height - 1 - row) * width + column] = Pattern(column, row);
        const BITMAPINFO info = Bitmap(width, topDown ? -height : height);
        return SetDIBitsToDevice(dc_, x, y, width, height, 0, 0, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
    }

    static uint32_t Shown(int x, int y) { return gWebBridge.frame.rgba[y * kWidth + x]; }

    HWND window_ = nullptr;
    HDC dc_ = nullptr;
    PageStandIn page_;
};

TEST_F(WebPresent, AWholeFrameReachesTheCanvasAsItsPixels) {
    for (bool topDown : {true, false}) {
        ASSERT_EQ(Present(0, 0, kWidth, kHeight, topDown), kHeight);
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) wrong += Shown(x, y) != WebCanvasPixel(Pattern(x, y));
        EXPECT_EQ(wrong, 0) << (topDown ? "top-down" : "bottom-up") << " bitmap: row 0 shows at the top";
    }
}

TEST_F(WebPresent, ABlockLandsWhereItIsPutAndClipsAtTheEdges) {
    ASSERT_EQ(Present(0, 0, kWidth, kHeight, true), kHeight);
    const uint32_t before = Shown(0, 0);
    Present(630, 395, 20, 20, true);  // runs off the right and bottom edges
    EXPECT_EQ(Shown(0, 0), before) << "outside the block nothing changes";
    EXPECT_EQ(Shown(630, 395), WebCanvasPixel(Pattern(0, 0)));
    EXPECT_EQ(Shown(639, 399), WebCanvasPixel(Pattern(9, 4)));
    Present(-5, -5, 10, 10, true);  // off the top-left corner
    EXPECT_EQ(Shown(0, 0), WebCanvasPixel(Pattern(5, 5)));
    EXPECT_EQ(Shown(4, 4), WebCanvasPixel(Pattern(9, 9)));
}

TEST_F(WebPresent, ThePageSeesEveryFramePresentedInTurn) {
    constexpr int kFrames = 30;
    std::vector<uint32_t> pixels(kWidth * kHeight);
    const BITMAPINFO info = Bitmap(kWidth, -kHeight);
    const int32_t first = gWebBridge.frame.presented.load() + 1;
    for (int frame = 0; frame < kFrames; ++frame) {
        pixels[0] = static_cast<uint32_t>(frame);
        SetDIBitsToDevice(dc_, 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, pixels.data(), &info, DIB_RGB_COLORS);
    }
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the frame loop's turn: the last one is displayed
    EXPECT_EQ(gWebBridge.frame.displayed.load(), gWebBridge.frame.presented.load());

    std::vector<SeenFrame> seen;
    for (const SeenFrame& f : page_.Frames())
        if (f.presented >= first) seen.push_back(f);
    ASSERT_EQ(seen.size(), static_cast<size_t>(kFrames)) << "no frame overwritten before the page displayed it";
    for (int frame = 0; frame < kFrames; ++frame) {
        EXPECT_EQ(seen[frame].presented, first + frame);
        EXPECT_EQ(seen[frame].firstPixel, WebCanvasPixel(static_cast<uint32_t>(frame)));
    }
}

TEST(WebPresentUnseen, APageThatDrawsNothingDoesNotStopTheShow) {
    const HWND window = OpenTestWindow(0, 0);  // and no page to display what it presents
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    std::vector<uint32_t> pixels(kWidth * kHeight);
    const BITMAPINFO info = Bitmap(kWidth, -kHeight);
    const int32_t before = gWebBridge.frame.presented.load();
    for (int frame = 0; frame < 3; ++frame)
        SetDIBitsToDevice(GetDC(window), 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, pixels.data(), &info, DIB_RGB_COLORS);
    EXPECT_EQ(gWebBridge.frame.presented.load(), before + 3);
    DestroyWindow(window);
}

TEST(WebInput, ClicksAndKeysReachTheWindowProcedureMovesMerged) {
    PageStandIn page;
    const HWND window = OpenTestWindow(100, 100);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    DispatchWaiting();
    MessageLog().clear();

    qz_web_mouse(kWebMouseMove, 0, 1, 1, 0, 0);
    qz_web_mouse(kWebMouseMove, 0, 2, 2, 0, 0);
    qz_web_mouse(kWebMouseMove, 0, 3, 4, 0, 0);
    qz_web_mouse(kWebMouseDown, 0, 3, 4, 1, kWebLeftHeld);
    qz_web_mouse(kWebMouseUp, 0, 3, 4, 1, 0);
    qz_web_key_down(" ", "Space", 0);
    DispatchWaiting();

    const std::vector<LoggedMessage> expected = {
        {WM_MOUSEMOVE, 0, MAKELPARAM(3, 4)},
        {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4)},
        {WM_LBUTTONUP, 0, MAKELPARAM(3, 4)},
        {WM_KEYDOWN, VK_SPACE, 1},
        {WM_CHAR, ' ', 1},
    };
    const std::vector<LoggedMessage>& log = MessageLog();
    ASSERT_EQ(log.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(log[i].message, expected[i].message) << "message " << i;
        EXPECT_EQ(log[i].wParam, expected[i].wParam) << "message " << i;
        EXPECT_EQ(log[i].lParam, expected[i].lParam) << "message " << i;
    }
    DestroyWindow(window);
}

TEST(WebInput, WhatArrivesWithNoWindowGoesNowhere) {
    qz_web_key_down("Escape", "Escape", 0);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    const HWND window = OpenTestWindow(0, 0);
    ASSERT_NE(window, nullptr);
    DispatchWaiting();
    for (const LoggedMessage& m : MessageLog()) EXPECT_NE(m.message, static_cast<UINT>(WM_KEYDOWN));
    DestroyWindow(window);
}

}  // namespace
