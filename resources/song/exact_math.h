// Elementary functions made of + - * / alone. Every step is a correctly rounded IEEE operation in
// a fixed order, so the song's bytes do not depend on the compiler or its mathematics library.
#pragma once

// sin(2 pi turns) and cos(2 pi turns); error below 1e-14 for |turns| < 2^20.
double SineOfTurns(double turns);
double CosineOfTurns(double turns);

// tan(2 pi turns) for |turns| < 0.25.
double TangentOfTurns(double turns);

// e^x for |x| < 700; relative error below 1e-13 for |x| < 60.
double Exponential(double x);

double PowerOfTwo(double x);

// Equal temperament around A4 = 440 Hz (MIDI note 69).
double NoteHertz(double midiNote);

// The per-sample factor that shrinks a value to 1/e in `seconds`.
double DecayPerSample(double seconds);
