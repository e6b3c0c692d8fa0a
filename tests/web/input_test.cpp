// Input events of the page as the window's messages, with the bits of wParam and lParam that
// Windows gives them.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/web/web_bridge.h"

namespace {

constexpr LPARAM kAltBit = LPARAM{1} << 29;
constexpr LPARAM kRepeatBit = LPARAM{1} << 30;
constexpr WPARAM kMkShift = 0x0004;
constexpr WPARAM kMkControl = 0x0008;
constexpr int32_t kRightButton = 2;

struct InputCase {
    const char* what;
    WebInputEvent event;
    bool doubleClicks;  // the class has CS_DBLCLKS
    bool meaningful;
    WebMessage message;
};

const InputCase kInputCases[] = {
    {"Space", {kWebKeyDown, VK_SPACE, 0, 0, 0, 0}, true, true, {WM_KEYDOWN, VK_SPACE, 1}},
    {"Escape held down", {kWebKeyDown, VK_ESCAPE, 0, 0, 0, kWebRepeat}, true, true,
     {WM_KEYDOWN, VK_ESCAPE, 1 | kRepeatBit}},
    {"Alt+X", {kWebKeyDown, 'X', 0, 0, 0, kWebAlt}, true, true, {WM_SYSKEYDOWN, 'X', 1 | kAltBit}},
    {"AltGr+X (Ctrl+Alt)", {kWebKeyDown, 'X', 0, 0, 0, kWebAlt | kWebControl}, true, true, {WM_KEYDOWN, 'X', 1}},
    {"Alt+F4", {kWebKeyDown, VK_F4, 0, 0, 0, kWebAlt}, true, true, {WM_SYSKEYDOWN, VK_F4, 1 | kAltBit}},
    {"F4 alone", {kWebKeyDown, VK_F4, 0, 0, 0, 0}, true, true, {WM_KEYDOWN, VK_F4, 1}},
    {"Ctrl+Alt+F4", {kWebKeyDown, VK_F4, 0, 0, 0, kWebAlt | kWebControl}, true, true, {WM_KEYDOWN, VK_F4, 1}},
    {"F10", {kWebKeyDown, 0x79, 0, 0, 0, 0}, true, true, {WM_SYSKEYDOWN, 0x79, 1}},
    {"no key", {kWebKeyDown, 0, 0, 0, 0, 0}, true, false, {}},
    {"click", {kWebMouseDown, 0, 10, 20, 1, kWebLeftHeld}, true, true, {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20)}},
    {"second press of a double click", {kWebMouseDown, 0, 10, 20, 2, kWebLeftHeld}, true, true,
     {WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 20)}},
    {"the same, class without double clicks", {kWebMouseDown, 0, 10, 20, 2, kWebLeftHeld}, false, true,
     {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20)}},
    {"third press: a click again", {kWebMouseDown, 0, 10, 20, 3, kWebLeftHeld}, true, true,
     {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20)}},
    {"fourth press: a double click again", {kWebMouseDown, 0, 10, 20, 4, kWebLeftHeld}, true, true,
     {WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 20)}},
    {"shift-click, the page not yet reporting the button held", {kWebMouseDown, 0, 639, 399, 1, kWebShift}, true, true,
     {WM_LBUTTONDOWN, MK_LBUTTON | kMkShift, MAKELPARAM(639, 399)}},
    {"right button", {kWebMouseDown, kRightButton, 10, 20, 1, 0}, true, false, {}},
    {"release", {kWebMouseUp, 0, 5, 6, 1, kWebShift | kWebLeftHeld}, true, true, {WM_LBUTTONUP, kMkShift, MAKELPARAM(5, 6)}},
    {"right release", {kWebMouseUp, kRightButton, 5, 6, 1, 0}, true, false, {}},
    {"drag with Ctrl", {kWebMouseMove, 0, 7, 8, 0, kWebLeftHeld | kWebControl}, true, true,
     {WM_MOUSEMOVE, MK_LBUTTON | kMkControl, MAKELPARAM(7, 8)}},
    {"move off the left edge", {kWebMouseMove, 0, -5, 3, 0, 0}, true, true, {WM_MOUSEMOVE, 0, MAKELPARAM(-5, 3)}},
    {"unknown kind", {99, 0, 0, 0, 0, 0}, true, false, {}},
};

class InputTranslation : public testing::TestWithParam<InputCase> {};

TEST_P(InputTranslation, GivesTheMessageWindowsWould) {
    const InputCase& c = GetParam();
    WebMessage message{};
    ASSERT_EQ(WebTranslateInput(c.event, c.doubleClicks, &message), c.meaningful) << c.what;
    if (!c.meaningful) return;
    EXPECT_EQ(message.message, c.message.message) << c.what;
    EXPECT_EQ(message.wParam, c.message.wParam) << c.what;
    EXPECT_EQ(message.lParam, c.message.lParam) << c.what;
}

INSTANTIATE_TEST_SUITE_P(PageEvents, InputTranslation, testing::ValuesIn(kInputCases));

TEST(InputTranslation, ACoordinateLeftOfTheWindowReadsBackNegative) {
    WebMessage message{};
    ASSERT_TRUE(WebTranslateInput({kWebMouseMove, 0, -5, 3, 0, 0}, true, &message));
    EXPECT_EQ(static_cast<int16_t>(LOWORD(message.lParam)), -5);
    EXPECT_EQ(static_cast<int16_t>(HIWORD(message.lParam)), 3);
}

TEST(CanvasPixel, IsRedGreenBlueOpaqueInMemoryOrder) {
    const uint32_t pixel = WebCanvasPixel(0x00123456u);
    unsigned char bytes[4];
    std::memcpy(bytes, &pixel, sizeof bytes);
    EXPECT_EQ(bytes[0], 0x12);
    EXPECT_EQ(bytes[1], 0x34);
    EXPECT_EQ(bytes[2], 0x56);
    EXPECT_EQ(bytes[3], 0xFF);
    EXPECT_EQ(WebCanvasPixel(0xAB000000u), 0xFF000000u) << "the unused top byte stays out";
}

}  // namespace
