// PNG files through libpng: the pixels go in as they are (B, G, R, 0 in memory), and libpng
// reorders them and drops the fourth byte.
#include "tools/capture/png_sequence.h"

#include <fcntl.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {

// Fast settings: the whole show's frame rate has to get through here.
constexpr int kCompressionLevel = 1;
constexpr int kFilters = PNG_FILTER_NONE;
constexpr unsigned kMaxWriters = 8;
constexpr int kSlotsPerWriter = 2;

// No C++ objects live here, so libpng's longjmp on an error skips no destructor.
bool WritePngStream(std::FILE* file, const uint32_t* pixels, int width, int height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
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
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "wbe");
    bool written = file != nullptr && WritePngStream(file, pixels, width, height);
    if (file != nullptr && std::fclose(file) != 0) written = false;
    if (written) return "";
    return std::strerror(errno != 0 ? errno : EIO);
}

}  // namespace

std::string PngFrameName(int64_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(index));
    return name;
}

bool PngSequence::Open(const std::string& folder, int width, int height, std::string* error) {
    if (!folder_.Open(folder, error)) return false;
    width_ = width;
    height_ = height;
    const unsigned writers = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWriters);
    slots_.resize(writers * kSlotsPerWriter);
    for (Slot& slot : slots_) slot.pixels.assign(static_cast<size_t>(width) * height, 0);
    for (unsigned i = 0; i < writers; ++i) writers_.emplace_back([this] { WriterLoop(); });
    return true;
}

bool PngSequence::Write(int64_t index, const uint32_t* pixels, std::string* error) {
    std::unique_lock<std::mutex> hold(mutex_);
    Slot* free = nullptr;
    changed_.wait(hold, [&] {
        for (Slot& slot : slots_)
            if (slot.index < 0) free = &slot;
        return free != nullptr || !error_.empty();
    });
    if (FirstError(error)) return false;
    std::copy_n(pixels, free->pixels.size(), free->pixels.data());
    free->index = index;
    changed_.notify_all();
    return true;
}

bool PngSequence::Commit(std::string* error) {
    {
        std::unique_lock<std::mutex> hold(mutex_);
        changed_.wait(hold, [&] {
            return !error_.empty() || std::all_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.index < 0; });
        });
        if (FirstError(error)) return false;
    }
    StopWriters();
    return folder_.Commit(error);
}

void PngSequence::Discard() {
    StopWriters();
    folder_.Discard();
}

void PngSequence::WriterLoop() {
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
        Slot* next = nullptr;
        changed_.wait(hold, [&] {
            for (Slot& slot : slots_)
                if (slot.index >= 0 && !slot.taken && (next == nullptr || slot.index < next->index)) next = &slot;
            return next != nullptr || stopping_;
        });
        if (stopping_) return;
        next->taken = true;
        const std::string path = folder_.PathOf(PngFrameName(next->index).c_str());
        hold.unlock();
        const std::string why = WritePngFile(path, next->pixels.data(), width_, height_);
        hold.lock();
        if (!why.empty() && error_.empty()) error_ = "cannot write frames into " + folder_.FinalPath() + ": " + why;
        next->taken = false;
        next->index = -1;
        changed_.notify_all();
    }
}

bool PngSequence::FirstError(std::string* error) {
    if (error_.empty()) return false;
    *error = error_;
    return true;
}

void PngSequence::StopWriters() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    for (std::thread& writer : writers_) writer.join();
    writers_.clear();
}
