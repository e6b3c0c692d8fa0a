// The drum kit and the noise sweeps. Each call plays one hit into the buses at a tick of the
// song; velocities are 0..1.
#pragma once

// Seeds the kit's noise; call before a rendering.
void ResetDrums();

// The kick also writes the duck curve that pumps the other voices.
void PlayKick(long long tick, double velocity);
void PlaySnare(long long tick, double velocity);
void PlayClap(long long tick, double velocity);
void PlayClosedHat(long long tick, double velocity);
void PlayOpenHat(long long tick, double velocity);
void PlayShaker(long long tick, double velocity);
void PlayCrash(long long tick, double velocity);

// Filtered noise rising into a downbeat, or falling away from one.
void PlayRiser(long long tick, long long lengthTicks, double velocity);
void PlayDownlifter(long long tick, long long lengthTicks, double velocity);
