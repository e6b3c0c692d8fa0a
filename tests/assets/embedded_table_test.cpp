// The items linked into the executable: served by identifier with the generated files' exact
// bytes, and loaded from there by the show's own loaders.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/platform.h"
#include "assets/asset_store.h"
#include "assets/background.h"
#include "audio/load_song.h"
#include "state/shared_state.h"
#include "tests/assets/generated_file.h"

namespace {

void ExpectServedAs(const std::vector<unsigned char>& expected, const unsigned char* served, uint32_t size) {
    ASSERT_NE(served, nullptr);
    ASSERT_EQ(size, expected.size());
    EXPECT_EQ(std::memcmp(served, expected.data(), expected.size()), 0);
}

}  // namespace

TEST(EmbeddedItems, ServeThePictureAndTheSongAsGenerated) {
    const struct {
        int id;
        const char* file;
    } cases[] = {{kBackgroundAssetId, "background.bmp"}, {kSongAssetId, "song.raw"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        uint32_t size = 0;
        const unsigned char* served = LoadAsset(c.id, &size);
        ExpectServedAs(ReadGeneratedFile(c.file), served, size);
        EXPECT_EQ(LoadAsset(c.id + 0x10000), served) << "only the identifier's low 16 bits count";
    }
}

TEST(EmbeddedItems, AnUnknownIdentifierGivesNothing) {
    uint32_t size = 1;
    EXPECT_EQ(LoadAsset(136, &size), nullptr);
    EXPECT_EQ(size, 0u);
}

// As a resource compiler stores an .ico: the image as icon 1 and a directory as group 141.
TEST(EmbeddedItems, ServeTheIconAsImageAndGroup) {
    const std::vector<unsigned char> ico = ReadGeneratedFile("icon.ico");
    ASSERT_EQ(ico.size(), 766u);
    const HMODULE module = GetModuleHandleA(nullptr);

    const HRSRC image = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(3));
    ExpectServedAs(std::vector<unsigned char>(ico.begin() + 22, ico.end()),
                   static_cast<const unsigned char*>(LockResource(LoadResource(module, image))),
                   SizeofResource(module, image));

    std::vector<unsigned char> directory(ico.begin(), ico.begin() + 18);
    directory.push_back(1);  // the image's id, 16 bits
    directory.push_back(0);
    const HRSRC group = FindResourceA(module, MAKEINTRESOURCEA(141), MAKEINTRESOURCEA(14));
    ExpectServedAs(directory, static_cast<const unsigned char*>(LockResource(LoadResource(module, group))),
                   SizeofResource(module, group));
}

TEST(EmbeddedItems, LoadIntoTheShowsBuffers) {
    const std::vector<unsigned char> bmp = ReadGeneratedFile("background.bmp");
    ASSERT_EQ(bmp.size(), kBackgroundFileBytes);
    LoadBackground();
    int differences = 0;
    for (int r = 0; r < 400; ++r)
        for (int x = 0; x < 640; ++x)
            differences += BackgroundImage[r][x] != bmp[1078 + static_cast<size_t>(399 - r) * 640 + static_cast<size_t>(x)] >> 1;
    EXPECT_EQ(differences, 0);

    const std::vector<unsigned char> song = ReadGeneratedFile("song.raw");
    ASSERT_EQ(song.size(), 2u * kSongLength);
    std::memset(SongBuffer, 0xA5, sizeof SongBuffer);
    LoadSong();
    EXPECT_EQ(std::memcmp(SongBuffer, song.data(), song.size()), 0);
}
