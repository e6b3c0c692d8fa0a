// Song playback: the embedded song streamed in a loop through the SoundServer, scaled by Volume.
#pragma once

#include <atomic>

#include "app/platform/platform.h"

// Gain of the song; 1.0 from loading until the exit fades it. Written by the main thread,
// read by the pump thread, always whole.
extern std::atomic<double> Volume;

// Loads the song and starts the sound device for `window`. 0 on success, -1 (after telling
// the user once) when no sound device could be opened.
int StartAudio(HWND window);
