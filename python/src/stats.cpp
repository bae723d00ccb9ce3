// An instance's figures, of one in memory or drawn without holding it.
#include <pybind11/pybind11.h>

#include <cstdint>
#include <instgen/stats.hpp>
#include <string>

#include "python/src/core.hpp"

namespace instgen::python {
namespace {

// As the package's Python part takes them: (N, weights, pairs), each of the two (count, sum,
// min, max, mean, std, negative, zero, positive), sums and extremes in hundredths.
py::tuple stats_tuple(const Stats& s) {
  const auto values = [](const ValueStats& v) {
    return py::make_tuple(v.count, v.sum, v.min, v.max, v.mean, v.std, v.negative, v.zero,
                          v.positive);
  };
  return py::make_tuple(s.N, values(s.weights), values(s.pairs));
}

}  // namespace

py::tuple instance_stats(const PyInstance& p) {
  Stats s;
  {
    py::gil_scoped_release nogil;
    s = instgen::stats(p.inst);
  }
  return stats_tuple(s);
}

void bind_stats(py::module_& m) {
  m.def("stats", [](const std::string& type, int N, int tt, std::uint32_t seed) {
    const Type t = type_arg(type);
    Stats s;
    {
      py::gil_scoped_release nogil;
      s = instgen::stats(t, N, tt, seed);
    }
    return stats_tuple(s);
  });
}

}  // namespace instgen::python
