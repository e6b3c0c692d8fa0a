// The page's part, played by a thread of the test: it displays every frame the show presents
// (noting what it saw) and, when asked to, dismisses the message box after reading it.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/web/web_backend.h"

struct SeenFrame {
    int32_t presented;    // the frame's count
    uint32_t firstPixel;  // its top-left pixel as the canvas takes it
};

class PageStandIn {
public:
    explicit PageStandIn(bool dismissBoxes = true);
    ~PageStandIn();

    std::vector<SeenFrame> Frames();
    std::string BoxText();
    std::string BoxCaption();

private:
    void Run();

    const bool dismissBoxes_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<SeenFrame> frames_;
    std::string boxText_;
    std::string boxCaption_;
    std::thread thread_;
};

// Our own layer's window on the web backend: a class whose procedure notes every message.
struct LoggedMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
HWND OpenTestWindow(int x, int y, int width = 640, int height = 400, bool doubleClicks = true);
std::vector<LoggedMessage>& MessageLog();
// Takes and dispatches every waiting message, as the show's loop does one a frame.
void DispatchWaiting();
