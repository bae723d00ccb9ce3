// libFuzzer target for load(): any bytes, plain or compressed, read as an instance file.
// Whatever loads must be a whole instance of finite values, and the parallel reader (in
// chunks small enough for lines to fall on their edges) must end as the one-by-one reader
// does: the same instance, or an error; the same message for plain text (in a corrupt
// compressed stream, the line a codec's failure is reported at depends on how far ahead
// each reader decompresses).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <instgen/codecs.hpp>
#include <instgen/instance.hpp>
#include <instgen/sink.hpp>
#include <instgen/source.hpp>

#include "lib/load_tuning.hpp"

namespace {

using namespace instgen;

struct Outcome {
  std::optional<Instance> inst;
  std::string error;
};

Outcome run(const std::uint8_t* data, std::size_t size, const LoadTuning& t) {
  auto src = memory_source(std::string(reinterpret_cast<const char*>(data), size));
  Outcome o;
  try {
    o.inst = load(*src, "input.txt", t);
  } catch (const LoadError& err) {
    if (err.path() != "input.txt") std::abort();
    o.error = err.what();
  }
  return o;
}

bool same(std::span<const double> a, std::span<const double> b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Outcome one = run(data, size, LoadTuning{0, 1 << 20});
  if (one.inst) {
    const Instance& inst = *one.inst;
    const auto n = static_cast<std::size_t>(inst.size());
    if (inst.size() < min_n || inst.size() > max_n || inst.weights().size() != n ||
        inst.pairs().size() != n * (n - 1) / 2)
      std::abort();
    for (double x : inst.weights())
      if (!std::isfinite(x)) std::abort();
    for (double x : inst.pairs())
      if (!std::isfinite(x)) std::abort();
  }
  const Outcome par = run(data, size, LoadTuning{2, 64});
  if (par.inst.has_value() != one.inst.has_value()) std::abort();
  const bool plain = sniff({reinterpret_cast<const char*>(data), size}) == Compression::none;
  if (plain && par.error != one.error) std::abort();
  if (one.inst && (!same(par.inst->weights(), one.inst->weights()) || !same(par.inst->pairs(), one.inst->pairs())))
    std::abort();
  return 0;
}
