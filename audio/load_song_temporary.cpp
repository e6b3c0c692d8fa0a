// TEMPORARY stand-in until the song loader lands (delete this file then): a silent song.
#include "audio/load_song.h"
#include "audio/song_playback.h"

int16_t SongBuffer[kSongLength];
int PlayPosition;

void LoadSong() {
    PlayPosition = 0;
    Volume.store(1.0);
}
