// For the generators: little-endian fields into a byte array, and the finished file written out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

inline void PutLittleEndian16(unsigned char* at, uint32_t value) {
    at[0] = static_cast<unsigned char>(value & 0xFFu);
    at[1] = static_cast<unsigned char>((value >> 8) & 0xFFu);
}

inline void PutLittleEndian32(unsigned char* at, uint32_t value) {
    PutLittleEndian16(at, value & 0xFFFFu);
    PutLittleEndian16(at + 2, value >> 16);
}

// Writes `bytes` bytes to `path`, replacing it. On failure says why on stderr and returns false.
inline bool WriteOutputFile(const char* path, const void* data, size_t bytes) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::perror(path);
        return false;
    }
    const bool written = std::fwrite(data, 1, bytes, file) == bytes;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::fprintf(stderr, "%s: could not write all %zu bytes\n", path, bytes);
        return false;
    }
    return true;
}
