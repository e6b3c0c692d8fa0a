// Placeholder until the renderer lands: the window shows whatever FrameBuffer holds.
#include "visual/surfaces.h"

void RenderFrame() {}
