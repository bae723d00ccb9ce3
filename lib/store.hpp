#pragma once
// Large stores of values, made quickly: faulting in the pages of hundreds of MB is what such
// a store costs, not zeroing them.

#include <cstddef>
#include <vector>

namespace instgen {

// n zeros, in large pages where the system has them, their pages faulted in on up to
// `threads` threads before the vector zero-fills them on this one.
std::vector<double> zeroed_store(std::size_t n, unsigned threads);

}  // namespace instgen
