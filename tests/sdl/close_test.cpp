// The window manager's close request and Alt+F4: the system close, which destroys at once.
#include "tests/sdl/window_fixture.h"

namespace {

constexpr LPARAM kAltDownBit = LPARAM{1} << 29;

class CloseTest : public WindowTest {
protected:
    // The system close, then WM_CLOSE, then WM_DESTROY, in that order; and X has no window left.
    void ExpectClosedBySystem() {
        const int command = FindLogged(WM_SYSCOMMAND);
        ASSERT_GE(command, 0) << "no WM_SYSCOMMAND";
        EXPECT_EQ(Logged(command).wParam & 0xFFF0, static_cast<WPARAM>(SC_CLOSE));
        const int close = FindLogged(WM_CLOSE, command + 1);
        ASSERT_GE(close, 0) << "no WM_CLOSE after the close command";
        EXPECT_GE(FindLogged(WM_DESTROY, close + 1), 0) << "no WM_DESTROY after WM_CLOSE";
        EXPECT_TRUE(PumpUntil([&] { return XWindow() == None; })) << "X still has the window";
        EXPECT_FALSE(DestroyWindow(window_)) << "the window should be gone already";
    }
};

TEST_F(CloseTest, WindowManagerRequestDestroysTheWindow) {
    ASSERT_NE(OpenWindow(40, 40), nullptr);
    Settle(50);
    const Window x = XWindow();
    ASSERT_NE(x, None);
    RequestClose(x);
    ASSERT_TRUE(PumpUntil([] { return FindLogged(WM_DESTROY) >= 0; })) << "the close request did nothing";
    ExpectClosedBySystem();
}

TEST_F(CloseTest, AltF4DestroysTheWindow) {
    ASSERT_NE(OpenWindow(40, 40), nullptr);
    Settle(50);
    ASSERT_EQ(Xdotool({"key", "alt+F4"}), 0) << "xdotool failed";
    ASSERT_TRUE(PumpUntil([] { return FindLogged(WM_DESTROY) >= 0; })) << "Alt+F4 did nothing";
    int f4 = -1;
    for (int i = FindLogged(WM_SYSKEYDOWN); i >= 0 && f4 < 0; i = FindLogged(WM_SYSKEYDOWN, i + 1))
        if (Logged(i).wParam == VK_F4) f4 = i;
    ASSERT_GE(f4, 0) << "no WM_SYSKEYDOWN for F4";
    EXPECT_NE(Logged(f4).lParam & kAltDownBit, 0);
    EXPECT_EQ(CountLogged(WM_KEYDOWN), 0) << "with Alt held, keys are system keys";
    ExpectClosedBySystem();
}

}  // namespace
