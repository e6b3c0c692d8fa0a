// The generated song as the program plays it: the file's layout, its levels, the loop's seam,
// the shape of the arrangement, and the same bytes on every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>

#include "resources/song/generate_song.h"

namespace {

// The song's CRC-32, a fingerprint of the generator's output kept apart from the program's own
// integrity digest (assets/asset_digests.h). A change in the music, or a generator that stops
// being deterministic, changes both: then update them together.
constexpr uint32_t kSongCrc32 = 0x7FA9DD42u;

constexpr double kFullScale = 32768.0;
constexpr int kBars = 112;

int16_t Song[kSongSampleCount];
unsigned char SongBytes[kSongByteCount];
unsigned char ReadBack[kSongByteCount];

// IEEE CRC-32: reflected, polynomial 0xEDB88320, initial and final value 0xFFFFFFFF.
uint32_t Crc32(const unsigned char* bytes, size_t count) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return crc ^ 0xFFFFFFFFu;
}

int Magnitude(int16_t sample) {
    return sample < 0 ? -static_cast<int>(sample) : sample;
}

// First sample of a bar, as the generator lays the bars out (bar kBars is the end).
int BarStart(int bar) {
    return static_cast<int>(static_cast<long long>(bar) * kSongSampleCount / kBars);
}

double RmsDbfs(int first, int end) {
    double power = 0.0;
    for (int i = first; i < end; ++i) {
        power += static_cast<double>(Song[i]) * Song[i];
    }
    return 20.0 * std::log10(std::sqrt(power / (end - first)) / kFullScale);
}

void DecodeSong(const unsigned char* bytes, int16_t* samples) {
    for (int i = 0; i < kSongSampleCount; ++i) {
        samples[i] = static_cast<int16_t>(static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    }
}

class GeneratedSong : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const unsigned char* bytes = GenerateSong(SongRendering{});
        std::copy_n(bytes, kSongByteCount, SongBytes);
        DecodeSong(SongBytes, Song);
    }
};

TEST(Crc32, MatchesTheStandardCheckValue) {
    const unsigned char check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(Crc32(check, sizeof check), 0xCBF43926u);
}

TEST_F(GeneratedSong, FileHoldsEverySampleLowByteFirst) {
    const std::string path =
        (std::filesystem::temp_directory_path() / "qz_song_test_output.raw").string();
    ASSERT_TRUE(WriteSongFile(path.c_str(), SongBytes));
    ASSERT_EQ(std::filesystem::file_size(path), static_cast<uintmax_t>(kSongByteCount));

    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    const size_t read = std::fread(ReadBack, 1, kSongByteCount, file);
    std::fclose(file);
    std::filesystem::remove(path);
    ASSERT_EQ(read, static_cast<size_t>(kSongByteCount));
    EXPECT_EQ(std::memcmp(ReadBack, SongBytes, kSongByteCount), 0);

    // Signed samples, low byte first: the bytes of a negative sample end in a high byte >= 0x80.
    bool sawNegative = false;
    for (int i = 0; i < kSongSampleCount && !sawNegative; ++i) {
        sawNegative = Song[i] < 0 && SongBytes[2 * i + 1] >= 0x80 &&
                      SongBytes[2 * i] == (static_cast<uint16_t>(Song[i]) & 0xFFu);
    }
    EXPECT_TRUE(sawNegative);
}

TEST_F(GeneratedSong, PeakSitsJustUnderMinusOneDbfsAndNothingIsClipped) {
    int peak = 0;
    for (int i = 0; i < kSongSampleCount; ++i) {
        const int m = Magnitude(Song[i]);
        peak = m > peak ? m : peak;
    }
    EXPECT_LE(peak, kSongPeakLimit);
    // Normalised to the ceiling, not left quiet.
    EXPECT_GE(peak, 0.95 * kSongPeakLimit);

    // A clipped or brick-wall limited song piles samples up at its peak; this one only
    // touches it.
    int nearPeak = 0;
    for (int i = 0; i < kSongSampleCount; ++i) {
        nearPeak += Magnitude(Song[i]) >= 0.98 * peak;
    }
    EXPECT_LT(nearPeak, kSongSampleCount / 20000) << nearPeak << " samples within 2% of the peak";
}

TEST_F(GeneratedSong, LoudnessIsThatOfElectronicMusicWithNoDcOffset) {
    const double rms = RmsDbfs(0, kSongSampleCount);
    std::printf("RMS %.2f dBFS\n", rms);
    EXPECT_GE(rms, -16.0);
    EXPECT_LE(rms, -12.0);

    double sum = 0.0;
    for (int i = 0; i < kSongSampleCount; ++i) {
        sum += Song[i];
    }
    const double mean = sum / kSongSampleCount;
    std::printf("mean %.3f\n", mean);
    EXPECT_LT(std::fabs(mean), 8.0);  // below -72 dBFS
}

TEST_F(GeneratedSong, LastSampleRunsIntoTheFirst) {
    // The step from the last sample to the first, against the steps just before and after it.
    constexpr int kNeighbourhood = kSongSampleRate / 20;  // samples on each side
    double totalStep = 0.0;
    for (int i = kSongSampleCount - kNeighbourhood + 1; i < kSongSampleCount; ++i) {
        totalStep += std::fabs(static_cast<double>(Song[i]) - Song[i - 1]);
    }
    for (int i = 1; i < kNeighbourhood; ++i) {
        totalStep += std::fabs(static_cast<double>(Song[i]) - Song[i - 1]);
    }
    const double typicalStep = totalStep / (2 * (kNeighbourhood - 1));
    const double seamStep = std::fabs(static_cast<double>(Song[0]) - Song[kSongSampleCount - 1]);
    std::printf("seam step %.0f, typical step around it %.1f\n", seamStep, typicalStep);
    EXPECT_LE(seamStep, 3.0 * typicalStep);

    // No jump in level either: the last beat and the first are alike.
    const int beat = BarStart(1) / 4;
    const double endLevel = RmsDbfs(kSongSampleCount - beat, kSongSampleCount);
    const double startLevel = RmsDbfs(0, beat);
    EXPECT_NEAR(endLevel, startLevel, 2.0);
}

TEST_F(GeneratedSong, ArrangementRisesFallsAndReturns) {
    // Sixteen-bar sections: intro, build, theme, second theme, breakdown, return, outro.
    double section[7];
    for (int s = 0; s < 7; ++s) {
        section[s] = RmsDbfs(BarStart(16 * s), BarStart(16 * s + 16));
        std::printf("section %d: %.1f dBFS\n", s, section[s]);
    }
    EXPECT_GT(section[1], section[0] + 0.5);  // the build grows out of the intro
    EXPECT_GT(section[2], section[1] + 0.5);  // and the theme out of the build
    EXPECT_LT(section[4], section[2] - 3.0);  // the breakdown falls away
    EXPECT_GT(section[5], section[4] + 3.0);  // and the return comes back
    EXPECT_LT(section[6], section[5] - 1.0);  // the outro thins out

    // The kick and the bass carry the song: most of its power lies below 150 Hz, where the
    // spiral's radius swings widest.
    const double pole = std::exp(-2.0 * 3.141592653589793 * 150.0 / kSongSampleRate);
    double low = 0.0;
    double lowPower = 0.0;
    double power = 0.0;
    for (int i = 0; i < kSongSampleCount; ++i) {
        low = Song[i] + pole * (low - Song[i]);
        lowPower += low * low;
        power += static_cast<double>(Song[i]) * Song[i];
    }
    std::printf("power below 150 Hz: %.0f%%\n", 100.0 * lowPower / power);
    EXPECT_GT(lowPower, 0.5 * power);
}

TEST_F(GeneratedSong, GivesTheSongsBytes) {
    const uint32_t crc = Crc32(SongBytes, kSongByteCount);
    std::printf("CRC-32 of the song: 0x%08X\n", crc);
    EXPECT_EQ(crc, kSongCrc32);
}

struct RenderingCase {
    const char* name;
    SongRendering how;
    int renders;  // 1 where the room's guess is taken
};

void PrintTo(const RenderingCase& c, std::ostream* out) { *out << c.name; }

// However the work is shared (threads, spans, whether the room's guess is taken), the bytes of
// one pass over the whole song.
const RenderingCase kRenderings[] = {
    {"FourThreads", {4, kSongSpanSamples, kRoomChecks, nullptr}, 1},
    {"ThreeThreadsOddSpans", {3, 100003, kRoomChecks, nullptr}, 1},
    {"TwoThreadsLongSpans", {2, 1 << 20, kRoomChecks, nullptr}, 1},
    // The guess is checked too briefly to be taken (the room settles in about 5 s): rendered again.
    {"GuessNotTaken", {4, kSongSpanSamples, 2, nullptr}, 2},
    {"NoGuess", {2, kSongSpanSamples, 0, nullptr}, 2},
};

class SongRenderings : public ::testing::TestWithParam<RenderingCase> {};

TEST_P(SongRenderings, GiveTheSameBytes) {
    const RenderingCase& c = GetParam();
    std::atomic<int> spansDone{0};
    SongRendering how = c.how;
    how.spansDone = &spansDone;
    const unsigned char* bytes = GenerateSong(how);
    EXPECT_EQ(Crc32(bytes, kSongByteCount), kSongCrc32) << c.name;
    EXPECT_EQ(spansDone.load(), c.renders * SongSpanCount(how)) << "spans rendered";
}

INSTANTIATE_TEST_SUITE_P(Shared, SongRenderings, ::testing::ValuesIn(kRenderings),
                         [](const ::testing::TestParamInfo<RenderingCase>& tested) {
                             return std::string(tested.param.name);
                         });

}  // namespace
