#pragma once
// An Instance made from stores the library filled itself (a load writes them in place, on
// several threads), without the copy the public constructor makes of its vectors.

#include <instgen/instance.hpp>

namespace instgen {

struct InstanceParts {
  // Throws std::invalid_argument unless pairs holds N(N-1)/2 values for N = weights.size().
  static Instance make(Instance::Store weights, Instance::Store pairs) {
    return Instance(std::move(weights), std::move(pairs), 0);
  }
};

}  // namespace instgen
