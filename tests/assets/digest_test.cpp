// The digest is the low half of xxHash's XXH3 64-bit hash: the values `xxhsum -H3` prints pin it
// down, and no change to the data, however small, goes unseen.
#include "assets/digest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(AssetDigest, GivesTheLowHalfOfXxh3) {
    struct Case {
        const char* text;
        uint32_t digest;  // of xxhsum -H3's 64 bits
    };
    const Case cases[] = {
        {"", 0x38D394C2u},                                             // 2d06800538d394c2
        {"a", 0x1E964E1Fu},                                            // e6c632b61e964e1f
        {"123456789", 0x67A17DFFu},                                    // 72dcb18b67a17dff
        {"The quick brown fox jumps over the lazy dog", 0x418FB365u},  // ce7d19a5418fb365
    };
    for (const Case& c : cases) EXPECT_EQ(AssetDigest(c.text, std::strlen(c.text)), c.digest) << '"' << c.text << '"';
}

TEST(AssetDigest, SeesEveryBitOfTheData) {
    unsigned char data[64] = {};
    const uint32_t plain = AssetDigest(data, sizeof data);
    for (size_t bit = 0; bit < 8 * sizeof data; ++bit) {
        data[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
        EXPECT_NE(AssetDigest(data, sizeof data), plain) << "bit " << bit;
        data[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
    }
}

// XXH3 reads long inputs in stripes and blocks: a change in any of them, or in the tail, shows.
TEST(AssetDigest, SeesAChangeAnywhereInALongItem) {
    std::vector<unsigned char> data(1 << 20);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 2654435761u >> 13);
    const uint32_t plain = AssetDigest(data.data(), data.size());
    for (const size_t place : {size_t{0}, size_t{63}, size_t{64}, size_t{1023}, size_t{1024}, data.size() / 2,
                               data.size() - 65, data.size() - 1}) {
        data[place] ^= 0x40;
        EXPECT_NE(AssetDigest(data.data(), data.size()), plain) << "byte " << place;
        data[place] ^= 0x40;
    }
    EXPECT_NE(AssetDigest(data.data(), data.size() - 1), plain) << "one byte shorter";
}

// The copy and its digest in one pass give the plain copy and the one-pass digest, for sizes
// around the pieces it works in.
TEST(AssetDigest, CopyingAndDigestingTogetherGivesTheSame) {
    constexpr size_t kPiece = 64 * 1024;
    std::vector<unsigned char> source(3 * kPiece + 7);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<unsigned char>(i * 40503u >> 7);
    for (const size_t bytes : {size_t{0}, size_t{1}, size_t{240}, kPiece - 1, kPiece, kPiece + 1, 2 * kPiece + 5,
                               source.size()}) {
        std::vector<unsigned char> copy(source.size() + 1, 0xEE);
        const uint32_t digest = CopyAndDigest(copy.data(), source.data(), bytes);
        EXPECT_EQ(digest, AssetDigest(source.data(), bytes)) << bytes << " bytes";
        EXPECT_EQ(std::memcmp(copy.data(), source.data(), bytes), 0) << bytes << " bytes";
        EXPECT_EQ(copy[bytes], 0xEE) << "written past " << bytes << " bytes";
    }
}
