// SDL keys as Windows virtual-key codes.
#include "platform/sdl/sdl_backend.h"
#include "platform/backend_shared/virtual_keys.h"

namespace {

WPARAM KeypadDigit(SDL_Keycode key) {
    switch (key) {
        case SDLK_KP_0: return kVkNumpad0 + 0;
        case SDLK_KP_1: return kVkNumpad0 + 1;
        case SDLK_KP_2: return kVkNumpad0 + 2;
        case SDLK_KP_3: return kVkNumpad0 + 3;
        case SDLK_KP_4: return kVkNumpad0 + 4;
        case SDLK_KP_5: return kVkNumpad0 + 5;
        case SDLK_KP_6: return kVkNumpad0 + 6;
        case SDLK_KP_7: return kVkNumpad0 + 7;
        case SDLK_KP_8: return kVkNumpad0 + 8;
        case SDLK_KP_9: return kVkNumpad0 + 9;
        default: return 0;
    }
}

WPARAM NamedKey(SDL_Keycode key) {
    switch (key) {
        case SDLK_BACKSPACE: return VK_BACK;
        case SDLK_TAB: return VK_TAB;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return VK_RETURN;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: return VK_SHIFT;
        case SDLK_LCTRL:
        case SDLK_RCTRL: return VK_CONTROL;
        case SDLK_LALT:
        case SDLK_RALT: return VK_MENU;
        case SDLK_PAUSE: return kVkPause;
        case SDLK_CAPSLOCK: return kVkCapital;
        case SDLK_ESCAPE: return VK_ESCAPE;
        case SDLK_SPACE: return VK_SPACE;
        case SDLK_PAGEUP: return VK_PRIOR;
        case SDLK_PAGEDOWN: return VK_NEXT;
        case SDLK_END: return VK_END;
        case SDLK_HOME: return VK_HOME;
        case SDLK_LEFT: return VK_LEFT;
        case SDLK_UP: return VK_UP;
        case SDLK_RIGHT: return VK_RIGHT;
        case SDLK_DOWN: return VK_DOWN;
        case SDLK_PRINTSCREEN: return kVkSnapshot;
        case SDLK_INSERT: return VK_INSERT;
        case SDLK_DELETE: return VK_DELETE;
        case SDLK_LGUI: return kVkLeftWindows;
        case SDLK_RGUI: return kVkRightWindows;
        case SDLK_APPLICATION: return kVkApps;
        case SDLK_KP_MULTIPLY: return kVkMultiply;
        case SDLK_KP_PLUS: return kVkAdd;
        case SDLK_KP_MINUS: return kVkSubtract;
        case SDLK_KP_PERIOD: return kVkDecimal;
        case SDLK_KP_DIVIDE: return kVkDivide;
        case SDLK_NUMLOCKCLEAR: return kVkNumLock;
        case SDLK_SCROLLLOCK: return kVkScroll;
        case SDLK_SEMICOLON: return kVkOemSemicolon;
        case SDLK_EQUALS: return kVkOemPlus;
        case SDLK_COMMA: return kVkOemComma;
        case SDLK_MINUS: return kVkOemMinus;
        case SDLK_PERIOD: return kVkOemPeriod;
        case SDLK_SLASH: return kVkOemSlash;
        case SDLK_BACKQUOTE: return kVkOemBackquote;
        case SDLK_LEFTBRACKET: return kVkOemLeftBracket;
        case SDLK_BACKSLASH: return kVkOemBackslash;
        case SDLK_RIGHTBRACKET: return kVkOemRightBracket;
        case SDLK_QUOTE: return kVkOemQuote;
        default: return 0;
    }
}

}  // namespace

WPARAM VirtualKeyOf(SDL_Keycode key, SDL_Scancode scancode) {
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<WPARAM>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<WPARAM>('0' + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + static_cast<WPARAM>(key - SDLK_F1);
    if (key >= SDLK_F13 && key <= SDLK_F24) return kVkF13 + static_cast<WPARAM>(key - SDLK_F13);
    if (const WPARAM digit = KeypadDigit(key)) return digit;
    if (const WPARAM named = NamedKey(key)) return named;
    // A layout whose letters are not Latin: Windows names the letter keys by their place.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return static_cast<WPARAM>('A' + (scancode - SDL_SCANCODE_A));
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return static_cast<WPARAM>('1' + (scancode - SDL_SCANCODE_1));
    if (scancode == SDL_SCANCODE_0) return '0';
    return 0;
}
