// libFuzzer target for load(): any bytes, plain or compressed, read as an instance file.
// Whatever loads must be a whole instance of finite values.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <instgen/instance.hpp>
#include "lib/load.hpp"
#include "lib/source.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace instgen;
  auto src = memory_source(std::string(reinterpret_cast<const char*>(data), size));
  try {
    const Instance inst = load(*src, "input.txt");
    const auto n = static_cast<std::size_t>(inst.size());
    if (inst.size() < min_n || inst.size() > max_n || inst.weights().size() != n ||
        inst.pairs().size() != n * (n - 1) / 2)
      std::abort();
    for (double x : inst.weights())
      if (!std::isfinite(x)) std::abort();
    for (double x : inst.pairs())
      if (!std::isfinite(x)) std::abort();
  } catch (const LoadError& err) {
    if (err.path() != "input.txt") std::abort();
  }
  return 0;
}
