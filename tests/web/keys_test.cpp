// Keys as the page reports them (KeyboardEvent.key and .code) become the virtual keys Windows
// gives: letters and digits by what the layout makes of the key, everything else by its place.
#include <gtest/gtest.h>

#include "platform/web/web_bridge.h"

namespace {

struct KeyCase {
    const char* key;
    const char* code;
    WPARAM virtualKey;  // 0: the key means nothing to the window and is not passed on
};

const KeyCase kKeyCases[] = {
    {" ", "Space", VK_SPACE},
    {"Escape", "Escape", VK_ESCAPE},
    {"a", "KeyA", 'A'},
    {"A", "KeyA", 'A'},           // with Shift
    {"q", "KeyA", 'Q'},           // AZERTY: the key in QWERTY's A place
    {"\xD1\x84", "KeyA", 'A'},    // a Cyrillic letter: named by its place
    {"1", "Digit1", '1'},
    {"!", "Digit1", '1'},         // with Shift
    {"1", "Numpad1", 0x61},       // the keypad keeps its own keys
    {"Enter", "NumpadEnter", VK_RETURN},
    {"Enter", "Enter", VK_RETURN},
    {"Tab", "Tab", VK_TAB},
    {"ArrowLeft", "ArrowLeft", VK_LEFT},
    {"F1", "F1", VK_F1},
    {"F12", "F12", VK_F12},
    {"F13", "F13", 0x7C},
    {"F24", "F24", 0x87},
    {"Alt", "AltLeft", VK_MENU},
    {"-", "Minus", 0xBD},
    {"Unidentified", "", 0},
    {"", "F0", 0},
    {"", "F25", 0},
    {"", "F123", 0},
    {"", "Key", 0},
    {"", "KeyAB", 0},
    {"", "Lang1", 0},
};

class KeyTranslation : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyTranslation, PassesTheVirtualKeyOrNothing) {
    const KeyCase& c = GetParam();
    WebInputQueue& queue = gWebBridge.input;
    queue.taken.store(queue.written.load());
    const uint32_t before = queue.written.load();

    const int taken = qz_web_key_down(c.key, c.code, kWebRepeat | kWebShift);

    EXPECT_EQ(taken, c.virtualKey != 0 ? 1 : 0);
    if (c.virtualKey == 0) {
        EXPECT_EQ(queue.written.load(), before) << "nothing passed on";
        return;
    }
    ASSERT_EQ(queue.written.load(), before + 1);
    const WebInputEvent& event = queue.events[before % kWebInputQueueLength];
    EXPECT_EQ(event.kind, kWebKeyDown);
    EXPECT_EQ(static_cast<WPARAM>(event.code), c.virtualKey);
    EXPECT_EQ(event.flags, kWebRepeat | kWebShift) << "the flags go along as given";
}

INSTANTIATE_TEST_SUITE_P(DomKeys, KeyTranslation, testing::ValuesIn(kKeyCases));

TEST(KeyTranslation, AQueueTheShowDoesNotTakeFromDropsWhatNoLongerFits) {
    WebInputQueue& queue = gWebBridge.input;
    queue.taken.store(queue.written.load());
    const uint32_t before = queue.written.load();
    for (int i = 0; i < kWebInputQueueLength + 10; ++i) qz_web_key_down("x", "KeyX", 0);
    EXPECT_EQ(queue.written.load() - before, static_cast<uint32_t>(kWebInputQueueLength));
    queue.taken.store(queue.written.load());
    EXPECT_EQ(qz_web_key_down(" ", "Space", 0), 1);
    EXPECT_EQ(queue.written.load() - before, static_cast<uint32_t>(kWebInputQueueLength) + 1) << "room again once taken";
}

}  // namespace
