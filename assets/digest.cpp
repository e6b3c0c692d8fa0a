// IEEE CRC-32, a byte at a time through a table made at compile time.
#include "assets/digest.h"

#include <array>

namespace {

constexpr uint32_t kCrcPolynomial = 0xEDB88320u;  // reflected
constexpr uint32_t kCrcInitial = 0xFFFFFFFFu;
constexpr uint32_t kCrcFinalXor = 0xFFFFFFFFu;

constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t byte = 0; byte < 256; ++byte) {
        uint32_t remainder = byte;
        for (int bit = 0; bit < 8; ++bit) remainder = (remainder & 1u) ? (remainder >> 1) ^ kCrcPolynomial : remainder >> 1;
        table[byte] = remainder;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

uint32_t Crc32(const void* data, size_t bytes) {
    const unsigned char* next = static_cast<const unsigned char*>(data);
    uint32_t state = kCrcInitial;
    for (size_t i = 0; i < bytes; ++i) state = (state >> 8) ^ kCrcTable[(state ^ next[i]) & 0xFFu];
    return state ^ kCrcFinalXor;
}
