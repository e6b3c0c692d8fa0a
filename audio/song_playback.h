// Song playback: the embedded song streamed in a loop through the SoundServer, scaled by
// Volume, and every sample sent also kept in SampleHistory.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/platform.h"

// Gain of the song; 1.0 from loading until the exit fades it. Written by the main thread,
// read by the pump thread, always whole.
extern std::atomic<double> Volume;

// FillSong calls left before the song begins: the device first plays the ring's own content.
constexpr int kStartupHoldCalls = 15;
extern int StartupHoldCount;  // pump thread only once it runs; -1 when the hold is over

// Loads the song and starts the sound device for `window`. 0 on success, -1 (after telling
// the user once) when no sound device could be opened.
int StartAudio(HWND window);

// Ends the sound once the frame loop is over: the pump thread stopped, the ring and the device
// released (see SoundServer::Shutdown). Nothing to do when the device never opened.
void StopAudio();

// Fills a region of the device ring with the next song samples times Volume, and appends
// each to SampleHistory. Leaves the region as it is while the start-up hold lasts.
// NOTE: runs on the pump thread.
void FillSong(int16_t* samples, DWORD bytes);
