// Storage of the shared state; every part of it lives for the whole run.
#include "state/shared_state.h"

uint32_t FrameBuffer[kFrameHeight][kFrameWidth];
uint8_t BackgroundImage[kFrameHeight][kFrameWidth];
SampleHistoryRing SampleHistory;
