// Which input makes an exit request or closes the window, and how repeats restart the exit.
#include "tests/app/show_fixture.h"

using namespace showtest;

namespace {

constexpr double kInputAt = 1000;
constexpr double kFallMs = 530;  // from the request to the destroy on a 768-pixel screen, 10 ms frames
constexpr double kFrameMs = 10;

constexpr LPARAM kAltDown = LPARAM{1} << 29;  // a key's lParam: Alt held
constexpr LPARAM kPointAt = MAKELPARAM(5, 5);  // a button's or move's: where

enum class Outcome {
    kRuns,   // the window goes on bobbing
    kFalls,  // an exit request: the fall, then the destroy
    kCloses  // the system close: destroyed at once
};

struct InputCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    Outcome outcome;
};

}  // namespace

// What each input does: a click, Space or Escape ends the show with its fall, Alt+F4 (the
// system close) at once, and nothing else ends it; F4 without Alt is any other key.
TEST(Input, OnlyAClickSpaceOrEscapeRequestsTheExitAndOnlyAltF4Closes) {
    const InputCase cases[] = {
        {"left click", WM_LBUTTONDOWN, MK_LBUTTON, kPointAt, Outcome::kFalls},
        {"space", WM_KEYDOWN, VK_SPACE, 1, Outcome::kFalls},
        {"escape", WM_KEYDOWN, VK_ESCAPE, 1, Outcome::kFalls},
        {"space in the low byte", WM_KEYDOWN, 0x120, 1, Outcome::kFalls},
        {"escape in the low byte", WM_KEYDOWN, 0x31B, 1, Outcome::kFalls},
        {"letter A", WM_KEYDOWN, 'A', 1, Outcome::kRuns},
        {"return", WM_KEYDOWN, VK_RETURN, 1, Outcome::kRuns},
        {"F1", WM_KEYDOWN, VK_F1, 1, Outcome::kRuns},
        {"space released", WM_KEYUP, VK_SPACE, 1 | 3 << 30, Outcome::kRuns},
        {"space as a character", WM_CHAR, ' ', 1, Outcome::kRuns},
        {"double click alone", WM_LBUTTONDBLCLK, MK_LBUTTON, kPointAt, Outcome::kRuns},
        {"mouse move", WM_MOUSEMOVE, 0, kPointAt, Outcome::kRuns},
        {"right click", WM_RBUTTONDOWN, 0, kPointAt, Outcome::kRuns},
        {"Alt+F4", WM_SYSKEYDOWN, VK_F4, 1 | kAltDown, Outcome::kCloses},
        {"F4 alone", WM_KEYDOWN, VK_F4, 1, Outcome::kRuns},
        // Ctrl+Alt is AltGr: an ordinary key-down without the Alt bit, as F4 alone.
        {"Ctrl+Alt+F4", WM_KEYDOWN, VK_F4, 1, Outcome::kRuns},
        {"F4 as a system key without Alt", WM_SYSKEYDOWN, VK_F4, 1, Outcome::kRuns},
        {"Alt+F1", WM_SYSKEYDOWN, VK_F1, 1 | kAltDown, Outcome::kRuns},
        {"Alt+Space", WM_SYSKEYDOWN, VK_SPACE, 1 | kAltDown, Outcome::kRuns},
        {"F4 released with Alt held", WM_SYSKEYUP, VK_F4, 1 | kAltDown | 3 << 30, Outcome::kRuns},
    };
    for (const InputCase& c : cases) {
        scripted::Script script;
        script.At(kInputAt, c.message, c.wParam, c.lParam);
        script.At(kInputAt + 1000, WM_QUIT);  // ends a run that no request ended
        const ShowRun run = RunShow(script);
        ASSERT_EQ(run.exitCode, 0) << c.name;
        switch (c.outcome) {
            case Outcome::kFalls:
                EXPECT_EQ(run.r().destroys, 1) << c.name;
                EXPECT_EQ(run.r().destroyAtMs, kInputAt + kFallMs) << c.name;
                break;
            case Outcome::kCloses:
                EXPECT_EQ(run.r().destroys, 1) << c.name;
                EXPECT_LE(run.r().destroyAtMs, kInputAt + kFrameMs) << c.name << " closes within the frame";
                EXPECT_LE(run.r().lastMove.y, RestY(script)) << c.name << " closes without a fall";
                break;
            case Outcome::kRuns:
                EXPECT_EQ(run.r().destroys, 0) << c.name;
                EXPECT_LE(run.r().lastMove.y, RestY(script)) << c.name << " leaves the window bobbing";
                break;
        }
    }
}

TEST(Input, AHeldKeyKeepsRestartingTheExit) {
    scripted::Script script;
    double last = 0;
    for (int i = 0; i < 20; ++i) {  // auto-repeat every 30 ms
        last = kInputAt + 30 * i;
        script.At(last, WM_KEYDOWN, VK_ESCAPE, i == 0 ? 1 : (1 | (1 << 30)));
    }
    const ShowRun run = RunShow(script);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.r().destroyAtMs, last + kFallMs);
}

TEST(Input, OnlyTheFirstPressOfADoubleClickRequestsTheExit) {
    scripted::Script script;
    script.At(kInputAt, WM_LBUTTONDOWN, MK_LBUTTON);
    script.At(kInputAt + 10, WM_LBUTTONUP);
    script.At(kInputAt + 100, WM_LBUTTONDBLCLK, MK_LBUTTON);
    const ShowRun run = RunShow(script);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.r().destroyAtMs, kInputAt + kFallMs);
}

TEST(Input, AtMostOneMessageIsHandledPerFrame) {
    // Three clicks queued in one frame are taken over three frames: the last restarts the exit two
    // frames later.
    scripted::Script script;
    for (int i = 0; i < 3; ++i) script.At(kInputAt, WM_LBUTTONDOWN, MK_LBUTTON);
    const ShowRun run = RunShow(script);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.r().destroyAtMs, kInputAt + 20 + kFallMs);
}
