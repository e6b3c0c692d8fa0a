// LoadBackground and LoadSong over fixture tables serving the generated picture and song (the
// only data that passes the integrity check): the flip and the halving, and what a missing,
// short or damaged asset gives (a black picture, a silent song) without reading past its end.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/win32/embedded.h"
#include "assets/asset_digests.h"
#include "assets/asset_store.h"
#include "assets/background.h"
#include "audio/load_song.h"
#include "audio/song_playback.h"
#include "state/shared_state.h"
#include "tests/assets/generated_file.h"

namespace {

constexpr size_t kSongBytes = 2 * static_cast<size_t>(kSongLength);

// Where a changed byte is looked for: the first, one in the middle, the last.
std::vector<size_t> PlacesToDamage(size_t bytes) { return {0, bytes / 2 + 1, bytes - 1}; }

class Loaders : public ::testing::Test {
protected:
    void TearDown() override { OwnSetResourceTable(nullptr, 0); }

    // Serves the first `bytes` of `data` as the only item, from a block of exactly that size so
    // that a read past its end is caught.
    void Serve(int id, const std::vector<unsigned char>& data, size_t bytes) {
        served_ = std::make_unique<unsigned char[]>(bytes);
        std::memcpy(served_.get(), data.data(), bytes);
        item_ = {"BIN", static_cast<uint16_t>(id), served_.get(), static_cast<uint32_t>(bytes)};
        OwnSetResourceTable(&item_, 1);
    }
    void ServeNothing() { OwnSetResourceTable(&item_, 0); }

    static void FillBackgroundWithGarbage() { std::memset(BackgroundImage, 0xA5, sizeof BackgroundImage); }
    static void FillSongStateWithGarbage() {
        std::memset(SongBuffer, 0xA5, sizeof SongBuffer);
        PlayPosition = 12345;
        Volume.store(0.25);
    }
    static bool BackgroundIsBlack() {
        for (const auto& row : BackgroundImage)
            for (const uint8_t value : row)
                if (value != 0) return false;
        return true;
    }
    static bool SongIsSilent() {
        for (const int16_t sample : SongBuffer)
            if (sample != 0) return false;
        return true;
    }

private:
    std::unique_ptr<unsigned char[]> served_;
    EmbeddedResource item_{};
};

}  // namespace

TEST_F(Loaders, BackgroundIsTheFileFlippedAndHalved) {
    const std::vector<unsigned char> file = ReadGeneratedFile("background.bmp");
    ASSERT_EQ(file.size(), kBackgroundFileBytes);
    Serve(kBackgroundAssetId, file, file.size());
    FillBackgroundWithGarbage();
    LoadBackground();

    // Odd values among them, so that the halving shows its rounding down.
    int odd = 0;
    for (size_t i = kBackgroundPixelOffset; i < file.size(); ++i) odd += file[i] % 2;
    EXPECT_GT(odd, 0);
    for (int r = 0; r < 400; ++r)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(BackgroundImage[r][x], file[1078 + static_cast<size_t>(399 - r) * 640 + static_cast<size_t>(x)] >> 1)
                << r << "," << x;
}

TEST_F(Loaders, BackgroundIsBlackForAMissingShortOrDamagedPicture) {
    const std::vector<unsigned char> good = ReadGeneratedFile("background.bmp");
    ASSERT_EQ(good.size(), kBackgroundFileBytes);
    std::vector<std::vector<unsigned char>> damaged;
    for (const size_t place : PlacesToDamage(good.size())) {
        damaged.push_back(good);
        damaged.back()[place] ^= 0x10;
    }
    struct Case {
        const char* what;
        const std::vector<unsigned char>* file;  // nullptr: nothing served
        size_t servedBytes;
    };
    const Case cases[] = {
        {"missing", nullptr, 0},
        {"header only", &good, kBackgroundPixelOffset},
        {"one byte short", &good, kBackgroundFileBytes - 1},
        {"first byte changed", &damaged[0], kBackgroundFileBytes},
        {"a middle byte changed", &damaged[1], kBackgroundFileBytes},
        {"last byte changed", &damaged[2], kBackgroundFileBytes},
    };
    for (const Case& c : cases) {
        if (c.file == nullptr)
            ServeNothing();
        else
            Serve(kBackgroundAssetId, *c.file, c.servedBytes);
        FillBackgroundWithGarbage();
        LoadBackground();
        EXPECT_TRUE(BackgroundIsBlack()) << c.what;
    }
}

TEST_F(Loaders, SongIsCopiedWholeAndRewound) {
    const std::vector<unsigned char> file = ReadGeneratedFile("song.raw");
    ASSERT_EQ(file.size(), kSongBytes);
    Serve(kSongAssetId, file, file.size());
    FillSongStateWithGarbage();
    LoadSong();
    EXPECT_EQ(std::memcmp(SongBuffer, file.data(), kSongBytes), 0);
    EXPECT_EQ(PlayPosition, 0);
    EXPECT_EQ(Volume.load(), 1.0);
}

TEST_F(Loaders, SongIsSilentForAMissingShortOrDamagedSong) {
    const std::vector<unsigned char> good = ReadGeneratedFile("song.raw");
    ASSERT_EQ(good.size(), kSongBytes);
    std::vector<std::vector<unsigned char>> damaged;
    for (const size_t place : PlacesToDamage(good.size())) {
        damaged.push_back(good);
        damaged.back()[place] ^= 0x01;
    }
    struct Case {
        const char* what;
        const std::vector<unsigned char>* file;  // nullptr: nothing served
        size_t servedBytes;
    };
    const Case cases[] = {
        {"missing", nullptr, 0},
        {"one sample", &good, 2},
        {"one byte short", &good, kSongBytes - 1},
        {"first byte changed", &damaged[0], kSongBytes},
        {"a middle byte changed", &damaged[1], kSongBytes},
        {"last byte changed", &damaged[2], kSongBytes},
    };
    for (const Case& c : cases) {
        if (c.file == nullptr)
            ServeNothing();
        else
            Serve(kSongAssetId, *c.file, c.servedBytes);
        FillSongStateWithGarbage();
        LoadSong();
        EXPECT_TRUE(SongIsSilent()) << c.what;
        EXPECT_EQ(PlayPosition, 0) << c.what;
        EXPECT_EQ(Volume.load(), 1.0) << c.what;
    }
}
