// Shapes shared by the instruments' amplitude envelopes.
#pragma once

// 0 -> 1 over the first `rampSamples`, then 1.
inline double RampIn(int sample, int rampSamples) {
    return sample < rampSamples ? static_cast<double>(sample) / rampSamples : 1.0;
}

// 1, then 1 -> 0 over the last `fadeSamples` of `length`, so every voice ends on silence.
inline double FadeOut(int sample, int length, int fadeSamples) {
    const int left = length - sample;
    return left < fadeSamples ? static_cast<double>(left) / fadeSamples : 1.0;
}
