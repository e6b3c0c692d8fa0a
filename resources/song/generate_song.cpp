// The song from score to samples: voices, effects, the master's saturation and the scaling to
// the final peak.
#include "resources/song/generate_song.h"

#include <cmath>
#include <cstdio>

#include "resources/song/drums.h"
#include "resources/song/effects.h"
#include "resources/song/score.h"
#include "resources/song/song_mix.h"
#include "resources/song/tonal_voices.h"
#include "resources/song/voice_parts.h"

namespace {

// The mix's RMS going into the saturator: loud enough that only the peaks are rounded off.
constexpr double kSaturatorInputRms = 0.17;
// Just under kSongPeakLimit, so that rounding can never reach it.
constexpr double kTargetPeak = 29000.0;

unsigned char SongBytes[kSongByteCount];

// Nearest integer, halves away from zero.
int16_t RoundToSample(double value) {
    if (value >= 0.0) {
        return static_cast<int16_t>(static_cast<int>(value + 0.5));
    }
    return static_cast<int16_t>(-static_cast<int>(0.5 - value));
}

}  // namespace

void GenerateSong(int16_t* samples) {
    ClearMix();
    ResetDrums();
    ResetTonalVoices();
    PlayScore();
    RunEcho();
    RunReverb();
    RunDcBlocker();

    double power = 0.0;
    for (int i = 0; i < kSongSampleCount; ++i) {
        power += MixBus[i] * MixBus[i];
    }
    const double rms = std::sqrt(power / kSongSampleCount);
    const double drive = rms > 0.0 ? kSaturatorInputRms / rms : 0.0;
    double peak = 0.0;
    for (int i = 0; i < kSongSampleCount; ++i) {
        const double shaped = SoftSaturate(drive * MixBus[i]);
        MixBus[i] = shaped;
        const double magnitude = shaped < 0.0 ? -shaped : shaped;
        if (magnitude > peak) {
            peak = magnitude;
        }
    }
    const double scale = peak > 0.0 ? kTargetPeak / peak : 0.0;
    for (int i = 0; i < kSongSampleCount; ++i) {
        samples[i] = RoundToSample(MixBus[i] * scale);
    }
}

void EncodeSong(const int16_t* samples, unsigned char* bytes) {
    for (int i = 0; i < kSongSampleCount; ++i) {
        const uint16_t word = static_cast<uint16_t>(samples[i]);
        bytes[2 * i] = static_cast<unsigned char>(word & 0xFFu);
        bytes[2 * i + 1] = static_cast<unsigned char>(word >> 8);
    }
}

bool WriteSongFile(const char* path, const int16_t* samples) {
    EncodeSong(samples, SongBytes);
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::perror(path);
        return false;
    }
    const bool written = std::fwrite(SongBytes, 1, kSongByteCount, file) == kSongByteCount;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::fprintf(stderr, "%s: could not write all %d bytes\n", path, kSongByteCount);
        return false;
    }
    return true;
}
