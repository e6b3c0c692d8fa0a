// The renderer's three passes as plain loops, straight from their description: the yardstick the
// real passes are timed against and must equal bit for bit. They work on the same surfaces.
#pragma once

void BaselineHelixPass();
void BaselineFieldDecay();
void BaselineComposite();
void BaselineRenderFrame();
