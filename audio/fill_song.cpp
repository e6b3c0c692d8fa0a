// FillSong: the song, looped and scaled by Volume, into the device ring and SampleHistory.
#include "audio/load_song.h"
#include "audio/song_playback.h"
#include "state/shared_state.h"

std::atomic<double> Volume{1.0};
int StartupHoldCount = kStartupHoldCalls;

// NOTE: runs on the pump thread.
void FillSong(int16_t* samples, DWORD bytes) {
    if (--StartupHoldCount > 0) return;
    StartupHoldCount = -1;

    const DWORD count = bytes / sizeof(int16_t);
    for (DWORD i = 0; i < count; ++i) {
        const int16_t song = SongBuffer[PlayPosition];
        if (++PlayPosition == kSongLength) PlayPosition = 0;

        // Truncated toward zero; a volume held within 0..1 keeps every sample within the song's
        // own, whatever was stored.
        double volume = Volume.load();
        if (!(volume > 0)) volume = 0;
        if (volume > 1) volume = 1;
        const int out = static_cast<int>(song * volume);
        samples[i] = static_cast<int16_t>(out);

        const uint32_t counter = SampleHistory.writeCounter.load();
        SampleHistory.samples[counter % kHistoryLength].store(static_cast<int16_t>(out));
        SampleHistory.writeCounter.store(counter + 1);  // wraps at 2^32, which kHistoryLength divides
    }
}
