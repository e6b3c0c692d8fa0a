// Storage of the renderer's surfaces and time values; every one lives for the whole run.
#include "visual/surfaces.h"

uint16_t GlowField[kFieldHeight][kFieldWidth];
int16_t DepthField[kFieldHeight][kFieldWidth];
double ElapsedTime;
double ExitDepthOffset;
