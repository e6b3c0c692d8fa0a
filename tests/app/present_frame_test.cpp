// Presenting the frame: what reaches the screen, and when nothing may.
#include "app/shell.h"
#include "state/shared_state.h"
#include "tests/app/show_fixture.h"

using namespace showtest;

namespace {

LRESULT CALLBACK QuietProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

void PresentWhilePresenting() { scripted::CurrentRecord().probes[0][3] = PresentFrame(); }

}  // namespace

TEST(PresentFrame, ShowsTheFrameBufferExactlyWithRowZeroAtTheTop) {
    scripted::Start(scripted::Script{});
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = QuietProcedure;
    windowClass.lpszClassName = "present test";
    ASSERT_NE(RegisterClassExA(&windowClass), 0);
    const HWND window = CreateWindowExA(0, "present test", "", WS_POPUP, 0, 0, 640, 400, nullptr, nullptr,
                                        nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    WindowDc = GetDC(window);
    for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kFrameWidth; ++x)
            FrameBuffer[y][x] = static_cast<uint32_t>(y) << 16 | static_cast<uint32_t>(x & 0xFF) << 8 | 0x5A;

    EXPECT_EQ(PresentFrame(), 0);
    const scripted::Record& r = scripted::CurrentRecord();
    EXPECT_EQ(r.presents, 1);
    EXPECT_EQ(r.lastFrame[0], 0x0000005Au);
    EXPECT_EQ(r.lastFrame[639], 0x00007F5Au);
    EXPECT_EQ(r.lastFrame[399 * 640 + 1], 0x018F015Au);
    for (int i = 0; i < scripted::kFramePixels; ++i)
        ASSERT_EQ(r.lastFrame[i], FrameBuffer[i / 640][i % 640]) << "pixel " << i;

    // After the window has gone a copy fails quietly and still returns 0.
    DestroyWindow(window);
    EXPECT_EQ(PresentFrame(), 0);
    EXPECT_EQ(r.presents, 1);
    WindowDc = nullptr;
}

TEST(PresentFrame, APaintBeforeTheDeviceContextPresentsNothing) {
    // UpdateWindow paints before GetDC: only the frames themselves reach the screen.
    scripted::Script script;
    script.At(200, WM_QUIT);
    const ShowRun run = RunShow(script);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.r().presents, run.r().frames);

    // An expose later is painted: one more.
    script.At(100, scripted::kExpose);
    const ShowRun exposed = RunShow(script);
    EXPECT_EQ(exposed.r().presents, exposed.r().frames + 1);
}

TEST(PresentFrame, RefusesANestedCall) {
    scripted::Script script;
    script.At(50, WM_QUIT);
    script.frameHook = [](scripted::Record&, int moveIndex) {
        if (moveIndex == 0) scripted::SetPresentHook(PresentWhilePresenting);
    };
    const ShowRun run = RunShow(script);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.r().probes[0][3], -1.0);
    EXPECT_EQ(run.r().presents, run.r().frames) << "the nested call copied nothing";
}
