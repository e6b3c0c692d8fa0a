// Which rows of the pass table (pass_variants.h) this compiler can build. SSE2 is what the build
// targets on x86-64 (and, in the web build, what WebAssembly's vectors stand in for); AVX2 is
// built beside it for the processors that have it and chosen at run time.
#pragma once

#if defined(__SSE2__)
#define QZ_VISUAL_SSE2 1
#else
#define QZ_VISUAL_SSE2 0
#endif

#if QZ_VISUAL_SSE2 && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define QZ_VISUAL_AVX2 1
#else
#define QZ_VISUAL_AVX2 0
#endif
