// The background picture as the file the show embeds as asset 134: the painted scene as a
// 640 x 400 grey-ramp BMP (assets/background.h gives the layout). Always the same bytes.
#pragma once

#include "assets/background.h"

void PaintPictureFile(unsigned char (&file)[kBackgroundFileBytes]);
