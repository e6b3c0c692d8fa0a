// Pointer and keyboard input from X (xdotool) arriving as the window's messages.
#include <cstdio>
#include <ostream>

#include "platform/sdl/sdl_backend.h"
#include "tests/sdl/window_fixture.h"

namespace {

constexpr int kWindowX = 100;
constexpr int kWindowY = 80;
constexpr LPARAM kPreviousStateDown = LPARAM{1} << 30;

class InputTest : public WindowTest {
protected:
    // Opens the window and lets its first paints and pointer crossings pass.
    void Open(bool doubleClicks = true) {
        ASSERT_NE(OpenWindow(kWindowX, kWindowY, doubleClicks), nullptr);
        Settle(100);
        ClearLog();
    }
    // The first logged message among the pointer's buttons, from `from` on.
    static int NextButton(int from) {
        for (int i = from; i < LogCount(); ++i) {
            const UINT m = Logged(i).message;
            if (m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_LBUTTONDBLCLK) return i;
        }
        return -1;
    }
};

TEST_F(InputTest, PointerMoveAndClick) {
    Open();
    WarpPointer(kWindowX + 320, kWindowY + 201);
    ASSERT_TRUE(PumpUntil([] { return FindLogged(WM_MOUSEMOVE) >= 0; })) << "no WM_MOUSEMOVE";
    const LoggedMessage& move = Logged(FindLogged(WM_MOUSEMOVE));
    EXPECT_EQ(move.lParam, MAKELPARAM(320, 201));
    EXPECT_EQ(move.wParam, 0u);

    ASSERT_EQ(Xdotool({"click", "1"}), 0) << "xdotool failed (is it installed?)";
    ASSERT_TRUE(PumpUntil([] { return FindLogged(WM_LBUTTONUP) >= 0; })) << "no click arrived";
    const int down = NextButton(0);
    ASSERT_GE(down, 0);
    EXPECT_EQ(Logged(down).message, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(Logged(down).wParam, static_cast<WPARAM>(MK_LBUTTON));
    EXPECT_EQ(Logged(down).lParam, MAKELPARAM(320, 201));
    const int up = NextButton(down + 1);
    ASSERT_GE(up, 0);
    EXPECT_EQ(Logged(up).message, static_cast<UINT>(WM_LBUTTONUP));
    EXPECT_EQ(Logged(up).lParam, MAKELPARAM(320, 201));
    EXPECT_EQ(CountLogged(WM_LBUTTONDBLCLK), 0);
}

// On a desktop scaled twice the pointer's place is the program's: half the screen's.
TEST_F(InputTest, OnAScaledDesktopThePointerIsInTheProgramsPixels) {
    const ScaledDesktop scaled(2);
    Open();
    WarpPointer(2 * kWindowX + 641, 2 * kWindowY + 403);
    ASSERT_TRUE(PumpUntil([] { return FindLogged(WM_MOUSEMOVE) >= 0; })) << "no WM_MOUSEMOVE";
    EXPECT_EQ(Logged(FindLogged(WM_MOUSEMOVE)).lParam, MAKELPARAM(320, 201));
    ASSERT_EQ(Xdotool({"click", "1"}), 0) << "xdotool failed (is it installed?)";
    ASSERT_TRUE(PumpUntil([] { return FindLogged(WM_LBUTTONUP) >= 0; })) << "no click arrived";
    const int down = NextButton(0);
    ASSERT_GE(down, 0);
    EXPECT_EQ(Logged(down).lParam, MAKELPARAM(320, 201));
}

struct DoubleClickCase {
    bool classHasDoubleClicks;
    UINT secondPress;
    int x, y;  // client coordinates; each case its own, so that no case continues another's clicks
};

void PrintTo(const DoubleClickCase& c, std::ostream* out) {
    *out << (c.classHasDoubleClicks ? "CS_DBLCLKS" : "no CS_DBLCLKS") << " at " << c.x << "," << c.y;
}

class DoubleClickTest : public InputTest, public testing::WithParamInterface<DoubleClickCase> {};

TEST_P(DoubleClickTest, SecondPressFollowsTheClassStyle) {
    const DoubleClickCase& c = GetParam();
    Open(c.classHasDoubleClicks);
    WarpPointer(kWindowX + c.x, kWindowY + c.y);
    ASSERT_EQ(Xdotool({"click", "--repeat", "2", "--delay", "80", "1"}), 0) << "xdotool failed";
    ASSERT_TRUE(PumpUntil([] { return CountLogged(WM_LBUTTONUP) == 2; })) << "two clicks did not arrive";
    const UINT expected[] = {WM_LBUTTONDOWN, WM_LBUTTONUP, c.secondPress, WM_LBUTTONUP};
    int at = -1;
    for (const UINT message : expected) {
        at = NextButton(at + 1);
        ASSERT_GE(at, 0);
        EXPECT_EQ(Logged(at).message, message) << "button message " << at;
        EXPECT_EQ(Logged(at).lParam, MAKELPARAM(c.x, c.y));
    }
}

INSTANTIATE_TEST_SUITE_P(Classes, DoubleClickTest,
                         testing::Values(DoubleClickCase{true, WM_LBUTTONDBLCLK, 50, 60},
                                         DoubleClickCase{false, WM_LBUTTONDOWN, 500, 300}),
                         [](const testing::TestParamInfo<DoubleClickCase>& test) {
                             return test.param.classHasDoubleClicks ? "WithDoubleClicks" : "WithoutDoubleClicks";
                         });

TEST_F(InputTest, KeysArriveAsVirtualKeys) {
    Open();
    // The pointer stays outside: showing the window gave it the keyboard.
    struct Key {
        const char* name;
        WPARAM virtualKey;
    };
    const Key keys[] = {{"space", VK_SPACE}, {"Escape", VK_ESCAPE}, {"a", 'A'},       {"7", '7'},
                        {"Left", VK_LEFT},   {"F5", 0x74},          {"Return", VK_RETURN}};
    for (const Key& key : keys) {
        ClearLog();
        ASSERT_EQ(Xdotool({"key", key.name}), 0) << "xdotool failed";
        ASSERT_TRUE(PumpUntil([] { return FindLogged(WM_KEYDOWN) >= 0; })) << "no WM_KEYDOWN for " << key.name;
        const LoggedMessage& down = Logged(FindLogged(WM_KEYDOWN));
        EXPECT_EQ(down.wParam, key.virtualKey) << key.name;
        EXPECT_EQ(down.lParam, 1) << key.name << ": repeat count 1, first press";
        EXPECT_EQ(CountLogged(WM_KEYDOWN), 1) << key.name;
        ASSERT_TRUE(PumpUntil([] { return FindLogged(WM_KEYUP) >= 0; })) << "no WM_KEYUP for " << key.name;
        const LoggedMessage& up = Logged(FindLogged(WM_KEYUP));
        EXPECT_EQ(up.wParam, key.virtualKey) << key.name;
        EXPECT_EQ(up.lParam, 1 | kPreviousStateDown | LPARAM{1} << 31) << key.name << ": released";
        EXPECT_GT(FindLogged(WM_KEYUP), FindLogged(WM_KEYDOWN)) << key.name;
    }
}

TEST_F(InputTest, TheOtherButtonsPressAndRelease) {
    Open();
    WarpPointer(kWindowX + 40, kWindowY + 30);
    ASSERT_EQ(Xdotool({"click", "3", "click", "2"}), 0) << "xdotool failed";
    ASSERT_TRUE(PumpUntil([] { return FindLogged(WM_MBUTTONUP) >= 0; })) << "the clicks did not arrive";
    const UINT expected[] = {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_MBUTTONDOWN, WM_MBUTTONUP};
    int at = -1;
    for (const UINT message : expected) {
        at = FindLogged(message, at + 1);
        ASSERT_GE(at, 0) << "message " << message << " in order";
        EXPECT_EQ(Logged(at).lParam, MAKELPARAM(40, 30));
    }
    EXPECT_EQ(Logged(FindLogged(WM_RBUTTONDOWN)).wParam, static_cast<WPARAM>(MK_RBUTTON));
    EXPECT_EQ(Logged(FindLogged(WM_MBUTTONDOWN)).wParam, static_cast<WPARAM>(MK_MBUTTON));
    EXPECT_EQ(CountLogged(WM_LBUTTONDOWN), 0);
}

TEST_F(InputTest, AHeldKeyRepeats) {
    Open();
    ASSERT_EQ(Xdotool({"keydown", "space", "sleep", "1.2", "keyup", "space"}), 0) << "xdotool failed";
    ASSERT_TRUE(PumpUntil([] { return CountLogged(WM_KEYDOWN) >= 3; })) << "the server did not repeat the key";
    const int first = FindLogged(WM_KEYDOWN);
    EXPECT_EQ(Logged(first).wParam, static_cast<WPARAM>(VK_SPACE));
    EXPECT_EQ(Logged(first).lParam, 1);
    const int second = FindLogged(WM_KEYDOWN, first + 1);
    EXPECT_EQ(Logged(second).wParam, static_cast<WPARAM>(VK_SPACE));
    EXPECT_EQ(Logged(second).lParam, 1 | kPreviousStateDown);
}

TEST_F(InputTest, ABacklogOfMovesShrinksToTheLast) {
    Open();
    const Uint32 id = SDL_GetWindowID(SdlMainThread().window);
    SDL_Event event{};
    for (int i = 1; i <= 5; ++i) {
        event = SDL_Event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = id;
        event.motion.x = 10 * i;
        event.motion.y = 7 * i;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    event = SDL_Event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.windowID = id;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = SDL_PRESSED;
    event.button.clicks = 1;
    event.button.x = 50;
    event.button.y = 35;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();

    ASSERT_TRUE(PumpUntil([] { return FindLogged(WM_LBUTTONDOWN) >= 0; }));
    EXPECT_EQ(CountLogged(WM_MOUSEMOVE), 1);
    const int move = FindLogged(WM_MOUSEMOVE);
    ASSERT_GE(move, 0);
    EXPECT_EQ(Logged(move).lParam, MAKELPARAM(50, 35));
    EXPECT_LT(move, FindLogged(WM_LBUTTONDOWN)) << "the move still comes before the press";
}

}  // namespace
