// SDL events as window messages, and SDL keys as virtual-key codes: no display needed.
#include <gtest/gtest.h>
// After GoogleTest: Xlib's macro None would break its headers.
#include <SDL_syswm.h>

#include "platform/sdl/sdl_backend.h"

namespace {

constexpr Uint32 kOurWindow = 7;
constexpr Uint32 kEarlierWindow = 3;
constexpr LPARAM kAltDownBit = LPARAM{1} << 29;
constexpr LPARAM kPreviousStateDown = LPARAM{1} << 30;
constexpr LPARAM kReleasing = LPARAM{1} << 31;

constexpr EventContext kWithDoubleClicks{kOurWindow, true, KMOD_NONE, false};
constexpr EventContext kWithoutDoubleClicks{kOurWindow, false, KMOD_NONE, false};
constexpr EventContext kWithXExposures{kOurWindow, true, KMOD_NONE, true};

SDL_Event KeyDown(SDL_Keycode key, SDL_Scancode scancode, Uint16 modifiers = KMOD_NONE, bool repeat = false,
                  Uint32 window = kOurWindow) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = window;
    event.key.state = SDL_PRESSED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = modifiers;
    return event;
}

SDL_Event Button(Uint32 type, Uint8 button, Uint8 clicks, int x, int y, Uint32 window = kOurWindow) {
    SDL_Event event{};
    event.type = type;
    event.button.windowID = window;
    event.button.button = button;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = clicks;
    event.button.x = x;
    event.button.y = y;
    return event;
}

SDL_Event WindowEvent(Uint8 what, Uint32 window = kOurWindow) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = window;
    event.window.event = what;
    return event;
}

struct Translated {
    EventEffect effect;
    WindowMessage message;
};

Translated Translate(const SDL_Event& event, const EventContext& context = kWithDoubleClicks) {
    Translated result{EventEffect::kNone, {0, 0, 0}};
    result.effect = TranslateEvent(event, context, &result.message);
    return result;
}

struct KeyCase {
    SDL_Keycode key;
    SDL_Scancode scancode;
    WPARAM virtualKey;
};

TEST(SdlKeys, BecomeWindowsVirtualKeys) {
    const KeyCase cases[] = {
        {SDLK_SPACE, SDL_SCANCODE_SPACE, 0x20},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0x1B},
        {SDLK_a, SDL_SCANCODE_A, 'A'},
        {SDLK_m, SDL_SCANCODE_M, 'M'},
        {SDLK_z, SDL_SCANCODE_Z, 'Z'},
        {SDLK_0, SDL_SCANCODE_0, '0'},
        {SDLK_9, SDL_SCANCODE_9, '9'},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, 0x25},
        {SDLK_UP, SDL_SCANCODE_UP, 0x26},
        {SDLK_RIGHT, SDL_SCANCODE_RIGHT, 0x27},
        {SDLK_DOWN, SDL_SCANCODE_DOWN, 0x28},
        {SDLK_F1, SDL_SCANCODE_F1, 0x70},
        {SDLK_F4, SDL_SCANCODE_F4, 0x73},
        {SDLK_F12, SDL_SCANCODE_F12, 0x7B},
        {SDLK_F13, SDL_SCANCODE_F13, 0x7C},
        {SDLK_F24, SDL_SCANCODE_F24, 0x87},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, 0x0D},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 0x0D},
        {SDLK_TAB, SDL_SCANCODE_TAB, 0x09},
        {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 0x08},
        {SDLK_DELETE, SDL_SCANCODE_DELETE, 0x2E},
        {SDLK_HOME, SDL_SCANCODE_HOME, 0x24},
        {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 0x22},
        {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 0x10},
        {SDLK_RCTRL, SDL_SCANCODE_RCTRL, 0x11},
        {SDLK_LALT, SDL_SCANCODE_LALT, 0x12},
        {SDLK_KP_0, SDL_SCANCODE_KP_0, 0x60},
        {SDLK_KP_1, SDL_SCANCODE_KP_1, 0x61},
        {SDLK_KP_9, SDL_SCANCODE_KP_9, 0x69},
        {SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, 0x6D},
        {SDLK_MINUS, SDL_SCANCODE_MINUS, 0xBD},
        {SDLK_SLASH, SDL_SCANCODE_SLASH, 0xBF},
        // A Cyrillic layout: the letter keys keep their Latin names, by place.
        {0x0444, SDL_SCANCODE_A, 'A'},
        {0x044F, SDL_SCANCODE_Z, 'Z'},
        // AZERTY's digit row gives punctuation unshifted; Windows still calls the keys digits.
        {SDLK_AMPERSAND, SDL_SCANCODE_1, '1'},
        {0x00E0, SDL_SCANCODE_0, '0'},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(VirtualKeyOf(c.key, c.scancode), c.virtualKey) << "SDL key " << SDL_GetKeyName(c.key);
        const Translated t = Translate(KeyDown(c.key, c.scancode));
        ASSERT_EQ(t.effect, EventEffect::kMessage) << SDL_GetKeyName(c.key);
        EXPECT_EQ(t.message.message, static_cast<UINT>(WM_KEYDOWN)) << SDL_GetKeyName(c.key);
        EXPECT_EQ(t.message.wParam, c.virtualKey) << SDL_GetKeyName(c.key);
        EXPECT_EQ(t.message.lParam, 1) << "repeat count 1, nothing else: " << SDL_GetKeyName(c.key);
    }
}

TEST(SdlKeys, WithoutAVirtualKeyPostNothing) {
    EXPECT_EQ(VirtualKeyOf(SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN), 0u);
    EXPECT_EQ(Translate(KeyDown(SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN)).effect, EventEffect::kNone);
    EXPECT_EQ(Translate(KeyDown(SDLK_MODE, SDL_SCANCODE_MODE)).effect, EventEffect::kNone);
}

TEST(SdlKeys, AutoRepeatSetsThePreviousStateBit) {
    const Translated first = Translate(KeyDown(SDLK_SPACE, SDL_SCANCODE_SPACE));
    const Translated repeated = Translate(KeyDown(SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_NONE, true));
    EXPECT_EQ(first.message.lParam, 1);
    ASSERT_EQ(repeated.effect, EventEffect::kMessage);
    EXPECT_EQ(repeated.message.message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(repeated.message.wParam, static_cast<WPARAM>(VK_SPACE));
    EXPECT_EQ(repeated.message.lParam, 1 | kPreviousStateDown);
}

TEST(SdlKeys, AltMakesSystemKeysSoThatAltF4Closes) {
    const Translated altF4 = Translate(KeyDown(SDLK_F4, SDL_SCANCODE_F4, KMOD_LALT));
    EXPECT_EQ(altF4.message.message, static_cast<UINT>(WM_SYSKEYDOWN));
    EXPECT_EQ(altF4.message.wParam, static_cast<WPARAM>(VK_F4));
    EXPECT_EQ(altF4.message.lParam, 1 | kAltDownBit);

    const Translated alt = Translate(KeyDown(SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT));
    EXPECT_EQ(alt.message.message, static_cast<UINT>(WM_SYSKEYDOWN));
    EXPECT_EQ(alt.message.wParam, static_cast<WPARAM>(VK_MENU));

    const Translated heldAltSpace = Translate(KeyDown(SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_RALT, true));
    EXPECT_EQ(heldAltSpace.message.message, static_cast<UINT>(WM_SYSKEYDOWN));
    EXPECT_EQ(heldAltSpace.message.lParam, 1 | kAltDownBit | kPreviousStateDown);

    // Ctrl+Alt (AltGr) types characters: ordinary key-downs, no system bit.
    const Translated altGr = Translate(KeyDown(SDLK_q, SDL_SCANCODE_Q, KMOD_RALT | KMOD_LCTRL));
    EXPECT_EQ(altGr.message.message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(altGr.message.lParam, 1);

    // F10 alone is a system key, but without the Alt bit.
    const Translated f10 = Translate(KeyDown(SDLK_F10, SDL_SCANCODE_F10));
    EXPECT_EQ(f10.message.message, static_cast<UINT>(WM_SYSKEYDOWN));
    EXPECT_EQ(f10.message.lParam, 1);
}

// F4 closes the window only as a system key with the Alt bit (DefWindowProcA's rule): so with
// Alt held and Ctrl not, and never alone.
TEST(SdlKeys, F4IsASystemKeyWithAltOnly) {
    struct Case {
        const char* what;
        Uint16 modifiers;
        UINT message;
        LPARAM lParam;
    };
    const Case cases[] = {
        {"F4 alone", KMOD_NONE, WM_KEYDOWN, 1},
        {"Alt+F4", KMOD_LALT, WM_SYSKEYDOWN, 1 | kAltDownBit},
        {"right Alt+F4", KMOD_RALT, WM_SYSKEYDOWN, 1 | kAltDownBit},
        {"Shift+Alt+F4", KMOD_LALT | KMOD_LSHIFT, WM_SYSKEYDOWN, 1 | kAltDownBit},
        {"Ctrl+Alt+F4", KMOD_LALT | KMOD_LCTRL, WM_KEYDOWN, 1},
        {"Ctrl+F4", KMOD_RCTRL, WM_KEYDOWN, 1},
        {"Shift+F4", KMOD_LSHIFT, WM_KEYDOWN, 1},
    };
    for (const Case& c : cases) {
        const Translated t = Translate(KeyDown(SDLK_F4, SDL_SCANCODE_F4, c.modifiers));
        ASSERT_EQ(t.effect, EventEffect::kMessage) << c.what;
        EXPECT_EQ(t.message.message, c.message) << c.what;
        EXPECT_EQ(t.message.wParam, static_cast<WPARAM>(VK_F4)) << c.what;
        EXPECT_EQ(t.message.lParam, c.lParam) << c.what;
    }
}

TEST(SdlKeys, ReleasesAreKeyUpsWithTheirStateBitsAndSystemKeysStaySystemKeys) {
    constexpr LPARAM kUp = 1 | kPreviousStateDown | kReleasing;
    struct Case {
        const char* what;
        SDL_Keycode key;
        SDL_Scancode scancode;
        Uint16 modifiers;
        UINT message;
        WPARAM virtualKey;
        LPARAM lParam;
    };
    const Case cases[] = {
        {"space", SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_NONE, WM_KEYUP, VK_SPACE, kUp},
        {"escape with shift", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_LSHIFT, WM_KEYUP, VK_ESCAPE, kUp},
        {"F4 with Alt held", SDLK_F4, SDL_SCANCODE_F4, KMOD_LALT, WM_SYSKEYUP, VK_F4, kUp | kAltDownBit},
        {"F10", SDLK_F10, SDL_SCANCODE_F10, KMOD_NONE, WM_SYSKEYUP, 0x79, kUp},
        // The Alt key's own release, whether or not SDL still counts it down.
        {"Alt", SDLK_LALT, SDL_SCANCODE_LALT, KMOD_NONE, WM_SYSKEYUP, VK_MENU, kUp},
        {"Alt, counted down", SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT, WM_SYSKEYUP, VK_MENU, kUp},
        {"right Alt with left Alt held", SDLK_RALT, SDL_SCANCODE_RALT, KMOD_LALT | KMOD_RALT, WM_SYSKEYUP, VK_MENU,
         kUp | kAltDownBit},
        {"AltGr's letter", SDLK_q, SDL_SCANCODE_Q, KMOD_RALT | KMOD_LCTRL, WM_KEYUP, 'Q', kUp},
    };
    for (const Case& c : cases) {
        SDL_Event up = KeyDown(c.key, c.scancode, c.modifiers);
        up.type = SDL_KEYUP;
        up.key.state = SDL_RELEASED;
        const Translated t = Translate(up);
        ASSERT_EQ(t.effect, EventEffect::kMessage) << c.what;
        EXPECT_EQ(t.message.message, c.message) << c.what;
        EXPECT_EQ(t.message.wParam, c.virtualKey) << c.what;
        EXPECT_EQ(t.message.lParam, c.lParam) << c.what;
    }
    SDL_Event unknown = KeyDown(SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN);
    unknown.type = SDL_KEYUP;
    EXPECT_EQ(Translate(unknown).effect, EventEffect::kNone);
}

TEST(SdlMouse, PressesBecomeClicksAndDoubleClicksAsTheClassAsks) {
    struct Case {
        Uint8 clicks;
        bool classHasDoubleClicks;
        UINT message;
    };
    const Case cases[] = {
        {1, true, WM_LBUTTONDOWN}, {2, true, WM_LBUTTONDBLCLK}, {3, true, WM_LBUTTONDOWN},
        {4, true, WM_LBUTTONDBLCLK}, {1, false, WM_LBUTTONDOWN}, {2, false, WM_LBUTTONDOWN},
    };
    for (const Case& c : cases) {
        const Translated t = Translate(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, c.clicks, 321, 199),
                                       c.classHasDoubleClicks ? kWithDoubleClicks : kWithoutDoubleClicks);
        ASSERT_EQ(t.effect, EventEffect::kMessage);
        EXPECT_EQ(t.message.message, c.message) << "clicks " << int{c.clicks} << ", double clicks "
                                                << c.classHasDoubleClicks;
        EXPECT_EQ(t.message.wParam, static_cast<WPARAM>(MK_LBUTTON));
        EXPECT_EQ(t.message.lParam, MAKELPARAM(321, 199));
    }
}

TEST(SdlMouse, ReleaseMoveAndModifiers) {
    const Translated up = Translate(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 5, 6));
    EXPECT_EQ(up.message.message, static_cast<UINT>(WM_LBUTTONUP));
    EXPECT_EQ(up.message.wParam, 0u);
    EXPECT_EQ(up.message.lParam, MAKELPARAM(5, 6));

    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = kOurWindow;
    motion.motion.x = 639;
    motion.motion.y = 0;
    motion.motion.state = SDL_BUTTON_LMASK;
    const Translated move = Translate(motion, {kOurWindow, true, KMOD_LSHIFT, false});
    EXPECT_EQ(move.message.message, static_cast<UINT>(WM_MOUSEMOVE));
    EXPECT_EQ(move.message.wParam, static_cast<WPARAM>(MK_LBUTTON | 0x0004));  // MK_SHIFT
    EXPECT_EQ(move.message.lParam, MAKELPARAM(639, 0));

    // Outside the client area while the button is held: Windows gives signed 16-bit halves.
    motion.motion.x = -3;
    motion.motion.y = -40;
    motion.motion.state = 0;
    const Translated outside = Translate(motion, {kOurWindow, true, KMOD_RCTRL, false});
    EXPECT_EQ(outside.message.wParam, 0x0008u);  // MK_CONTROL
    EXPECT_EQ(static_cast<int16_t>(LOWORD(outside.message.lParam)), -3);
    EXPECT_EQ(static_cast<int16_t>(HIWORD(outside.message.lParam)), -40);

}

// On a scaled desktop the pointer's place is the program's: the screen's divided by the scale,
// rounded toward minus infinity, so that a place left of or above the window stays so.
TEST(SdlMouse, OnAScaledDesktopThePlaceIsInTheProgramsPixels) {
    struct Case {
        int scale;
        int x, y;                  // on the screen, from the client area's corner
        int programX, programY;    // as the program must see it
    };
    const Case cases[] = {
        {1, 41, 21, 41, 21},   {2, 41, 21, 20, 10},  {2, 40, 20, 20, 10},   {2, 1279, 799, 639, 399},
        {3, 2, 5, 0, 1},       {2, -1, -3, -1, -2},  {3, -3, -4, -1, -2},   {2, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EventContext context = kWithDoubleClicks;
        context.scale = c.scale;
        for (const Uint32 type : {Uint32{SDL_MOUSEBUTTONDOWN}, Uint32{SDL_MOUSEBUTTONUP}}) {
            const Translated t = Translate(Button(type, SDL_BUTTON_LEFT, 1, c.x, c.y), context);
            EXPECT_EQ(static_cast<int16_t>(LOWORD(t.message.lParam)), c.programX) << c.scale << ": " << c.x;
            EXPECT_EQ(static_cast<int16_t>(HIWORD(t.message.lParam)), c.programY) << c.scale << ": " << c.y;
        }
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.windowID = kOurWindow;
        motion.motion.x = c.x;
        motion.motion.y = c.y;
        const Translated move = Translate(motion, context);
        EXPECT_EQ(static_cast<int16_t>(LOWORD(move.message.lParam)), c.programX) << c.scale << ": " << c.x;
        EXPECT_EQ(static_cast<int16_t>(HIWORD(move.message.lParam)), c.programY) << c.scale << ": " << c.y;
    }
}

TEST(SdlMouse, EveryButtonPressAndReleaseIsAMessage) {
    struct Case {
        Uint32 type;
        Uint8 button;
        Uint8 clicks;
        bool classHasDoubleClicks;
        UINT message;
        WPARAM wParam;
    };
    const Case cases[] = {
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, true, WM_RBUTTONDOWN, MK_RBUTTON},
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 2, true, WM_RBUTTONDBLCLK, MK_RBUTTON},
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 2, false, WM_RBUTTONDOWN, MK_RBUTTON},
        {SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 1, true, WM_RBUTTONUP, 0},
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 1, true, WM_MBUTTONDOWN, MK_MBUTTON},
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 2, true, WM_MBUTTONDBLCLK, MK_MBUTTON},
        {SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 2, true, WM_MBUTTONUP, 0},
        {SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 2, true, WM_LBUTTONUP, 0},
    };
    for (const Case& c : cases) {
        const Translated t = Translate(Button(c.type, c.button, c.clicks, 12, 34),
                                       c.classHasDoubleClicks ? kWithDoubleClicks : kWithoutDoubleClicks);
        ASSERT_EQ(t.effect, EventEffect::kMessage) << "button " << int{c.button};
        EXPECT_EQ(t.message.message, c.message) << "button " << int{c.button} << ", clicks " << int{c.clicks};
        EXPECT_EQ(t.message.wParam, c.wParam) << "button " << int{c.button};
        EXPECT_EQ(t.message.lParam, MAKELPARAM(12, 34));
    }
    // SDL's side buttons have no such messages here.
    EXPECT_EQ(Translate(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 1, 5, 6)).effect, EventEffect::kNone);
}

TEST(SdlWindowEvents, ExposeShowSizeAndTheCloseRequest) {
    EXPECT_EQ(Translate(WindowEvent(SDL_WINDOWEVENT_EXPOSED)).effect, EventEffect::kRepaint);
    EXPECT_EQ(Translate(WindowEvent(SDL_WINDOWEVENT_SHOWN)).effect, EventEffect::kRepaint);
    EXPECT_EQ(Translate(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED)).effect, EventEffect::kSurfaceLost);
    EXPECT_EQ(Translate(WindowEvent(SDL_WINDOWEVENT_MOVED)).effect, EventEffect::kNone);

    const Translated close = Translate(WindowEvent(SDL_WINDOWEVENT_CLOSE));
    ASSERT_EQ(close.effect, EventEffect::kMessage);
    EXPECT_EQ(close.message.message, static_cast<UINT>(WM_SYSCOMMAND));
    EXPECT_EQ(close.message.wParam, static_cast<WPARAM>(SC_CLOSE));

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_EQ(Translate(quit).effect, EventEffect::kNone);
}

// On X11 the server's Expose events name the part to repaint, and SDL's bare ones are dropped.
TEST(SdlWindowEvents, XExposuresNameTheRectangleToRepaint) {
    EXPECT_EQ(Translate(WindowEvent(SDL_WINDOWEVENT_EXPOSED), kWithXExposures).effect, EventEffect::kNone);
    EXPECT_EQ(Translate(WindowEvent(SDL_WINDOWEVENT_SHOWN), kWithXExposures).effect, EventEffect::kRepaint);

    constexpr unsigned long kOurXWindow = 0x2a00005;
    constexpr unsigned long kWholePresent = 500;  // the serial of the last present of the whole window
    struct Case {
        const char* what;
        int type;
        unsigned long window;
        unsigned long serial;
        bool named;
    };
    const Case cases[] = {
        {"an Expose of the window after the last whole present", Expose, kOurXWindow, kWholePresent, true},
        {"an Expose of the window painted over since", Expose, kOurXWindow, kWholePresent - 1, false},
        {"an Expose of another window", Expose, kOurXWindow + 1, kWholePresent + 9, false},
        {"another event of the window", ConfigureNotify, kOurXWindow, kWholePresent + 9, false},
    };
    for (const Case& c : cases) {
        SDL_SysWMmsg message{};
        message.subsystem = SDL_SYSWM_X11;
        message.msg.x11.event.type = c.type;
        if (c.type == Expose)
            message.msg.x11.event.xexpose = {Expose, c.serial, False, nullptr, c.window, 3, 290, 637, 12, 0};
        else
            message.msg.x11.event.xconfigure.window = c.window;
        SDL_Event event{};
        event.type = SDL_SYSWMEVENT;
        event.syswm.msg = &message;
        int left = -1, top = -1, right = -1, bottom = -1;
        EXPECT_EQ(SdlExposedRect(event, kOurXWindow, kWholePresent, &left, &top, &right, &bottom), c.named) << c.what;
        if (!c.named) continue;
        EXPECT_EQ(left, 3);
        EXPECT_EQ(top, 290);
        EXPECT_EQ(right, 640);
        EXPECT_EQ(bottom, 302);
    }
    // Before the X window is known nothing is taken for it.
    SDL_SysWMmsg message{};
    message.subsystem = SDL_SYSWM_X11;
    message.msg.x11.event.xexpose = {Expose, 0, False, nullptr, 0, 0, 0, 640, 400, 0};
    SDL_Event event{};
    event.type = SDL_SYSWMEVENT;
    event.syswm.msg = &message;
    int left, top, right, bottom;
    EXPECT_FALSE(SdlExposedRect(event, 0, 0, &left, &top, &right, &bottom));
}

TEST(SdlWindowEvents, BeingCoveredIsToldFromXsVisibilityEvents) {
    constexpr unsigned long kOurXWindow = 0x2a00005;
    struct Case {
        const char* what;
        unsigned long window;
        int state;
        bool covered;
    };
    const Case cases[] = {
        {"partly covered", kOurXWindow, VisibilityPartiallyObscured, true},
        {"wholly covered", kOurXWindow, VisibilityFullyObscured, true},
        {"uncovered", kOurXWindow, VisibilityUnobscured, false},
        {"another window covered", kOurXWindow + 1, VisibilityFullyObscured, false},
    };
    for (const Case& c : cases) {
        SDL_SysWMmsg message{};
        message.subsystem = SDL_SYSWM_X11;
        message.msg.x11.event.xvisibility = {VisibilityNotify, 1, False, nullptr, c.window, c.state};
        SDL_Event event{};
        event.type = SDL_SYSWMEVENT;
        event.syswm.msg = &message;
        EXPECT_EQ(SdlCoveredEvent(event, kOurXWindow), c.covered) << c.what;
    }
}

TEST(SdlWindowEvents, AnEarlierWindowsEventsAreDropped) {
    EXPECT_EQ(Translate(WindowEvent(SDL_WINDOWEVENT_CLOSE, kEarlierWindow)).effect, EventEffect::kNone);
    EXPECT_EQ(Translate(WindowEvent(SDL_WINDOWEVENT_EXPOSED, kEarlierWindow)).effect, EventEffect::kNone);
    EXPECT_EQ(Translate(KeyDown(SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_NONE, false, kEarlierWindow)).effect,
              EventEffect::kNone);
    EXPECT_EQ(Translate(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 1, 1, kEarlierWindow)).effect,
              EventEffect::kNone);
    // SDL gives no window while it knows no keyboard focus yet: the key is still the window's.
    EXPECT_EQ(Translate(KeyDown(SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_NONE, false, 0)).effect,
              EventEffect::kMessage);
}

}  // namespace
