// The state the renderer's benchmarks time it on: the show a few seconds into the song, with a
// full history of music and fields shaped by the frames before. Shared by visual-bench and the
// web build's frame-race, so that their figures are of the same work.
#pragma once

constexpr double kMusicStateTime = 4000.0;  // ms: the spiral has flown in and turns

// Puts the state back: the history and picture, the fields as the earlier frames left them,
// ElapsedTime and ExitDepthOffset. Renders the earlier frames on its first call.
void RestoreMusicState();
