// The window tests' fixture: an X display (skipping without one), our own layer's window with a
// window procedure that records every message, and a message loop that runs until told.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"
#include "tests/sdl/x_client.h"

constexpr int kTestWindowWidth = 640;   // px, as the show's
constexpr int kTestWindowHeight = 400;  // px
constexpr int kPatienceMs = 3000;       // for X and SDL to deliver what was asked

struct LoggedMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class WindowTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A window of the class with or without CS_DBLCLKS, created and shown; null on failure.
    HWND OpenWindow(int x, int y, bool doubleClicks = true, bool show = true);
    // The same, shown, of a class whose brush is COLOR_SCROLLBAR's (as the show's class).
    HWND OpenWindowWithBrush(int x, int y);
    // The window as X has it; None when X has none of that title.
    Window XWindow() const;
    const char* Title() const;

    // Takes and dispatches messages, as the show's loop does, until `done` holds or time is up.
    bool PumpUntil(const std::function<bool()>& done, int patienceMs = kPatienceMs);
    // Pumps for a while, so that whatever X and SDL had under way has arrived.
    void Settle(int ms);

    // The messages the window procedure received, oldest first.
    static int LogCount();
    static const LoggedMessage& Logged(int index);
    static void ClearLog();
    // The index of the first logged `message` from `from` on, or -1.
    static int FindLogged(UINT message, int from = 0);
    static int CountLogged(UINT message);

    HWND window_ = nullptr;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
};

// The desktop scaled `scale` times for the scope, as GDK_SCALE or Xft.dpi ask when SDL's video
// starts; then as it was.
class ScaledDesktop {
public:
    explicit ScaledDesktop(int scale) : was_(SdlMainThread().scale) { SdlMainThread().scale = scale; }
    ~ScaledDesktop() { SdlMainThread().scale = was_; }
    ScaledDesktop(const ScaledDesktop&) = delete;
    ScaledDesktop& operator=(const ScaledDesktop&) = delete;

private:
    int was_;
};

#define SKIP_UNDER_A_WINDOW_MANAGER()                                                        \
    do {                                                                                     \
        if (WindowManagerRunning())                                                          \
            GTEST_SKIP() << "a window manager runs on this display: it places windows itself"; \
    } while (false)
