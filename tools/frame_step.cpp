// frame-step IN OUT [--repeat N]: replays RenderFrame on a recorded state, for debugging and
// golden frames.
//
// IN, packed little-endian: float64 ElapsedTime, float64 ExitDepthOffset, uint32 history write
// counter, int16[16384] history, uint16[416 x 656] GlowField, int16[416 x 656] DepthField,
// uint8[400 x 640] BackgroundImage. OUT: uint16 GlowField, int16 DepthField, uint32 FrameBuffer,
// same layout. The fields carry over from one run to the next; the rest stays as given.
// Any error gets one line on stderr, exit code 2, and OUT is left alone.
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "visual/surfaces.h"

namespace {

constexpr int kErrorExit = 2;
constexpr int kFieldEntries = kFieldHeight * kFieldWidth;
constexpr int kFrameEntries = kFrameHeight * kFrameWidth;

constexpr size_t kInBytes = 8 + 8 + 4 + 2 * kHistoryLength + 2 * kFieldEntries + 2 * kFieldEntries + kFrameEntries;
constexpr size_t kOutBytes = 2 * kFieldEntries + 2 * kFieldEntries + 4 * kFrameEntries;
static_assert(kInBytes == 1380372);

uint8_t InBytes[kInBytes];
uint8_t OutBytes[kOutBytes];

constexpr char kUsage[] = "usage: frame-step IN OUT [--repeat N]";

// Reports one error as one line on stderr; always false.
[[gnu::format(printf, 1, 2)]] bool Fail(const char* format, ...) {
    char line[1024];
    va_list details;
    va_start(details, format);
    std::vsnprintf(line, sizeof line, format, details);
    va_end(details);
    std::fprintf(stderr, "frame-step: %s\n", line);
    return false;
}

uint64_t ReadLittleEndian(const uint8_t*& cursor, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(cursor[i]) << (8 * i);
    cursor += bytes;
    return value;
}

// A double from its bits (std::bit_cast, which the web toolchain's library does not have yet).
double DoubleOfBits(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void WriteLittleEndian(uint8_t*& cursor, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) cursor[i] = static_cast<uint8_t>(value >> (8 * i));
    cursor += bytes;
}

bool ParseRepeat(const char* text, int& repeat) {
    const std::string_view digits(text);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), repeat);
    if (error != std::errc() || end != digits.data() + digits.size() || repeat < 1)
        return Fail("--repeat wants a whole number of at least 1, not '%s'", text);
    return true;
}

bool ParseArguments(int argc, char** argv, const char*& inPath, const char*& outPath, int& repeat) {
    repeat = 1;
    if (argc == 5) {
        if (std::strcmp(argv[3], "--repeat") != 0) return Fail("unknown option '%s'; %s", argv[3], kUsage);
        if (!ParseRepeat(argv[4], repeat)) return false;
    } else if (argc != 3) {
        return Fail("%s", kUsage);
    }
    inPath = argv[1];
    outPath = argv[2];
    return true;
}

bool ReadIn(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return Fail("cannot open IN '%s': %s", path, std::strerror(errno));
    size_t total = std::fread(InBytes, 1, kInBytes, file);
    uint8_t rest[4096];
    size_t more;
    while ((more = std::fread(rest, 1, sizeof rest, file)) > 0) total += more;
    const bool readFailed = std::ferror(file) != 0;
    const int readError = errno;
    std::fclose(file);
    if (readFailed) return Fail("cannot read IN '%s': %s", path, std::strerror(readError));
    if (total != kInBytes) return Fail("IN '%s' has %zu bytes; a frame state is %zu", path, total, kInBytes);
    return true;
}

void LoadState() {
    const uint8_t* cursor = InBytes;
    ElapsedTime = DoubleOfBits(ReadLittleEndian(cursor, 8));
    ExitDepthOffset = DoubleOfBits(ReadLittleEndian(cursor, 8));
    SampleHistory.writeCounter.store(static_cast<uint32_t>(ReadLittleEndian(cursor, 4)), std::memory_order_relaxed);
    for (auto& sample : SampleHistory.samples)
        sample.store(static_cast<int16_t>(ReadLittleEndian(cursor, 2)), std::memory_order_relaxed);
    for (auto& row : GlowField)
        for (auto& glow : row) glow = static_cast<uint16_t>(ReadLittleEndian(cursor, 2));
    for (auto& row : DepthField)
        for (auto& depth : row) depth = static_cast<int16_t>(ReadLittleEndian(cursor, 2));
    for (auto& row : BackgroundImage)
        for (auto& picture : row) picture = static_cast<uint8_t>(ReadLittleEndian(cursor, 1));
}

void StoreResult() {
    uint8_t* cursor = OutBytes;
    for (const auto& row : GlowField)
        for (const uint16_t glow : row) WriteLittleEndian(cursor, glow, 2);
    for (const auto& row : DepthField)
        for (const int16_t depth : row) WriteLittleEndian(cursor, static_cast<uint16_t>(depth), 2);
    for (const auto& row : FrameBuffer)
        for (const uint32_t pixel : row) WriteLittleEndian(cursor, pixel, 4);
}

bool WriteOut(const char* path) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return Fail("cannot create OUT '%s': %s", path, std::strerror(errno));
    const bool written = std::fwrite(OutBytes, 1, kOutBytes, file) == kOutBytes;
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (written && closed) return true;
    std::remove(path);  // no half-written OUT is left behind
    return Fail("cannot write OUT '%s': %s", path, std::strerror(written ? errno : writeError));
}

}  // namespace

int main(int argc, char** argv) {
    const char* inPath = nullptr;
    const char* outPath = nullptr;
    int repeat = 1;
    if (!ParseArguments(argc, argv, inPath, outPath, repeat)) return kErrorExit;
    if (!ReadIn(inPath)) return kErrorExit;
    LoadState();
    for (int run = 0; run < repeat; ++run) RenderFrame();
    StoreResult();
    if (!WriteOut(outPath)) return kErrorExit;
    return 0;
}
