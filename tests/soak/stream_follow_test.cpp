// The song followed through made-up recordings: each made of the song with one kind of fault
// laid in, and what the follower must count of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/soak/stream_follow.h"

namespace {

constexpr long kSongLength = 30000;
constexpr long kLeadIn = 5000;  // silence before the song starts, as the ring's own content

// A song with no two places alike over short stretches, and no zeros.
std::vector<int16_t> MakeSong() {
    std::vector<int16_t> song(kSongLength);
    uint32_t state = 12345;
    for (int16_t& s : song) {
        state = state * 1664525u + 1013904223u;
        s = static_cast<int16_t>(static_cast<int>(state >> 17) % 20000 + 1);
    }
    return song;
}

struct Fault {
    const char* name;
    long at;        // song position of the fault
    long silence;   // zeros inserted there
    long jump;      // then the song goes on this far from there (negative: repeats)
    long garbage;   // samples that are no song at all, inserted there
    StreamFollowed expected;  // start and songSamples are checked separately
};

void PrintTo(const Fault& f, std::ostream* out) { *out << f.name; }

class Follow : public ::testing::TestWithParam<Fault> {};

TEST_P(Follow, CountsWhatTheRecordingDidToTheSong) {
    const Fault& f = GetParam();
    const std::vector<int16_t> song = MakeSong();
    std::vector<int16_t> recording(kLeadIn, 0);
    const long played = 2 * kSongLength + 7000;  // past the loop's end, twice
    long s = 0;
    bool laidIn = false;
    for (long i = 0; i < played; ++i, ++s) {
        if (s == f.at && !laidIn) {
            laidIn = true;
            recording.insert(recording.end(), f.silence, 0);
            for (long g = 0; g < f.garbage; ++g) recording.push_back(static_cast<int16_t>(-1 - g % 7));
            s += f.jump;
        }
        recording.push_back(song[((s % kSongLength) + kSongLength) % kSongLength]);
    }
    const StreamFollowed got =
        FollowStream(recording.data(), static_cast<long>(recording.size()), song.data(), kSongLength);
    ASSERT_TRUE(got.songFound);
    EXPECT_EQ(got.start, kLeadIn);
    EXPECT_EQ(got.lostPlaces, f.expected.lostPlaces);
    EXPECT_EQ(got.insertedSilence, f.expected.insertedSilence);
    EXPECT_EQ(got.skippedSamples, f.expected.skippedSamples);
    EXPECT_EQ(got.repeats, f.expected.repeats);
    EXPECT_EQ(got.repeatedSamples, f.expected.repeatedSamples);
    EXPECT_EQ(got.longestGap, f.expected.longestGap);
    EXPECT_EQ(got.unmatched, f.expected.unmatched);
    // Every sample of the recording from the song's start is accounted for, once.
    EXPECT_EQ(got.songSamples + got.insertedSilence + got.unmatched, static_cast<long>(recording.size()) - kLeadIn);
    EXPECT_GE(got.songSamples, played - 1000);
}

StreamFollowed Expect(long lost, long silence, long skipped, long repeats, long repeated, long longest, long unmatched) {
    StreamFollowed f;
    f.lostPlaces = lost;
    f.insertedSilence = silence;
    f.skippedSamples = skipped;
    f.repeats = repeats;
    f.repeatedSamples = repeated;
    f.longestGap = longest;
    f.unmatched = unmatched;
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Follow,
    ::testing::Values(
        Fault{"Clean", -1, 0, 0, 0, Expect(0, 0, 0, 0, 0, 0, 0)},
        Fault{"SilenceInserted", 12000, 100, 0, 0, Expect(1, 100, 0, 0, 0, 100, 0)},
        Fault{"SilenceThenFurtherOn", 12000, 100, 250, 0, Expect(1, 100, 250, 0, 0, 250, 0)},
        Fault{"SamplesDropped", 12000, 0, 40, 0, Expect(1, 0, 40, 0, 0, 40, 0)},
        Fault{"Repeated", 12000, 0, -1024, 0, Expect(0, 0, 0, 1, 1024, 0, 0)},
        Fault{"SilenceThenRepeated", 12000, 300, -2048, 0, Expect(0, 300, 0, 1, 2048, 300, 0)},
        Fault{"AcrossTheLoop", kSongLength - 50, 80, 0, 0, Expect(1, 80, 0, 0, 0, 80, 0)},
        Fault{"NotTheSong", 12000, 0, 0, 900, Expect(1, 0, 60, 0, 0, 960, 960)},
        Fault{"SilenceThenNotTheSong", 12000, 200, 0, 100, Expect(1, 200, 28, 0, 0, 328, 128)}),
    [](const ::testing::TestParamInfo<Fault>& test) { return std::string(test.param.name); });

TEST(FollowStream, ARecordingWithoutTheSongFindsNothing) {
    const std::vector<int16_t> song = MakeSong();
    std::vector<int16_t> recording(20000, 3);
    EXPECT_FALSE(FollowStream(recording.data(), static_cast<long>(recording.size()), song.data(), kSongLength).songFound);
}

}  // namespace
