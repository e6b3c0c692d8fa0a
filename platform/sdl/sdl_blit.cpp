// Copying a block of 0x00RRGGBB pixels into an SDL surface.
#include <algorithm>
#include <cstring>

#include "platform/sdl/sdl_backend.h"

namespace {

constexpr int kBlockBytesPerPixel = 4;

bool HoldsBlockPixelsAsIs(const SDL_PixelFormat& format) {
    return format.BytesPerPixel == kBlockBytesPerPixel && format.Rmask == 0x00FF0000u &&
           format.Gmask == 0x0000FF00u && format.Bmask == 0x000000FFu;
}

}  // namespace

void CopyBlockToSurface(SDL_Surface* surface, int x, int y, int width, int height, const uint32_t* pixels,
                        int pitch) {
    if (surface == nullptr || pixels == nullptr || width <= 0 || height <= 0) return;
    // In long long: a block placed far off the surface must not overflow the clipping.
    const long long left = std::max<long long>(x, 0);
    const long long top = std::max<long long>(y, 0);
    const long long right = std::min<long long>(static_cast<long long>(x) + width, surface->w);
    const long long bottom = std::min<long long>(static_cast<long long>(y) + height, surface->h);
    if (left >= right || top >= bottom) return;

    const SDL_PixelFormat& format = *surface->format;
    const bool asIs = HoldsBlockPixelsAsIs(format);
    const int rowPixels = static_cast<int>(right - left);
    const bool locked = SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) == 0;
    if (SDL_MUSTLOCK(surface) && !locked) return;
    for (long long row = top; row < bottom; ++row) {
        const uint32_t* source = pixels + (row - y) * pitch + (left - x);
        Uint8* target = static_cast<Uint8*>(surface->pixels) + row * surface->pitch + left * format.BytesPerPixel;
        if (asIs) {
            std::memcpy(target, source, static_cast<size_t>(rowPixels) * kBlockBytesPerPixel);
        } else {
            // Row by row, so that a bottom-up block needs no negative pitch here.
            SDL_ConvertPixels(rowPixels, 1, SDL_PIXELFORMAT_RGB888, source, rowPixels * kBlockBytesPerPixel,
                              format.format, target, surface->pitch);
        }
    }
    if (locked) SDL_UnlockSurface(surface);
}
