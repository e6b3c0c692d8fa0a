// PNG files through libpng: the pixels go in as they are (B, G, R, 0 in memory), and libpng
// reorders them and drops the fourth byte. libpng's complaints come back to us, to be told in
// the recorder's one line, never on stderr by libpng itself.
#include "tools/capture/png_sequence.h"

#include <fcntl.h>
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {

// Fast settings: the whole show's frame rate has to get through here.
constexpr int kCompressionLevel = 1;
constexpr int kFilters = PNG_FILTER_NONE;

struct PngComplaint {
    char text[128];  // libpng's reason for giving up; empty: none
};

// libpng's error handler: keeps the reason and goes back to the setjmp, as its own does.
[[noreturn]] void KeepPngError(png_structp png, png_const_charp message) {
    auto* complaint = static_cast<PngComplaint*>(png_get_error_ptr(png));
    if (complaint != nullptr) std::snprintf(complaint->text, sizeof complaint->text, "%s", message);
    png_longjmp(png, 1);
}

// Warnings leave a good file behind: nothing to tell.
void IgnorePngWarning(png_structp, png_const_charp) {}

// No C++ objects live here, so libpng's longjmp on an error skips no destructor.
bool WritePngStream(std::FILE* file, const uint32_t* pixels, int width, int height, PngComplaint* complaint) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, complaint, KeepPngError, IgnorePngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, kCompressionLevel);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, kFilters);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int row = 0; row < height; ++row)
        png_write_row(png, reinterpret_cast<png_const_bytep>(pixels + static_cast<size_t>(row) * width));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// One file; an empty string when it was written, else why not.
std::string WritePngFile(const std::string& path, const uint32_t* pixels, int width, int height) {
    PngComplaint complaint{};
    errno = 0;
    std::FILE* file = nullptr;
    {
        undo::Hold making;  // no frame is made once the folder is being taken back
        file = std::fopen(path.c_str(), "wbe");
    }
    bool written = file != nullptr && WritePngStream(file, pixels, width, height, &complaint);
    if (file != nullptr && std::fclose(file) != 0) written = false;
    if (written) return "";
    // The system's reason says more than libpng's ("Write Error") where there is one.
    if (errno != 0) return std::strerror(errno);
    return complaint.text[0] != '\0' ? complaint.text : std::strerror(EIO);
}

}  // namespace

std::string PngFrameName(int64_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(index));
    return name;
}

bool IsFrameName(const char* name) {
    constexpr char kStart[] = "frame-", kEnd[] = ".png";
    constexpr size_t kLeastDigits = 6;
    if (std::strncmp(name, kStart, sizeof kStart - 1) != 0) return false;
    const char* digits = name + sizeof kStart - 1;
    size_t count = 0;
    while (digits[count] >= '0' && digits[count] <= '9') ++count;
    return count >= kLeastDigits && std::strcmp(digits + count, kEnd) == 0;
}

bool PngSequence::Open(const OutputTarget& folder, int width, int height, int writers, std::string* error) {
    if (!folder_.Open(folder, error)) return false;
    const std::string failure = "cannot write frames into " + folder_.Name() + ": ";
    writers_.Start(
        static_cast<size_t>(width) * height, writers,
        [this, width, height, failure](int64_t index, const uint32_t* pixels) {
            const std::string why = WritePngFile(folder_.PathOf(PngFrameName(index).c_str()), pixels, width, height);
            return why.empty() ? why : failure + why;
        },
        failure + "out of memory");
    return true;
}

bool PngSequence::Finish(std::string* error) {
    if (!writers_.Drain(error)) return false;
    writers_.Stop();
    return true;
}
