// LoadBackground and LoadSong over fixture tables: the flip and the halving, and what a missing,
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
#include "tests/assets/crc_forge.h"
#include "visual/surfaces.h"

namespace {

constexpr size_t kSongBytes = 2 * static_cast<size_t>(kSongLength);
constexpr size_t kPicturePatchOffset = kBackgroundPixelOffset - 4;  // the last palette entry: never read

// A picture with distinct values per row and column, forged to pass the integrity check.
std::vector<unsigned char> MakePictureFixture() {
    std::vector<unsigned char> file(kBackgroundFileBytes);
    for (size_t i = kBackgroundPixelOffset; i < file.size(); ++i) {
        const size_t pixel = i - kBackgroundPixelOffset;
        file[i] = static_cast<unsigned char>(pixel % 640 * 3 + pixel / 640 * 7);
    }
    file[256438] = 255;  // the top-left pixel
    file[1078] = 1;      // the bottom-left pixel
    ForceCrc32(file.data(), file.size(), kPicturePatchOffset, kBackgroundDigest);
    return file;
}

// A song of distinct, non-zero samples, forged to pass the integrity check.
std::vector<unsigned char> MakeSongFixture() {
    std::vector<unsigned char> file(kSongBytes);
    for (size_t i = 0; i < kSongLength; ++i) {
        const uint16_t sample = static_cast<uint16_t>(i * 40503u + 1);
        file[2 * i] = static_cast<unsigned char>(sample & 0xFF);
        file[2 * i + 1] = static_cast<unsigned char>(sample >> 8);
    }
    ForceCrc32(file.data(), file.size(), kSongBytes - 4, kSongDigest);
    return file;
}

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
    const std::vector<unsigned char> file = MakePictureFixture();
    Serve(kBackgroundAssetId, file, file.size());
    FillBackgroundWithGarbage();
    LoadBackground();

    struct Case {
        int row, column;
        size_t fileOffset;
        uint8_t expected;
    };
    const Case cases[] = {
        {0, 0, 256438, 127},  // the top-left comes from the last stored row; 255 halves to 127
        {399, 0, 1078, 0},    // the bottom-left from the first; 1 halves to 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BackgroundImage[c.row][c.column], c.expected) << c.row << "," << c.column;
        EXPECT_EQ(file[c.fileOffset] >> 1, c.expected);
    }
    for (int r = 0; r < 400; ++r)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(BackgroundImage[r][x], file[1078 + static_cast<size_t>(399 - r) * 640 + static_cast<size_t>(x)] >> 1)
                << r << "," << x;
}

TEST_F(Loaders, BackgroundIsBlackForAMissingShortOrDamagedPicture) {
    const std::vector<unsigned char> good = MakePictureFixture();
    std::vector<unsigned char> damaged = good;
    damaged[200000] ^= 0x10;
    struct Case {
        const char* what;
        const std::vector<unsigned char>* file;  // nullptr: nothing served
        size_t servedBytes;
    };
    const Case cases[] = {
        {"missing", nullptr, 0},
        {"header only", &good, kBackgroundPixelOffset},
        {"one byte short", &good, kBackgroundFileBytes - 1},
        {"damaged", &damaged, kBackgroundFileBytes},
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
    const std::vector<unsigned char> file = MakeSongFixture();
    Serve(kSongAssetId, file, file.size());
    FillSongStateWithGarbage();
    LoadSong();
    EXPECT_EQ(std::memcmp(SongBuffer, file.data(), kSongBytes), 0);
    EXPECT_EQ(PlayPosition, 0);
    EXPECT_EQ(Volume.load(), 1.0);
}

TEST_F(Loaders, SongIsSilentForAMissingShortOrDamagedSong) {
    const std::vector<unsigned char> good = MakeSongFixture();
    std::vector<unsigned char> damaged = good;
    damaged[1000] ^= 0x01;
    struct Case {
        const char* what;
        const std::vector<unsigned char>* file;  // nullptr: nothing served
        size_t servedBytes;
    };
    const Case cases[] = {
        {"missing", nullptr, 0},
        {"one sample", &good, 2},
        {"one byte short", &good, kSongBytes - 1},
        {"damaged", &damaged, kSongBytes},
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
