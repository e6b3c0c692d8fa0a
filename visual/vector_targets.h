// Which vector versions of the passes this compiler can build. SSE2 is what the build targets on
// x86-64; AVX2 is built beside it for the processors that have it and chosen at run time.
#pragma once

#if defined(__SSE2__)
#define QZ_VISUAL_SSE2 1
#else
#define QZ_VISUAL_SSE2 0
#endif

#if QZ_VISUAL_SSE2 && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define QZ_VISUAL_AVX2 1
#define QZ_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define QZ_VISUAL_AVX2 0
#define QZ_TARGET_AVX2
#endif
