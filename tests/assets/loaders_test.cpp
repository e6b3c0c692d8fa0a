// LoadBackground and LoadSong over fixture tables serving the generated picture and song (the
// only data that passes the integrity check): the flip and the halving, and what a missing,
// short or damaged asset gives (a black picture, a silent song) without reading past its end.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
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

// An asset gone wrong: what is served of it, if anything.
struct Damage {
    std::string what;
    bool served;
    std::vector<unsigned char> data;
};

// The ways an asset goes wrong: missing, only its first `fewBytes`, one byte short, and one byte
// changed (by `flip`) at the first, one in the middle, the last.
std::vector<Damage> DamagedCopies(const std::vector<unsigned char>& good, size_t fewBytes, const char* fewWhat,
                                  unsigned char flip) {
    std::vector<Damage> damages = {
        {"missing", false, {}},
        {fewWhat, true, {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(fewBytes)}},
        {"one byte short", true, {good.begin(), good.end() - 1}},
    };
    const struct {
        const char* what;
        size_t at;
    } places[] = {{"first byte changed", 0}, {"a middle byte changed", good.size() / 2 + 1},
                  {"last byte changed", good.size() - 1}};
    for (const auto& place : places) {
        damages.push_back({place.what, true, good});
        damages.back().data[place.at] ^= flip;
    }
    return damages;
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
    void Serve(int id, const Damage& damage) {
        if (damage.served)
            Serve(id, damage.data, damage.data.size());
        else
            ServeNothing();
    }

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
    for (const Damage& damage : DamagedCopies(good, kBackgroundPixelOffset, "header only", 0x10)) {
        Serve(kBackgroundAssetId, damage);
        FillBackgroundWithGarbage();
        LoadBackground();
        EXPECT_TRUE(BackgroundIsBlack()) << damage.what;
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
    for (const Damage& damage : DamagedCopies(good, 2, "one sample", 0x01)) {
        Serve(kSongAssetId, damage);
        FillSongStateWithGarbage();
        LoadSong();
        EXPECT_TRUE(SongIsSilent()) << damage.what;
        EXPECT_EQ(PlayPosition, 0) << damage.what;
        EXPECT_EQ(Volume.load(), 1.0) << damage.what;
    }
}
