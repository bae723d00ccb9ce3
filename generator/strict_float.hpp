#pragma once
// The files print the sign of zero ("-0.00") and the rules choose between +0 and -0, so the
// core must not be built with options that let the compiler drop it: GCC and Clang then fold
// std::signbit and merge the two zeros, and every type I file comes out wrong. Refuse such a
// build instead of writing wrong bytes. The macros tell GCC's -ffast-math, -Ofast,
// -fno-signed-zeros and -funsafe-math-optimizations (alone or with -fno-finite-math-only),
// Clang's -ffast-math, -Ofast and -ffp-model=fast, and MSVC's /fp:fast. Clang sets no macro
// for -funsafe-math-optimizations, -fno-signed-zeros, or -ffast-math / -ffp-model=fast
// followed by -fno-finite-math-only: cmake/strict_float.cmake refuses those in the build's
// flags. -freciprocal-math leaves the files right, and is let through.
#if defined(__FAST_MATH__) || defined(__NO_SIGNED_ZEROS__) || defined(_M_FP_FAST)
#error "instgen's core must keep the sign of zero: build it without -ffast-math, -fno-signed-zeros, -funsafe-math-optimizations or /fp:fast"
#endif
