// Copying a block of 0x00RRGGBB pixels into an SDL surface, each pixel as a square of the
// desktop's scale (nearest neighbour).
#include <algorithm>
#include <cstring>

#include "platform/sdl/sdl_backend.h"

namespace {

constexpr int kBlockBytesPerPixel = 4;
constexpr int kConvertChunk = 256;  // pixels enlarged at a time before a conversion

bool HoldsBlockPixelsAsIs(const SDL_PixelFormat& format) {
    return format.BytesPerPixel == kBlockBytesPerPixel && format.Rmask == 0x00FF0000u &&
           format.Gmask == 0x0000FF00u && format.Bmask == 0x000000FFu;
}

// `count` pixels of a row enlarged `scale` times, from the enlarged row's pixel `first` on.
void EnlargeRow(uint32_t* target, const uint32_t* source, long long first, int count, int scale) {
    long long at = first;
    for (int written = 0; written < count;) {
        const uint32_t pixel = source[at / scale];
        const int run = std::min(static_cast<int>(scale - at % scale), count - written);
        for (int i = 0; i < run; ++i) target[written + i] = pixel;
        written += run;
        at += run;
    }
}

}  // namespace

void CopyBlockToSurface(SDL_Surface* surface, int x, int y, int width, int height, const uint32_t* pixels,
                        int pitch, int scale) {
    if (surface == nullptr || pixels == nullptr || width <= 0 || height <= 0 || scale < 1) return;
    // On the surface, in long long: a block placed far off it must not overflow the clipping.
    const long long blockLeft = static_cast<long long>(x) * scale;
    const long long blockTop = static_cast<long long>(y) * scale;
    const long long left = std::max<long long>(blockLeft, 0);
    const long long top = std::max<long long>(blockTop, 0);
    const long long right = std::min<long long>(blockLeft + static_cast<long long>(width) * scale, surface->w);
    const long long bottom = std::min<long long>(blockTop + static_cast<long long>(height) * scale, surface->h);
    if (left >= right || top >= bottom) return;

    const SDL_PixelFormat& format = *surface->format;
    const bool asIs = HoldsBlockPixelsAsIs(format);
    const int rowPixels = static_cast<int>(right - left);
    const size_t rowBytes = static_cast<size_t>(rowPixels) * format.BytesPerPixel;
    const bool locked = SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) == 0;
    if (SDL_MUSTLOCK(surface) && !locked) return;
    Uint8* const firstTarget = static_cast<Uint8*>(surface->pixels) + top * surface->pitch + left * format.BytesPerPixel;
    for (long long row = top; row < bottom; ++row) {
        Uint8* target = firstTarget + (row - top) * surface->pitch;
        // A row below the first of its square: the surface's row above, already made.
        if (row > top && (row - blockTop) % scale != 0) {
            std::memcpy(target, target - surface->pitch, rowBytes);
            continue;
        }
        const uint32_t* sourceRow = pixels + (row - blockTop) / scale * pitch;
        if (scale == 1 && asIs) {
            std::memcpy(target, sourceRow + (left - x), rowBytes);
        } else if (scale == 1) {
            // Row by row, so that a bottom-up block needs no negative pitch here.
            SDL_ConvertPixels(rowPixels, 1, SDL_PIXELFORMAT_RGB888, sourceRow + (left - x),
                              rowPixels * kBlockBytesPerPixel, format.format, target, surface->pitch);
        } else if (asIs) {
            EnlargeRow(reinterpret_cast<uint32_t*>(target), sourceRow, left - blockLeft, rowPixels, scale);
        } else {
            for (int done = 0; done < rowPixels; done += kConvertChunk) {
                uint32_t enlarged[kConvertChunk];
                const int count = std::min(kConvertChunk, rowPixels - done);
                EnlargeRow(enlarged, sourceRow, left - blockLeft + done, count, scale);
                SDL_ConvertPixels(count, 1, SDL_PIXELFORMAT_RGB888, enlarged, count * kBlockBytesPerPixel,
                                  format.format, target + done * format.BytesPerPixel, surface->pitch);
            }
        }
    }
    if (locked) SDL_UnlockSurface(surface);
}
