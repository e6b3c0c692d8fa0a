// Runs the whole show on the scripted platform and reads its window's path.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/scripted/scripted.h"

namespace showtest {

struct ShowRun {
    int exitCode = -1;
    std::unique_ptr<scripted::Record> record = std::make_unique<scripted::Record>();

    const scripted::Record& r() const { return *record; }
    // The first move at or after `atMs`, or nullptr.
    const scripted::Move* MoveAt(double atMs) const {
        const int kept = std::min(r().moveCount, scripted::kMaxMoves);
        for (int i = 0; i < kept; ++i)
            if (r().moves[i].atMs >= atMs) return &r().moves[i];
        return nullptr;
    }
    int MoveIndexAt(double atMs) const {
        const scripted::Move* m = MoveAt(atMs);
        return m ? static_cast<int>(m - r().moves) : -1;
    }
};

inline ShowRun RunShow(const scripted::Script& script) {
    ShowRun run;
    run.exitCode = scripted::RunShow(script, run.record.get());
    return run;
}

// A show that a click ends at `clickMs`; it lasts until the window has fallen.
inline scripted::Script ClickedAt(double clickMs) {
    scripted::Script script;
    script.At(clickMs, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    return script;
}

inline int RestY(const scripted::Script& s) { return (s.screenHeight - 400) / 2; }

}  // namespace showtest
