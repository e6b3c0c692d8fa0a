// Sines and cosines of many angles, two at a time in WebAssembly SIMD, with the bits of the web
// build's C library (musl's sincos, after FreeBSD's): its argument reduction for the medium range
// and its two polynomials, step for step and in its order, so that each result is the library's
// own. The angles it takes short ways with (up to 9 pi / 4), the large ones (from 2^20 pi / 2) and
// the reduction's rare turns go to the library itself. The helix's angles are all medium for the
// show's first two days.
//
// The reduction, the polynomials and their constants come from fdlibm, whose notice stays with
// them: Copyright (C) 1993 by Sun Microsystems, Inc. All rights reserved. Developed at SunPro, a
// Sun Microsystems, Inc. business. Permission to use, copy, modify, and distribute this software
// is freely granted, provided that this notice is preserved.
#pragma once

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>

#include <cmath>
#include <cstdint>

namespace wasm_sine_cosine {

// The library's constants, each checked against its bits below.
constexpr double kToInteger = 1.5 / 2.22044604925031308085e-16;  // 1.5 / DBL_EPSILON
constexpr double kQuarterPi = 7.85398163397448278999e-01;
constexpr double kTwoOverPi = 6.36619772367581382433e-01;
constexpr double kHalfPi1 = 1.57079632673412561417e+00;   // the first 33 bits of pi / 2
constexpr double kHalfPi1Tail = 6.07710050650619224932e-11;  // pi / 2 - kHalfPi1
constexpr double kHalfPi2 = 6.07710050630396597660e-11;   // the next 33 bits
constexpr double kHalfPi2Tail = 2.02226624879595063154e-21;
constexpr double kHalfPi3 = 2.02226624871116645580e-21;   // and the next
constexpr double kHalfPi3Tail = 8.47842766036889956997e-32;
static_assert(__builtin_bit_cast(uint64_t, kToInteger) == 0x4338000000000000u);
static_assert(__builtin_bit_cast(uint64_t, kQuarterPi) == 0x3FE921FB54442D18u);
static_assert(__builtin_bit_cast(uint64_t, kTwoOverPi) == 0x3FE45F306DC9C883u);
static_assert(__builtin_bit_cast(uint64_t, kHalfPi1) == 0x3FF921FB54400000u);
static_assert(__builtin_bit_cast(uint64_t, kHalfPi1Tail) == 0x3DD0B4611A626331u);
static_assert(__builtin_bit_cast(uint64_t, kHalfPi2) == 0x3DD0B4611A600000u);
static_assert(__builtin_bit_cast(uint64_t, kHalfPi2Tail) == 0x3BA3198A2E037073u);
static_assert(__builtin_bit_cast(uint64_t, kHalfPi3) == 0x3BA3198A2E000000u);
static_assert(__builtin_bit_cast(uint64_t, kHalfPi3Tail) == 0x397B839A252049C1u);

constexpr double kS1 = -1.66666666666666324348e-01;
constexpr double kS2 = 8.33333333332248946124e-03;
constexpr double kS3 = -1.98412698298579493134e-04;
constexpr double kS4 = 2.75573137070700676789e-06;
constexpr double kS5 = -2.50507602534068634195e-08;
constexpr double kS6 = 1.58969099521155010221e-10;
static_assert(__builtin_bit_cast(uint64_t, kS1) == 0xBFC5555555555549u);
static_assert(__builtin_bit_cast(uint64_t, kS2) == 0x3F8111111110F8A6u);
static_assert(__builtin_bit_cast(uint64_t, kS3) == 0xBF2A01A019C161D5u);
static_assert(__builtin_bit_cast(uint64_t, kS4) == 0x3EC71DE357B1FE7Du);
static_assert(__builtin_bit_cast(uint64_t, kS5) == 0xBE5AE5E68A2B9CEBu);
static_assert(__builtin_bit_cast(uint64_t, kS6) == 0x3DE5D93A5ACFD57Cu);

constexpr double kC1 = 4.16666666666666019037e-02;
constexpr double kC2 = -1.38888888888741095749e-03;
constexpr double kC3 = 2.48015872894767294178e-05;
constexpr double kC4 = -2.75573143513906633035e-07;
constexpr double kC5 = 2.08757232129817482790e-09;
constexpr double kC6 = -1.13596475577881948265e-11;
static_assert(__builtin_bit_cast(uint64_t, kC1) == 0x3FA555555555554Cu);
static_assert(__builtin_bit_cast(uint64_t, kC2) == 0xBF56C16C16C15177u);
static_assert(__builtin_bit_cast(uint64_t, kC3) == 0x3EFA01A019CB1590u);
static_assert(__builtin_bit_cast(uint64_t, kC4) == 0xBE927E4F809C52ADu);
static_assert(__builtin_bit_cast(uint64_t, kC5) == 0x3E21EE9EBDB4B1C4u);
static_assert(__builtin_bit_cast(uint64_t, kC6) == 0xBDA8FAE9BE8838D4u);

// The medium range of the reduction, by the top 32 bits of |x|: above 9 pi / 4, below 2^20 pi / 2.
constexpr uint64_t kMediumAbove = 0x401c463bu;
constexpr uint64_t kMediumBelow = 0x413921fbu;

inline v128_t Splat(double value) { return wasm_f64x2_splat(value); }
inline v128_t Add(v128_t a, v128_t b) { return wasm_f64x2_add(a, b); }
inline v128_t Sub(v128_t a, v128_t b) { return wasm_f64x2_sub(a, b); }
inline v128_t Mul(v128_t a, v128_t b) { return wasm_f64x2_mul(a, b); }

// The exponent's 11 bits of each lane.
inline v128_t Exponent(v128_t x) { return wasm_v128_and(wasm_u64x2_shr(x, 52), wasm_i64x2_splat(0x7ff)); }

// The library's sine of y0 + y1 (|y0 + y1| up to pi / 4), y1 the tail of the reduction.
inline v128_t SineKernel(v128_t x, v128_t y) {
    const v128_t z = Mul(x, x);
    const v128_t w = Mul(z, z);
    const v128_t r = Add(Add(Splat(kS2), Mul(z, Add(Splat(kS3), Mul(z, Splat(kS4))))),
                         Mul(Mul(z, w), Add(Splat(kS5), Mul(z, Splat(kS6)))));
    const v128_t v = Mul(z, x);
    // x - ((z * (0.5 * y - v * r) - y) - v * S1)
    return Sub(x, Sub(Sub(Mul(z, Sub(Mul(Splat(0.5), y), Mul(v, r))), y), Mul(v, Splat(kS1))));
}

// And its cosine.
inline v128_t CosineKernel(v128_t x, v128_t y) {
    const v128_t z = Mul(x, x);
    const v128_t w = Mul(z, z);
    const v128_t r = Add(Mul(z, Add(Splat(kC1), Mul(z, Add(Splat(kC2), Mul(z, Splat(kC3)))))),
                         Mul(Mul(w, w), Add(Splat(kC4), Mul(z, Add(Splat(kC5), Mul(z, Splat(kC6)))))));
    const v128_t half = Mul(Splat(0.5), z);
    const v128_t one = Splat(1.0);
    const v128_t rest = Sub(one, half);
    // rest + (((1 - rest) - half) + (z * r - x * y))
    return Add(rest, Add(Sub(Sub(one, rest), half), Sub(Mul(z, r), Mul(x, y))));
}

// One more round of the reduction, with the next bits of pi / 2: r and w as they become.
inline void ReduceFurther(v128_t fn, double part, double tail, v128_t& r, v128_t& w) {
    const v128_t t = r;
    const v128_t taken = Mul(fn, Splat(part));
    r = Sub(t, taken);
    w = Sub(Mul(fn, Splat(tail)), Sub(Sub(t, r), taken));
}

// Both lanes in the medium range.
inline bool Medium(v128_t x) {
    const v128_t top = wasm_v128_and(wasm_u64x2_shr(x, 32), wasm_i64x2_splat(0x7fffffff));
    return wasm_i64x2_all_true(wasm_v128_and(wasm_i64x2_gt(top, wasm_i64x2_splat(kMediumAbove)),
                                             wasm_i64x2_lt(top, wasm_i64x2_splat(kMediumBelow))));
}

// Two angles; false (and nothing written) where the library would take another way.
inline bool TwoSinesAndCosines(const double* angle, double* sine, double* cosine) {
    const v128_t x = wasm_v128_load(angle);
    if (!Medium(x)) return false;
    // The nearest whole number of quarter turns, by the library's own rounding: the shifted sum
    // holds it in its low bits (as two's complement), where the quadrant is read below.
    const v128_t shifted = Add(Mul(x, Splat(kTwoOverPi)), Splat(kToInteger));
    const v128_t fn = Sub(shifted, Splat(kToInteger));
    v128_t r = Sub(x, Mul(fn, Splat(kHalfPi1)));
    v128_t w = Mul(fn, Splat(kHalfPi1Tail));
    // Outside a quarter pi only under another rounding mode: the library corrects that itself.
    const v128_t reduced = Sub(r, w);
    if (wasm_v128_any_true(wasm_v128_or(wasm_f64x2_lt(reduced, Splat(-kQuarterPi)),
                                        wasm_f64x2_gt(reduced, Splat(kQuarterPi)))))
        return false;
    v128_t y0 = reduced;
    // Where the first round cancelled many bits, a second, and after it perhaps a third, each
    // taken in the lanes that need it.
    const v128_t ex = Exponent(x);
    const v128_t second = wasm_i64x2_gt(wasm_i64x2_sub(ex, Exponent(y0)), wasm_i64x2_splat(16));
    if (wasm_v128_any_true(second)) {
        v128_t r2 = r;
        v128_t w2 = w;
        ReduceFurther(fn, kHalfPi2, kHalfPi2Tail, r2, w2);
        const v128_t y2 = Sub(r2, w2);
        v128_t r3 = r2;
        v128_t w3 = w2;
        ReduceFurther(fn, kHalfPi3, kHalfPi3Tail, r3, w3);
        const v128_t y3 = Sub(r3, w3);
        const v128_t third =
            wasm_v128_and(second, wasm_i64x2_gt(wasm_i64x2_sub(ex, Exponent(y2)), wasm_i64x2_splat(49)));
        r = wasm_v128_bitselect(wasm_v128_bitselect(r3, r2, third), r, second);
        w = wasm_v128_bitselect(wasm_v128_bitselect(w3, w2, third), w, second);
        y0 = wasm_v128_bitselect(wasm_v128_bitselect(y3, y2, third), y0, second);
    }
    const v128_t y1 = Sub(Sub(r, y0), w);
    const v128_t s = SineKernel(y0, y1);
    const v128_t c = CosineKernel(y0, y1);
    // The quarter turns modulo 4 pick and sign the results.
    const v128_t q = wasm_v128_and(shifted, wasm_i64x2_splat(3));
    const v128_t zero = wasm_i64x2_splat(0);
    const v128_t odd = wasm_i64x2_ne(wasm_v128_and(q, wasm_i64x2_splat(1)), zero);
    const v128_t sineNegated = wasm_i64x2_ne(wasm_v128_and(q, wasm_i64x2_splat(2)), zero);
    const v128_t cosineNegated =
        wasm_i64x2_ne(wasm_v128_and(wasm_i64x2_add(q, wasm_i64x2_splat(1)), wasm_i64x2_splat(2)), zero);
    const v128_t sign = wasm_i64x2_splat(INT64_MIN);
    const v128_t sines = wasm_v128_xor(wasm_v128_bitselect(c, s, odd), wasm_v128_and(sign, sineNegated));
    const v128_t cosines = wasm_v128_xor(wasm_v128_bitselect(s, c, odd), wasm_v128_and(sign, cosineNegated));
    wasm_v128_store(sine, sines);
    wasm_v128_store(cosine, cosines);
    return true;
}

}  // namespace wasm_sine_cosine

// sine[i] and cosine[i] of angle[i], for an even count, as the library's sincos gives them.
inline void SinesAndCosines(const double* angle, double* sine, double* cosine, int count) {
    for (int i = 0; i < count; i += 2) {
        if (wasm_sine_cosine::TwoSinesAndCosines(angle + i, sine + i, cosine + i)) continue;
        sincos(angle[i], &sine[i], &cosine[i]);
        sincos(angle[i + 1], &sine[i + 1], &cosine[i + 1]);
    }
}

#endif
