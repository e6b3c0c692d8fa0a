// The pitched instruments. Notes are MIDI numbers, velocities 0..1, and brightness scales how far
// a filter opens (1 = the sound's full colour).
#pragma once

// Seeds the oscillators' starting phases; call before a rendering.
void ResetTonalVoices();

void PlayBass(long long tick, long long lengthTicks, int note, double velocity, double brightness);
void PlaySubBass(long long tick, long long lengthTicks, int note, double velocity);
// A chord of detuned saws under one low-pass whose cutoff glides between two values, given in
// octaves above 100 Hz, over the chord's whole sounding time.
void PlayPad(long long tick, long long lengthTicks, const int* notes, int noteCount,
             double velocity, double cutoffOctavesStart, double cutoffOctavesEnd);
void PlayPluck(long long tick, int note, double velocity, double brightness);
void PlayLead(long long tick, long long lengthTicks, int note, double velocity, double brightness);
void PlayBell(long long tick, int note, double velocity);
