// The composition, in A minor at 112 bars over the song's length (about 127 beats a minute).
// Seven sections of sixteen bars: intro, build, theme, second theme, breakdown, return, outro.
// The outro thins out to what the intro starts with, so the loop closes on itself.
#include "resources/song/score.h"

#include "resources/song/drums.h"
#include "resources/song/song_mix.h"
#include "resources/song/tonal_voices.h"
#include "resources/song/voice_parts.h"

namespace {

// Seven sections of 16 bars must make up kBarCount, since PlayScore finds the section by dividing
// the bar by this.
constexpr int kBarsPerSection = 16;
// The order is the playing order: PlayScore casts bar / 16 to this type. Bar 70 gives 4, the
// breakdown, at its bar 6.
enum Section { kIntro, kBuild, kTheme, kSecondTheme, kBreakdown, kReturn, kOutro };

struct Chord {
    int bass;    // MIDI note of the bass line's root
    int pad[4];  // the pad's voicing
    int arpeggio[4];
};

constexpr Chord kAMinor{33, {57, 60, 64, 71}, {69, 72, 76, 81}};
constexpr Chord kFMajor{29, {57, 60, 65, 67}, {69, 72, 77, 81}};
constexpr Chord kCMajor{36, {55, 60, 64, 71}, {67, 72, 76, 79}};
constexpr Chord kGMajor{31, {55, 59, 62, 69}, {67, 71, 74, 79}};
constexpr Chord kEMinor{28, {55, 59, 64, 67}, {67, 71, 76, 79}};

// Each progression lasts four bars and repeats four times in a section. The melody tables are
// written against the same four-bar cycle, so a change of order here changes the harmony under
// every tune that uses it.
constexpr const Chord* kMainProgression[4] = {&kAMinor, &kFMajor, &kCMajor, &kGMajor};
constexpr const Chord* kSecondProgression[4] = {&kFMajor, &kGMajor, &kEMinor, &kAMinor};
constexpr const Chord* kBreakdownProgression[4] = {&kFMajor, &kCMajor, &kGMajor, &kAMinor};

// Within each bar below, the notes run in step order, each starts where the one before ends, and
// the lengths add up to 16, as in 3+3+2+4+2+2.
struct MelodyNote {
    int step;    // sixteenth within the bar
    int length;  // sixteenths
    int note;
};

// Capacity of a bar's note array. Only the first count entries are played, and the rest are
// zero-filled, so count must match the notes listed.
constexpr int kMaxMelodyNotes = 8;
struct MelodyBar {
    int count;
    MelodyNote notes[kMaxMelodyNotes];
};

// The theme, over A minor, F, C, G: a 3-3-2 figure that climbs in its third phrase.
constexpr MelodyBar kThemeOpening = {
    6, {{0, 3, 76}, {3, 3, 76}, {6, 2, 74}, {8, 4, 72}, {12, 2, 74}, {14, 2, 76}}};
constexpr MelodyBar kThemeFall = {5, {{0, 3, 77}, {3, 3, 76}, {6, 2, 72}, {8, 6, 69}, {14, 2, 72}}};
constexpr MelodyBar kThemeTurn = {
    6, {{0, 3, 79}, {3, 3, 76}, {6, 2, 72}, {8, 4, 76}, {12, 2, 74}, {14, 2, 72}}};
constexpr MelodyBar kThemeRest = {5, {{0, 3, 74}, {3, 3, 71}, {6, 2, 67}, {8, 4, 71}, {12, 4, 74}}};
constexpr MelodyBar kThemeLift = {
    6, {{0, 3, 79}, {3, 3, 77}, {6, 2, 76}, {8, 4, 74}, {12, 2, 71}, {14, 2, 74}}};
constexpr MelodyBar kThemeHigh = {
    6, {{0, 3, 81}, {3, 3, 79}, {6, 2, 76}, {8, 2, 76}, {10, 2, 74}, {12, 4, 76}}};
constexpr MelodyBar kThemeHighFall = {
    5, {{0, 3, 77}, {3, 3, 76}, {6, 2, 74}, {8, 4, 72}, {12, 4, 69}}};
constexpr MelodyBar kThemePeak = {
    6, {{0, 3, 79}, {3, 3, 76}, {6, 2, 79}, {8, 4, 84}, {12, 2, 83}, {14, 2, 79}}};
constexpr MelodyBar kThemeHighRest = {4, {{0, 3, 83}, {3, 3, 81}, {6, 2, 79}, {8, 8, 74}}};
constexpr MelodyBar kThemeClose = {4, {{0, 3, 74}, {3, 3, 71}, {6, 2, 74}, {8, 8, 76}}};

// One entry for each bar of a section. The theme and the return play all sixteen as a lead; the
// outro takes the first four for its bells.
constexpr const MelodyBar* kThemeMelody[kBarsPerSection] = {
    &kThemeOpening, &kThemeFall, &kThemeTurn, &kThemeRest,     &kThemeOpening, &kThemeFall,
    &kThemeTurn,    &kThemeLift, &kThemeHigh, &kThemeHighFall, &kThemePeak,    &kThemeHighRest,
    &kThemeOpening, &kThemeFall, &kThemeTurn, &kThemeClose};

// The second theme, over F, G, E minor, A minor: running eighths that answer the first.
constexpr MelodyBar kSecondRun = {
    7, {{0, 2, 84}, {2, 2, 81}, {4, 2, 77}, {6, 2, 81}, {8, 3, 84}, {11, 3, 81}, {14, 2, 79}}};
constexpr MelodyBar kSecondClimb = {
    7, {{0, 2, 83}, {2, 2, 79}, {4, 2, 74}, {6, 2, 79}, {8, 3, 83}, {11, 3, 86}, {14, 2, 83}}};
constexpr MelodyBar kSecondDip = {
    6, {{0, 3, 79}, {3, 3, 76}, {6, 2, 71}, {8, 4, 76}, {12, 2, 79}, {14, 2, 83}}};
constexpr MelodyBar kSecondHome = {4, {{0, 6, 81}, {6, 2, 76}, {8, 4, 72}, {12, 4, 76}}};
constexpr MelodyBar kSecondClose = {4, {{0, 3, 81}, {3, 3, 84}, {6, 2, 83}, {8, 8, 81}}};

constexpr const MelodyBar* kSecondMelody[kBarsPerSection] = {
    &kSecondRun, &kSecondClimb, &kSecondDip, &kSecondHome,  &kSecondRun, &kSecondClimb,
    &kSecondDip, &kSecondClose, &kSecondRun, &kSecondClimb, &kSecondDip, &kSecondHome,
    &kSecondRun, &kSecondClimb, &kSecondDip, &kSecondClose};

// The breakdown's slow tune, over F, C, G, A minor.
constexpr MelodyBar kSlowRise = {4, {{0, 4, 72}, {4, 4, 77}, {8, 6, 81}, {14, 2, 79}}};
constexpr MelodyBar kSlowFall = {3, {{0, 4, 79}, {4, 4, 76}, {8, 8, 72}}};
constexpr MelodyBar kSlowReach = {4, {{0, 4, 74}, {4, 4, 79}, {8, 6, 83}, {14, 2, 81}}};
constexpr MelodyBar kSlowHome = {3, {{0, 8, 81}, {8, 4, 76}, {12, 4, 72}}};
// Indexed by the bar modulo 4, in step with kBreakdownProgression, so the tune is heard four times
// in the breakdown.
constexpr const MelodyBar* kSlowTune[4] = {&kSlowRise, &kSlowFall, &kSlowReach, &kSlowHome};

// Which chord tone the arpeggio plays on each sixteenth.
constexpr int kArpeggioPattern[kStepsPerBar] = {0, 1, 2, 3, 1, 2, 3, 2, 0, 1, 2, 3, 2, 3, 1, 2};

// The pad's cutoff, in octaves above 100 Hz, at the start of these bars; straight lines between.
// It ends where it starts, so the loop closes.
struct CutoffPoint {
    // Bar of the whole song, not of a section.
    int bar;
    double octaves;
};
// The points must stay in rising bar order, with the first at 0 and the last at kBarCount, for
// PadCutoffOctaves to find a segment for every bar.
constexpr int kPadCutoffPointCount = 9;
constexpr CutoffPoint kPadCutoff[kPadCutoffPointCount] = {{0, 2.3},  {16, 3.4}, {32, 5.0},
                                                          {48, 4.7}, {64, 5.1}, {72, 4.3},
                                                          {80, 5.3}, {96, 4.9}, {112, 2.3}};
constexpr double kPadSoundingBars = 1.75;  // a bar and its release

constexpr uint32_t kHumanSeed = 0x9E3779B9u;
constexpr double kHumanVelocitySpread = 0.12;
// Being per thread, it needs no lock, and PlayScore resets it so that each pass draws the same
// numbers.
thread_local NoiseSource Human{kHumanSeed};  // each rendering thread plays the whole score

constexpr long long kStep = kTicksPerStep;
constexpr long long kBar = kTicksPerBar;
// Three quarters of a sixteenth, so neighbouring notes of the rolling bass don't touch.
constexpr long long kBassNoteTicks = 9;
// One and a half sixteenths: a note starting on a beat's third sixteenth ends half a sixteenth
// before the next beat.
constexpr long long kOffbeatBassTicks = 18;
// Taken off the end of every lead note, so that repeated pitches are heard as separate notes.
constexpr long long kLeadGapTicks = 2;

double PadCutoffOctaves(double bar) {
    while (bar >= kBarCount) {
        bar -= kBarCount;
    }
    for (int p = 1; p < kPadCutoffPointCount; ++p) {
        // The first point at or after the bar closes the segment. Bar 0 already matches point 1,
        // so p - 1 is never negative.
        if (bar <= kPadCutoff[p].bar) {
            const CutoffPoint& from = kPadCutoff[p - 1];
            const CutoffPoint& to = kPadCutoff[p];
            const double along = (bar - from.bar) / (to.bar - from.bar);
            return from.octaves + (to.octaves - from.octaves) * along;
        }
    }
    // After the wrap the bar lies below the last point, so the loop has returned by now; this only
    // gives every path a value.
    return kPadCutoff[0].octaves;
}

// A velocity with a little of a player's unevenness.
double Played(double velocity) {
    // The number is drawn while the caller builds its arguments, before the voice decides whether
    // it reaches the span. Threads on different spans therefore draw the same sequence and agree
    // on each hit's velocity. Adding, removing or moving a call shifts the velocities of the hits
    // played after it.
    return velocity * (1.0 - kHumanVelocitySpread * NextUnit(Human));
}

// 0 at `first`, 1 at `last`, straight between.
double Ramp(int bar, int first, int last) {
    // The two tests also keep the division from meeting a zero span when first equals last.
    // Between them, Ramp(10, 8, 15) gives 2/7, about 0.29.
    if (bar <= first) {
        return 0.0;
    }
    if (bar >= last) {
        return 1.0;
    }
    return static_cast<double>(bar - first) / (last - first);
}

const Chord& ChordOfBar(Section section, int barInSection) {
    if (section == kSecondTheme) {
        return *kSecondProgression[barInSection % 4];
    }
    if (section == kBreakdown) {
        return *kBreakdownProgression[barInSection % 4];
    }
    // The intro, build, theme, return and outro share this progression.
    return *kMainProgression[barInSection % 4];
}

// The note {8, 4, 72} starts 96 ticks into the bar and lasts 48 - 2 = 46. Transpose is in
// semitones, so 12 or -12 doubles the tune an octave away.
void PlayMelodyBar(long long barTick, const MelodyBar& bar, int transpose, double velocity,
                   double brightness) {
    for (int n = 0; n < bar.count; ++n) {
        const MelodyNote& note = bar.notes[n];
        PlayLead(barTick + note.step * kStep, note.length * kStep - kLeadGapTicks,
                 note.note + transpose, velocity, brightness);
    }
}

// Reads the same tables as the lead but passes on no length, so only the notes' starts and pitches
// matter here.
void PlayBellBar(long long barTick, const MelodyBar& bar, int transpose, double velocity) {
    for (int n = 0; n < bar.count; ++n) {
        const MelodyNote& note = bar.notes[n];
        PlayBell(barTick + note.step * kStep, note.note + transpose, velocity);
    }
}

// The velocity goes in without Played, so the kicks stay even and draw nothing from Human.
void PlayFourOnTheFloor(long long barTick, double velocity) {
    for (int beat = 0; beat < kBeatsPerBar; ++beat) {
        PlayKick(barTick + beat * kTicksPerBeat, velocity);
    }
}

void PlayBackbeat(long long barTick, double velocity) {
    // Beats count from 0, so these are the bar's second and fourth.
    PlayClap(barTick + 1 * kTicksPerBeat, Played(velocity));
    PlayClap(barTick + 3 * kTicksPerBeat, Played(velocity));
}

void PlayOffbeatHats(long long barTick, double velocity) {
    for (int beat = 0; beat < kBeatsPerBar; ++beat) {
        PlayClosedHat(barTick + beat * kTicksPerBeat + 2 * kStep, Played(velocity));
    }
}

// An open hat on the offbeat between two closed ones.
void PlayOpenHats(long long barTick, double velocity) {
    for (int beat = 0; beat < kBeatsPerBar; ++beat) {
        const long long beatTick = barTick + beat * kTicksPerBeat;
        PlayClosedHat(beatTick + 1 * kStep, Played(0.6 * velocity));
        PlayOpenHat(beatTick + 2 * kStep, Played(velocity));
        PlayClosedHat(beatTick + 3 * kStep, Played(0.75 * velocity));
    }
}

void PlayShakers(long long barTick, double velocity) {
    for (int step = 0; step < kStepsPerBar; ++step) {
        // The weight is on the odd sixteenths, those between the eighths.
        const double accent = step % 2 == 1 ? 1.0 : 0.6;
        PlayShaker(barTick + step * kStep, Played(velocity * accent));
    }
}

// Three sixteenths after every kick, the last an octave up: the galloping line of the drops.
void PlayRollingBass(long long barTick, const Chord& chord, double brightness) {
    for (int step = 0; step < kStepsPerBar; ++step) {
        const int inBeat = step % kStepsPerBeat;
        // The first sixteenth of each beat is left to the kick.
        if (inBeat == 0) {
            continue;
        }
        // Over A minor each beat plays 33, 33, 45.
        const int note = inBeat == 3 ? chord.bass + 12 : chord.bass;
        const double velocity = inBeat == 1 ? 0.95 : 0.85;
        PlayBass(barTick + step * kStep, kBassNoteTicks, note, velocity, brightness);
    }
}

void PlayOffbeatBass(long long barTick, const Chord& chord, double brightness) {
    for (int beat = 0; beat < kBeatsPerBar; ++beat) {
        PlayBass(barTick + beat * kTicksPerBeat + 2 * kStep, kOffbeatBassTicks, chord.bass, 1.0,
                 brightness);
    }
}

void PlayArpeggio(long long barTick, const Chord& chord, double velocity, double brightness) {
    // The accent falls on the first sixteenth of each beat, whichever chord tone the pattern picks
    // there. The pattern's entries index the chord's four notes and must stay within 0 to 3.
    for (int step = 0; step < kStepsPerBar; ++step) {
        const double accent = step % 4 == 0 ? 1.0 : 0.75;
        PlayPluck(barTick + step * kStep, chord.arpeggio[kArpeggioPattern[step]],
                  Played(velocity * accent), brightness);
    }
}

// Snare hits on every `spacing` sixteenths from `firstStep`, swelling from one velocity to another.
void PlaySnareRun(long long barTick, int firstStep, int spacing, double from, double to) {
    // Rounds up, so that every hit starting inside the bar counts: from step 0 with spacing 2, (16
    // + 1) / 2 = 8 hits, the last on step 14.
    const int hits = (kStepsPerBar - firstStep + spacing - 1) / spacing;
    for (int h = 0; h < hits; ++h) {
        // A single hit plays at the final velocity, which also avoids dividing by zero. Four hits
        // from 0.35 to 0.7 come at about 0.35, 0.47, 0.58 and 0.7.
        const double along = hits > 1 ? static_cast<double>(h) / (hits - 1) : 1.0;
        PlaySnare(barTick + (firstStep + h * spacing) * kStep, from + (to - from) * along);
    }
}

void PlayClapRun(long long barTick, int spacing, int endStep, double from, double to) {
    // The end step is exclusive: spacing 1 and end 12 give 12 claps, the last on step 11.
    const int hits = endStep / spacing;
    for (int h = 0; h < hits; ++h) {
        const double along = hits > 1 ? static_cast<double>(h) / (hits - 1) : 1.0;
        PlayClap(barTick + h * spacing * kStep, from + (to - from) * along);
    }
}

// Takes the bar of the song for the cutoff curve. The sweep runs to the end of the release, so it
// overlaps the start of the next bar's pad.
void PlayPadBar(int bar, long long barTick, const Chord& chord, double velocity) {
    PlayPad(barTick, kBar, chord.pad, 4, velocity, PadCutoffOctaves(bar),
            PadCutoffOctaves(bar + kPadSoundingBars));
}

// In the section players, bar counts from the song's start and b from the section's. Here the
// layers come in every four bars: hats at 4, shakers at 8, claps at 12.
void PlayIntroBar(int bar, int b, long long tick, const Chord& chord) {
    if (b == 0) {
        PlayCrash(tick, 0.55);
    }
    PlayOffbeatBass(tick, chord, 0.35 + 0.35 * Ramp(b, 0, 15));
    PlayPadBar(bar, tick, chord, 0.85);
    if (b >= 4) {
        PlayOffbeatHats(tick, 0.55 + 0.25 * Ramp(b, 4, 8));
    }
    if (b >= 8) {
        PlayShakers(tick, 0.5 + 0.4 * Ramp(b, 8, 15));
    }
    if (b >= 12) {
        PlayBackbeat(tick, 0.7);
    }
    if (b == 15) {
        // Fills the last beat with four sixteenths that lead into the build.
        PlaySnareRun(tick, 12, 1, 0.35, 0.7);
    }
}

void PlayBuildBar(int bar, int b, long long tick, const Chord& chord) {
    if (b == 0) {
        PlayCrash(tick, 0.7);
    }
    // The last bar has no bass, and KickVelocity rests the kick there too, which leaves room for
    // the snares and the riser before the theme.
    if (b < 15) {
        PlayRollingBass(tick, chord, 0.55 + 0.45 * Ramp(b, 0, 14));
    }
    PlayPadBar(bar, tick, chord, 0.9);
    // The brightness reaches 1.0 in bar 15, the value the theme's groove goes on with.
    PlayArpeggio(tick, chord, 0.8, 0.1 + 0.9 * Ramp(b, 0, 15));
    PlayShakers(tick, 0.9);
    if (b < 4) {
        PlayOffbeatHats(tick, 0.8);
    } else {
        PlayOpenHats(tick, 0.4 + 0.3 * Ramp(b, 4, 12));
    }
    if (b < 12) {
        PlayBackbeat(tick, 0.85);
    } else if (b < 14) {
        // Two bars of eighths, 0.3 to 0.45 and then 0.45 to 0.6, each starting at the level the
        // last one ended on.
        PlaySnareRun(tick, 0, 2, 0.3 + 0.15 * (b - 12), 0.45 + 0.15 * (b - 12));
    } else {
        // Two bars of sixteenths, 0.5 to 0.7 and then 0.7 to 1.0.
        PlaySnareRun(tick, 0, 1, 0.5 + 0.2 * (b - 14), 0.7 + 0.3 * (b - 14));
    }
    if (b == 12) {
        // Four bars from bar 12 end exactly where the next section begins.
        PlayRiser(tick, 4 * kBar, 1.0);
    }
}

// The full groove under the themes.
void PlayDropBar(int bar, int b, long long tick, const Chord& chord) {
    if (b == 0 || b == 8) {
        PlayCrash(tick, 0.9);
    }
    PlayRollingBass(tick, chord, 1.0);
    PlayPadBar(bar, tick, chord, 1.0);
    PlayArpeggio(tick, chord, 0.7, 1.0);
    PlayBackbeat(tick, 1.0);
    PlayOpenHats(tick, 0.7);
    PlayShakers(tick, 1.0);
    if (b == 15) {
        PlaySnareRun(tick, 12, 1, 0.5, 0.9);
    }
}

void PlayBreakdownBar(int bar, int b, long long tick, const Chord& chord) {
    if (b == 0) {
        PlayCrash(tick, 1.0);
        PlayDownlifter(tick, 2 * kBar, 0.9);
    }
    PlayPadBar(bar, tick, chord, 1.1);
    PlaySubBass(tick, kBar, chord.bass, 0.9);
    const MelodyBar& tune = *kSlowTune[b % 4];
    if (b < 8) {
        PlayBellBar(tick, tune, 0, 0.9);
    } else {
        // In the second half the lead takes over the tune, and the bells move an octave up and
        // drop to a quiet echo of it.
        PlayBellBar(tick, tune, 12, 0.35);
        PlayMelodyBar(tick, tune, 0, 0.8, 0.35 + 0.65 * Ramp(b, 8, 15));
        PlayOffbeatHats(tick, 0.4 + 0.4 * Ramp(b, 8, 15));
    }
    // The claps gather pace into the return, and stop a beat short of it.
    if (b >= 8 && b < 12) {
        // Quarter notes rising from 0.3 in bar 8 to 0.5 at the end of bar 11; eighths then take
        // over at 0.5, and sixteenths at 0.7.
        PlayClapRun(tick, 4, kStepsPerBar, 0.3 + 0.05 * (b - 8), 0.35 + 0.05 * (b - 8));
    } else if (b >= 12 && b < 14) {
        PlayClapRun(tick, 2, kStepsPerBar, 0.5 + 0.1 * (b - 12), 0.6 + 0.1 * (b - 12));
    } else if (b == 14) {
        PlayClapRun(tick, 1, kStepsPerBar, 0.7, 0.85);
    } else if (b == 15) {
        // Twelve sixteenths end after the third beat, leaving the fourth without claps.
        PlayClapRun(tick, 1, 12, 0.85, 1.0);
    }
    if (b == 12) {
        PlayRiser(tick, 4 * kBar, 1.0);
    }
}

void PlayOutroBar(int bar, int b, long long tick, const Chord& chord) {
    if (b == 0) {
        PlayCrash(tick, 0.9);
    }
    if (b < 8) {
        PlayRollingBass(tick, chord, 1.0 - 0.4 * Ramp(b, 0, 7));
        // Falls to 0.1 in bar 7, the brightness the build's arpeggio starts from.
        PlayArpeggio(tick, chord, 0.7, 1.0 - 0.9 * Ramp(b, 0, 7));
        PlayBackbeat(tick, 0.9);
        PlayOpenHats(tick, 0.7 - 0.3 * Ramp(b, 0, 7));
    } else {
        // The ramp ends at 16, one past the last bar, so bar 15 has about 0.39 and the next step
        // down is the 0.35 of the intro's first bar.
        PlayOffbeatBass(tick, chord, 0.7 - 0.35 * Ramp(b, 8, 16));
        if (b < 12) {
            PlayOffbeatHats(tick, 0.8 - 0.25 * Ramp(b, 8, 12));
        }
    }
    if (b >= 4 && b < 8) {
        // Bars 4 to 7 take theme bars 0 to 3. Both cycles are at the same place modulo 4, so the
        // bells fit the chords.
        PlayBellBar(tick, *kThemeMelody[b - 4], 0, 0.45);
    }
    if (b < 12) {
        PlayShakers(tick, 0.9 - 0.4 * Ramp(b, 4, 12));
    }
    PlayPadBar(bar, tick, chord, 0.85);
    if (b == 15) {
        // The same fill as at the end of the intro, here leading across the loop into bar 0.
        PlaySnareRun(tick, 12, 1, 0.35, 0.7);
    }
}

// How hard the kick plays in a bar: 0 for a rest (the build's last bar and the breakdown). It
// comes in a little softer than in the drops, and leaves the same way.
double KickVelocity(Section section, int b) {
    switch (section) {
        case kIntro:
            return 0.8 + 0.15 * Ramp(b, 0, 15);
        case kBuild:
            return b < kBarsPerSection - 1 ? 0.95 : 0.0;
        case kBreakdown:
            return 0.0;
        case kOutro:
            // Full until bar 7, then down to about 0.82 in bar 15, one step above the 0.8 the
            // intro opens with.
            return 1.0 - 0.2 * Ramp(b, 7, 16);
        // The theme, the second theme and the return.
        default:
            return 1.0;
    }
}

}  // namespace

// Makes two passes over the bars, first the kicks and then everything else, writing through the
// voices into the calling thread's CurrentSpan, which must be set beforehand. The order of the
// calls is part of the result: it fixes both the numbers Played draws and the order in which
// samples are summed.
void PlayScore() {
    // Without this, a thread's second span would go on from where its first left the sequence, and
    // hits crossing a span boundary would change velocity there.
    Human.state = kHumanSeed;
    // The kicks go first: every other voice reads the duck curve they leave.
    for (int bar = 0; bar < kBarCount; ++bar) {
        const Section section = static_cast<Section>(bar / kBarsPerSection);
        const double velocity = KickVelocity(section, bar % kBarsPerSection);
        // A rest must skip the call: the velocity 0 stands for no kick at all, so the bar gets no
        // ducking either.
        if (velocity > 0.0) {
            PlayFourOnTheFloor(static_cast<long long>(bar) * kBar, velocity);
        }
    }
    for (int bar = 0; bar < kBarCount; ++bar) {
        const Section section = static_cast<Section>(bar / kBarsPerSection);
        const int b = bar % kBarsPerSection;
        const long long tick = static_cast<long long>(bar) * kBar;
        const Chord& chord = ChordOfBar(section, b);
        switch (section) {
            case kIntro:
                PlayIntroBar(bar, b, tick, chord);
                break;
            case kBuild:
                PlayBuildBar(bar, b, tick, chord);
                break;
            case kTheme:
                PlayDropBar(bar, b, tick, chord);
                PlayMelodyBar(tick, *kThemeMelody[b], 0, 1.0, 1.0);
                break;
            case kSecondTheme:
                PlayDropBar(bar, b, tick, chord);
                PlayMelodyBar(tick, *kSecondMelody[b], 0, 1.0, 1.0);
                if (b >= 8) {
                    // A quieter second lead an octave below thickens the last eight bars.
                    PlayMelodyBar(tick, *kSecondMelody[b], -12, 0.5, 0.8);
                }
                break;
            case kBreakdown:
                PlayBreakdownBar(bar, b, tick, chord);
                break;
            case kReturn:
                PlayDropBar(bar, b, tick, chord);
                PlayMelodyBar(tick, *kThemeMelody[b], 0, 1.0, 1.0);
                // The return is the theme again with an octave doubling above, and bells join from
                // its ninth bar.
                PlayMelodyBar(tick, *kThemeMelody[b], 12, 0.4, 0.9);
                if (b >= 8) {
                    PlayBellBar(tick, *kThemeMelody[b], 0, 0.3);
                }
                break;
            case kOutro:
                PlayOutroBar(bar, b, tick, chord);
                break;
        }
    }
}
