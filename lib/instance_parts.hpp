#pragma once
// An Instance made from stores the library filled itself (a load writes them in place, on
// several threads), without the copy the public constructor makes of its vectors.

#include <cstddef>
#include <instgen/instance.hpp>

#include "platform/os.hpp"

namespace instgen {

struct InstanceParts {
  // Sizes `s` to n values left as the system gives them (not zeroed): whoever fills a part
  // faults in its pages, so that faulting in a large store, most of what it costs, is shared
  // by the threads that fill it. A large one asks for large pages. Throws std::bad_alloc.
  static void size_store(Instance::Store& s, std::size_t n) {
    s.resize(n);
    if (n * sizeof(double) >= large_store) prefer_large_pages(s.data(), n * sizeof(double));
  }
  // From this size on a store asks for large pages (a smaller one lies in the heap's own).
  static constexpr std::size_t large_store = std::size_t{2} << 20;

  // Throws std::invalid_argument unless pairs holds N(N-1)/2 values for N = weights.size().
  static Instance make(Instance::Store weights, Instance::Store pairs) {
    return Instance(std::move(weights), std::move(pairs), 0);
  }
};

}  // namespace instgen
