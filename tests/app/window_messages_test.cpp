// Which input makes an exit request, and how repeats restart it.
#include "tests/app/show_fixture.h"

using namespace showtest;

namespace {

constexpr double kInputAt = 1000;
constexpr double kFallMs = 530;  // from the request to the destroy on a 768-pixel screen, 10 ms frames

struct InputCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    bool requestsExit;
};

}  // namespace

TEST(Input, OnlyAClickSpaceOrEscapeRequestsTheExit) {
    const InputCase cases[] = {
        {"left click", WM_LBUTTONDOWN, MK_LBUTTON, true},
        {"space", WM_KEYDOWN, VK_SPACE, true},
        {"escape", WM_KEYDOWN, VK_ESCAPE, true},
        {"space in the low byte", WM_KEYDOWN, 0x120, true},
        {"escape in the low byte", WM_KEYDOWN, 0x31B, true},
        {"letter A", WM_KEYDOWN, 'A', false},
        {"return", WM_KEYDOWN, VK_RETURN, false},
        {"F1", WM_KEYDOWN, VK_F1, false},
        {"space released", WM_KEYUP, VK_SPACE, false},
        {"space as a character", WM_CHAR, ' ', false},
        {"double click alone", WM_LBUTTONDBLCLK, MK_LBUTTON, false},
        {"mouse move", WM_MOUSEMOVE, 0, false},
        {"right click", WM_RBUTTONDOWN, 0, false},
    };
    for (const InputCase& c : cases) {
        scripted::Script script;
        script.At(kInputAt, c.message, c.wParam, MAKELPARAM(5, 5));
        script.At(kInputAt + 1000, WM_QUIT);  // ends a run that no request ended
        const ShowRun run = RunShow(script);
        ASSERT_EQ(run.exitCode, 0) << c.name;
        if (c.requestsExit) {
            EXPECT_EQ(run.r().destroys, 1) << c.name;
            EXPECT_EQ(run.r().destroyAtMs, kInputAt + kFallMs) << c.name;
        } else {
            EXPECT_EQ(run.r().destroys, 0) << c.name;
            EXPECT_LE(run.r().lastMove.y, RestY(script)) << c.name << " leaves the window bobbing";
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
