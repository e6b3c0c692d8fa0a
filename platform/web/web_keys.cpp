// DOM key codes (KeyboardEvent.code, the key's place on the keyboard) as Windows virtual keys.
#include <cstring>

#include "platform/web/web_bridge.h"
#include "platform/backend_shared/virtual_keys.h"

namespace {

struct NamedKey {
    const char* code;
    WPARAM virtualKey;
};

const NamedKey kNamedKeys[] = {
    {"Backspace", VK_BACK},
    {"Tab", VK_TAB},
    {"Enter", VK_RETURN},
    {"NumpadEnter", VK_RETURN},
    {"ShiftLeft", VK_SHIFT},
    {"ShiftRight", VK_SHIFT},
    {"ControlLeft", VK_CONTROL},
    {"ControlRight", VK_CONTROL},
    {"AltLeft", VK_MENU},
    {"AltRight", VK_MENU},
    {"Pause", kVkPause},
    {"CapsLock", kVkCapital},
    {"Escape", VK_ESCAPE},
    {"Space", VK_SPACE},
    {"PageUp", VK_PRIOR},
    {"PageDown", VK_NEXT},
    {"End", VK_END},
    {"Home", VK_HOME},
    {"ArrowLeft", VK_LEFT},
    {"ArrowUp", VK_UP},
    {"ArrowRight", VK_RIGHT},
    {"ArrowDown", VK_DOWN},
    {"PrintScreen", kVkSnapshot},
    {"Insert", VK_INSERT},
    {"Delete", VK_DELETE},
    {"MetaLeft", kVkLeftWindows},
    {"MetaRight", kVkRightWindows},
    {"ContextMenu", kVkApps},
    {"NumpadMultiply", kVkMultiply},
    {"NumpadAdd", kVkAdd},
    {"NumpadSubtract", kVkSubtract},
    {"NumpadDecimal", kVkDecimal},
    {"NumpadDivide", kVkDivide},
    {"NumLock", kVkNumLock},
    {"ScrollLock", kVkScroll},
    {"Semicolon", kVkOemSemicolon},
    {"Equal", kVkOemPlus},
    {"Comma", kVkOemComma},
    {"Minus", kVkOemMinus},
    {"Period", kVkOemPeriod},
    {"Slash", kVkOemSlash},
    {"Backquote", kVkOemBackquote},
    {"BracketLeft", kVkOemLeftBracket},
    {"Backslash", kVkOemBackslash},
    {"BracketRight", kVkOemRightBracket},
    {"Quote", kVkOemQuote},
    {"IntlBackslash", kVkOem102},
};

// The decimal number that `text` is exactly, within 1..limit; 0 otherwise.
int SmallNumber(const char* text, int limit) {
    int value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9' || c - text >= 2) return 0;
        value = value * 10 + (*c - '0');
    }
    return value <= limit ? value : 0;
}

bool StartsWith(const char* text, const char* prefix, const char** rest) {
    const size_t length = std::strlen(prefix);
    if (std::strncmp(text, prefix, length) != 0) return false;
    *rest = text + length;
    return true;
}

}  // namespace

WPARAM WebVirtualKeyOf(const char* code) {
    if (code == nullptr) return 0;
    const char* rest = nullptr;
    if (StartsWith(code, "Key", &rest) && rest[0] >= 'A' && rest[0] <= 'Z' && rest[1] == '\0')
        return static_cast<WPARAM>(rest[0]);
    if (StartsWith(code, "Digit", &rest) && rest[0] >= '0' && rest[0] <= '9' && rest[1] == '\0')
        return static_cast<WPARAM>(rest[0]);
    if (StartsWith(code, "Numpad", &rest) && rest[0] >= '0' && rest[0] <= '9' && rest[1] == '\0')
        return kVkNumpad0 + static_cast<WPARAM>(rest[0] - '0');
    if (code[0] == 'F' && code[1] != '0') {
        const int number = SmallNumber(code + 1, 24);
        if (number >= 1 && number <= 12) return VK_F1 + static_cast<WPARAM>(number - 1);
        if (number >= 13) return kVkF13 + static_cast<WPARAM>(number - 13);
    }
    for (const NamedKey& key : kNamedKeys)
        if (std::strcmp(key.code, code) == 0) return key.virtualKey;
    return 0;
}
