#pragma once
// 128-bit unsigned integers, a GCC and Clang extension on every 64-bit target; the exact
// rounding in extended.cpp and format.cpp needs products of up to 127 bits.

namespace instgen {
__extension__ typedef unsigned __int128 u128;
}  // namespace instgen
