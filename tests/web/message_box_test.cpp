// The message box is the page's dialog: the show waits until the page says it was dismissed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/web/page_stand_in.h"

namespace {

TEST(WebMessageBox, WaitsForThePageToDismissIt) {
    std::atomic<int> result{-1};
    std::thread show([&] { result.store(MessageBoxA(nullptr, "ERROR: Can't open the SoundServer.", "ERROR",
                                                    MB_ICONWARNING | MB_OK)); });
    while (gWebBridge.box.state.load() != kWebBoxAsked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_STREQ(gWebBridge.box.text, "ERROR: Can't open the SoundServer.");
    EXPECT_STREQ(gWebBridge.box.caption, "ERROR");
    // Longer than any one wait of the show's for the page: a box nobody has answered stays up.
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    EXPECT_EQ(result.load(), -1) << "returned before the page dismissed it";

    qz_web_box_dismissed();
    show.join();
    EXPECT_EQ(result.load(), IDOK);
    EXPECT_EQ(gWebBridge.box.state.load(), kWebBoxIdle) << "ready for the next";
}

TEST(WebMessageBox, TextTooLongForThePageIsCutNotOverrun) {
    PageStandIn page;
    const std::string text(kWebBoxTextBytes + 100, 'x');
    const std::string caption(kWebBoxCaptionBytes + 5, 'c');
    EXPECT_EQ(MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_ICONWARNING | MB_OK), IDOK);
    EXPECT_EQ(page.BoxText(), text.substr(0, kWebBoxTextBytes - 1));
    EXPECT_EQ(page.BoxCaption(), caption.substr(0, kWebBoxCaptionBytes - 1));
}

}  // namespace
