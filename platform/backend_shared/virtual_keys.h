// Virtual keys and key-message bits beyond the few the program's own header names, for the
// backends that turn their keyboards into Windows key messages.
#pragma once

#include "platform/win32/win32_api.h"

constexpr WPARAM kVkPause = 0x13;
constexpr WPARAM kVkCapital = 0x14;
constexpr WPARAM kVkSnapshot = 0x2C;
constexpr WPARAM kVkLeftWindows = 0x5B;
constexpr WPARAM kVkRightWindows = 0x5C;
constexpr WPARAM kVkApps = 0x5D;
constexpr WPARAM kVkNumpad0 = 0x60;
constexpr WPARAM kVkMultiply = 0x6A;
constexpr WPARAM kVkAdd = 0x6B;
constexpr WPARAM kVkSubtract = 0x6D;
constexpr WPARAM kVkDecimal = 0x6E;
constexpr WPARAM kVkDivide = 0x6F;
constexpr WPARAM kVkF10 = 0x79;  // a system key on its own, as Windows has it
constexpr WPARAM kVkF13 = 0x7C;
constexpr WPARAM kVkNumLock = 0x90;
constexpr WPARAM kVkScroll = 0x91;
constexpr WPARAM kVkOemSemicolon = 0xBA;
constexpr WPARAM kVkOemPlus = 0xBB;
constexpr WPARAM kVkOemComma = 0xBC;
constexpr WPARAM kVkOemMinus = 0xBD;
constexpr WPARAM kVkOemPeriod = 0xBE;
constexpr WPARAM kVkOemSlash = 0xBF;
constexpr WPARAM kVkOemBackquote = 0xC0;
constexpr WPARAM kVkOemLeftBracket = 0xDB;
constexpr WPARAM kVkOemBackslash = 0xDC;
constexpr WPARAM kVkOemRightBracket = 0xDD;
constexpr WPARAM kVkOemQuote = 0xDE;
constexpr WPARAM kVkOem102 = 0xE2;  // the key between left Shift and Z on ISO keyboards

// A key message's lParam.
constexpr LPARAM kRepeatCountOne = 1;
constexpr LPARAM kAltDownBit = LPARAM{1} << 29;         // the key's context code
constexpr LPARAM kPreviousStateDown = LPARAM{1} << 30;  // set for an auto-repeat, and for every release
constexpr LPARAM kReleasing = LPARAM{1} << 31;          // the transition state of a release
