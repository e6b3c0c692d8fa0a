// The browser backend's own pieces, shared between its files and its tests. Nothing outside
// platform/web/ and tests/web/ includes this.
//
// Implemented features:
//  [x] Window: a canvas on the page's screen, placed in the program's own pixels (the page
//      scales its screen on small viewports).
//  [x] Events: DOM keys, mouse buttons and moves (merged), taps as clicks.
//  [x] Presentation: frames into the canvas through the bridge, displayed by the page.
//  [x] Dialog: an HTML box the page shows; the call waits for its OK.
//  [x] Clock: performance.now(). Sound: an audio worklet plays the ring; a suspended context
//      holds the song where it was.
// Left out:
//  [ ] Exposures: the page repaints the canvas itself, so nothing is ever erased.
//  [ ] The window manager's close (a page has none).
#pragma once

#include "platform/web/web_bridge.h"
#include "platform/win32/backend.h"

// Waits until the page has displayed every frame presented so far, at most kWebDisplayPatienceMs.
void WebWaitForDisplay();
