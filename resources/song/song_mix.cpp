// The span each rendering thread plays into.
#include "resources/song/song_mix.h"

thread_local constinit SongSpan* CurrentSpan = nullptr;
