// The page played by a thread of the test: it marks each presented frame displayed (noting its
// number and first pixel) and, when asked to, reads and dismisses the message box. Beside it, what
// the backend's tests share: a test window whose procedure logs every message, and the dispatch
// of the messages waiting.
#include "tests/web/page_stand_in.h"

#include <chrono>

namespace {

std::vector<LoggedMessage> gLog;

LRESULT CALLBACK LoggingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    gLog.push_back({message, wParam, lParam});
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

PageStandIn::PageStandIn(bool dismissBoxes) : dismissBoxes_(dismissBoxes), thread_([this] { Run(); }) {}

PageStandIn::~PageStandIn() {
    stop_.store(true);
    thread_.join();
}

void PageStandIn::Run() {
    while (!stop_.load()) {
        const int32_t presented = gWebBridge.frame.presented.load();
        if (presented != gWebBridge.frame.displayed.load()) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                frames_.push_back({presented, gWebBridge.frame.rgba[0]});
            }
            qz_web_frame_displayed(presented);
        }
        if (dismissBoxes_ && gWebBridge.box.state.load() == kWebBoxAsked) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                boxText_ = gWebBridge.box.text;
                boxCaption_ = gWebBridge.box.caption;
            }
            qz_web_box_dismissed();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

std::vector<SeenFrame> PageStandIn::Frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
}

std::string PageStandIn::BoxText() {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxText_;
}

std::string PageStandIn::BoxCaption() {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxCaption_;
}

HWND OpenTestWindow(int x, int y, int width, int height, bool doubleClicks) {
    const char* name = doubleClicks ? "web test window" : "web test window, single clicks";
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = doubleClicks ? CS_DBLCLKS : 0;
    windowClass.lpfnWndProc = LoggingProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = name;
    RegisterClassExA(&windowClass);  // once per class; later calls fail harmlessly
    gLog.clear();
    return CreateWindowExA(WS_EX_TOPMOST, name, "Quorvanelt Zedeve1", WS_POPUP, x, y, width, height, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

std::vector<LoggedMessage>& MessageLog() { return gLog; }

void DispatchWaiting() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        GetMessageA(&msg, nullptr, 0, 0);
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        if (msg.message == WM_QUIT) break;
    }
}
