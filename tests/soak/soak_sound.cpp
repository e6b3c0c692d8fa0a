// soak-sound RECORDING SONG [END_SECONDS]: follows the song (raw 16-bit mono, looped) through a
// recording of the sound device (the same format), up to END_SECONDS into it, and prints what
// it found, one "name value" a line: where the song began, the samples played as the song, the
// places where the stream lost its place or repeated, the longest break, what fitted nowhere.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/soak/stream_follow.h"

namespace {

constexpr double kSampleRate = 44100;

bool ReadSamples(const char* path, std::vector<int16_t>* samples) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    int16_t buffer[1 << 14];
    size_t got;
    while ((got = std::fread(buffer, sizeof buffer[0], sizeof buffer / sizeof buffer[0], file)) > 0)
        samples->insert(samples->end(), buffer, buffer + got);
    std::fclose(file);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::printf("usage: soak-sound RECORDING SONG [END_SECONDS]\n"
                    "Follows the looped song through a recording (both raw signed 16-bit mono at 44,100 Hz)\n"
                    "and prints the samples played as the song, the places where the stream lost its place\n"
                    "or repeated, the longest break and what fitted nowhere.\n");
        return 0;
    }
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "soak-sound: expected RECORDING SONG [END_SECONDS] (see --help)\n");
        return 2;
    }
    std::vector<int16_t> recording;
    std::vector<int16_t> song;
    if (!ReadSamples(argv[1], &recording)) {
        std::fprintf(stderr, "soak-sound: cannot read %s\n", argv[1]);
        return 2;
    }
    if (!ReadSamples(argv[2], &song) || song.empty()) {
        std::fprintf(stderr, "soak-sound: cannot read the song %s\n", argv[2]);
        return 2;
    }
    long end = static_cast<long>(recording.size());
    if (argc == 4) {
        const double seconds = std::atof(argv[3]);
        if (seconds > 0 && seconds * kSampleRate < end) end = static_cast<long>(seconds * kSampleRate);
    }
    const StreamFollowed f = FollowStream(recording.data(), end, song.data(), static_cast<long>(song.size()));
    if (!f.songFound) {
        std::printf("song_found 0\nrecording_seconds %.1f\n", end / kSampleRate);
        return 1;
    }
    std::printf("song_found 1\n");
    std::printf("recording_seconds %.1f\n", end / kSampleRate);
    std::printf("song_start_seconds %.3f\n", f.start / kSampleRate);
    std::printf("song_samples %ld\n", f.songSamples);
    std::printf("song_seconds %.1f\n", f.songSamples / kSampleRate);
    std::printf("lost_places %ld\n", f.lostPlaces);
    std::printf("inserted_silence_samples %ld\n", f.insertedSilence);
    std::printf("skipped_samples %ld\n", f.skippedSamples);
    std::printf("repeats %ld\n", f.repeats);
    std::printf("repeated_samples %ld\n", f.repeatedSamples);
    std::printf("longest_gap_ms %.1f\n", f.longestGap * 1000 / kSampleRate);
    std::printf("unmatched_samples %ld\n", f.unmatched);
    return 0;
}
