// Windows merges consecutive mouse moves; so does one pump of a backend's events, so that a click
// is not kept waiting behind a backlog of moves while the frame loop takes one message a frame.
#pragma once

#include "platform/win32/backend.h"

class MergedMoves {
public:
    // Posts the message to the window, but holds a move back until the next message, or Flush;
    // a later move takes its place.
    void Post(UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_MOUSEMOVE) {
            moveWParam_ = wParam;
            moveLParam_ = lParam;
            movePending_ = true;
            return;
        }
        Flush();
        OwnPostMessage(message, wParam, lParam);
    }

    // At the end of the pump: the move held back, if any.
    void Flush() {
        if (!movePending_) return;
        OwnPostMessage(WM_MOUSEMOVE, moveWParam_, moveLParam_);
        movePending_ = false;
    }

private:
    WPARAM moveWParam_ = 0;
    LPARAM moveLParam_ = 0;
    bool movePending_ = false;
};
