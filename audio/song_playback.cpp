// Placeholder until the audio lands: no sound.
#include "audio/song_playback.h"

std::atomic<double> Volume{1.0};

int StartAudio(HWND) { return 0; }
