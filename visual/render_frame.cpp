// One frame of the visualisation: stamp the helix, decay the fields, compose the picture.
#include "visual/surfaces.h"

void RenderFrame() {
    HelixPass();
    FieldDecay();
    Composite();
}
