// The browser's part of the backend, played natively by tests (native_host.cpp).
#pragma once

#include "platform/win32/win32_api.h"

// When set, Sleep calls this instead of sleeping, so that a test decides when a thread goes on.
extern void (*gSleepHook)(DWORD milliseconds);
