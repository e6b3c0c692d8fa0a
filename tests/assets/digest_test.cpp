// The digest is the IEEE CRC-32 that zip and PNG use: its published check values pin it down.
#include "assets/digest.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/assets/crc_forge.h"

TEST(Crc32, GivesTheStandardCheckValues) {
    struct Case {
        const char* text;
        uint32_t crc;
    };
    const Case cases[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const Case& c : cases) EXPECT_EQ(Crc32(c.text, std::strlen(c.text)), c.crc) << '"' << c.text << '"';
}

TEST(Crc32, SeesEveryBitOfTheData) {
    unsigned char data[64] = {};
    const uint32_t plain = Crc32(data, sizeof data);
    for (size_t bit = 0; bit < 8 * sizeof data; ++bit) {
        data[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
        EXPECT_NE(Crc32(data, sizeof data), plain) << "bit " << bit;
        data[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
    }
}

// The loader tests lean on the forge, so it is checked on its own: any patch place, any target.
TEST(Crc32, ForgeReachesAnyWantedValue) {
    unsigned char data[100];
    for (size_t i = 0; i < sizeof data; ++i) data[i] = static_cast<unsigned char>(i * 29 + 3);
    for (const size_t patchOffset : {size_t{0}, size_t{37}, sizeof data - 4}) {
        for (const uint32_t wanted : {0u, 0xCBF43926u, 0xFFFFFFFFu}) {
            ForceCrc32(data, sizeof data, patchOffset, wanted);
            EXPECT_EQ(Crc32(data, sizeof data), wanted) << "patch at " << patchOffset;
        }
    }
}
