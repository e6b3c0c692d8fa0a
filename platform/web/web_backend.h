// The browser backend's own pieces, shared between its files and its tests. Nothing outside
// platform/web/ and tests/web/ includes this.
#pragma once

#include "platform/web/web_bridge.h"
#include "platform/win32/backend.h"

// Waits until the page has displayed every frame presented so far, at most kWebDisplayPatienceMs.
void WebWaitForDisplay();
