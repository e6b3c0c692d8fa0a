/* Preloaded into the Linux show by run.sh: notes when the first frame of the show reaches the
 * window, that is the first window-surface update whose pixels are not all black (an update
 * before the frame loop shows the empty frame buffer). Writes the milliseconds since the launch
 * time given in QZ_LAUNCH_NS (CLOCK_REALTIME, nanoseconds) to the file named by
 * QZ_FIRST_FRAME_FILE. At the end, where QZ_FRAME_RATE_FILE names a file, writes there how
 * many whole-window updates followed the first frame and over how many seconds. */
#define _GNU_SOURCE
#include <SDL.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static long long gFrames;          /* whole-window updates since the first frame */
static struct timespec gFirst, gLast;

static double Seconds(const struct timespec* from, const struct timespec* to) {
    return (double)(to->tv_sec - from->tv_sec) + (double)(to->tv_nsec - from->tv_nsec) / 1e9;
}

__attribute__((destructor)) static void WriteFrameRate(void) {
    const char* name = getenv("QZ_FRAME_RATE_FILE");
    if (name == NULL || gFrames < 2) return;
    FILE* file = fopen(name, "w");
    if (file == NULL) return;
    fprintf(file, "%lld %.3f\n", gFrames - 1, Seconds(&gFirst, &gLast));
    fclose(file);
}

static int AnyPixelLit(const SDL_Surface* surface) {
    if (surface == NULL || surface->pixels == NULL) return 0;
    for (int y = 0; y < surface->h; ++y) {
        const unsigned char* row = (const unsigned char*)surface->pixels + (size_t)y * (size_t)surface->pitch;
        for (int x = 0; x < surface->w * surface->format->BytesPerPixel; ++x)
            if (row[x] != 0) return 1;
    }
    return 0;
}

int SDL_UpdateWindowSurface(SDL_Window* window) {
    static int (*real)(SDL_Window*);
    static int noted;
    if (real == NULL) *(void**)&real = dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
    const int result = real(window);
    if (noted) {
        ++gFrames;
        clock_gettime(CLOCK_MONOTONIC, &gLast);
    }
    if (!noted && AnyPixelLit(SDL_GetWindowSurface(window))) {
        noted = 1;
        gFrames = 1;
        clock_gettime(CLOCK_MONOTONIC, &gFirst);
        gLast = gFirst;
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        const char* launch = getenv("QZ_LAUNCH_NS");
        const char* name = getenv("QZ_FIRST_FRAME_FILE");
        if (launch != NULL && name != NULL) {
            const long long elapsed = (long long)now.tv_sec * 1000000000LL + now.tv_nsec - atoll(launch);
            FILE* file = fopen(name, "w");
            if (file != NULL) {
                fprintf(file, "%.1f\n", (double)elapsed / 1e6);
                fclose(file);
            }
        }
    }
    return result;
}
