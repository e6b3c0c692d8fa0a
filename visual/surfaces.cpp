// Storage of the shared surfaces; every one lives for the whole run.
#include "visual/surfaces.h"

uint32_t FrameBuffer[kFrameHeight][kFrameWidth];
uint16_t GlowField[kFieldHeight][kFieldWidth];
int16_t DepthField[kFieldHeight][kFieldWidth];
uint8_t BackgroundImage[kFrameHeight][kFrameWidth];
SampleHistoryRing SampleHistory;
double ElapsedTime;
double ExitDepthOffset;
