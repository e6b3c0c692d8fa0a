// The buses, one sample per song position each.
#include "resources/song/song_mix.h"

double MixBus[kSongSampleCount];
float ReverbSend[kSongSampleCount];
float EchoSend[kSongSampleCount];
float KickDuck[kSongSampleCount];

void ClearMix() {
    for (int i = 0; i < kSongSampleCount; ++i) {
        MixBus[i] = 0.0;
        ReverbSend[i] = 0.0f;
        EchoSend[i] = 0.0f;
        KickDuck[i] = 0.0f;
    }
}
