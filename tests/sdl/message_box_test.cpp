// The modal warning box: it blocks until dismissed and answers OK.
#include <unistd.h>

#include <cstdio>

#include "tests/sdl/window_fixture.h"

namespace {

constexpr int kBoxPatienceMs = 10'000;

TEST_F(WindowTest, MessageBoxWaitsUntilDismissedAndAnswersOk) {
    char caption[64];
    std::snprintf(caption, sizeof caption, "qz box %d", static_cast<int>(getpid()));
    char patience[16];
    std::snprintf(patience, sizeof patience, "%d", kBoxPatienceMs);
    const int user = StartProgram(QZ_PRESS_RETURN_ON_PATH, {caption, patience});
    ASSERT_GE(user, 0) << "cannot start " << QZ_PRESS_RETURN_ON_PATH;
    const int answer = MessageBoxA(nullptr, "ERROR: a test of the box.", caption, MB_OK | MB_ICONWARNING);
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(FinishProgram(user, kBoxPatienceMs), 0) << "no box titled " << caption << " was shown";
    EXPECT_EQ(FindWindowTitled(caption), None) << "the box is still there";
}

}  // namespace
