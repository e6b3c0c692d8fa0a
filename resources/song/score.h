// The composition: which instrument plays what, bar by bar, over the song's 112 bars.
#pragma once

// Plays every note of the song into the buses (the effects run afterwards).
void PlayScore();
