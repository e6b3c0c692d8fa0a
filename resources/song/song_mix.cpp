// The span each rendering thread plays into.
#include "resources/song/song_mix.h"

thread_local SongSpan CurrentSpan;
