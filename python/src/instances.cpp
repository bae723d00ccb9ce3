// instgen.Instance: an instance's arrays as read-only numpy views of its own memory, made from
// arrays, drawn by generate(), compared, pickled and written as the generator writes it.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <instgen/instance.hpp>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "python/src/core.hpp"

namespace instgen::python {
namespace {

// A read-only array over memory that `owner` keeps alive.
py::array_t<double> view(std::span<const double> v, py::handle owner) {
  py::array_t<double> a({static_cast<py::ssize_t>(v.size())},
                        {static_cast<py::ssize_t>(sizeof(double))}, v.data(), owner);
  a.attr("setflags")(py::arg("write") = false);
  return a;
}

// A fresh array holding a copy of v.
py::array_t<double> copy_of(std::span<const double> v) {
  py::array_t<double> a(static_cast<py::ssize_t>(v.size()));
  if (!v.empty()) std::memcpy(a.mutable_data(), v.data(), v.size() * sizeof(double));
  return a;
}

using InArray = py::array_t<double, py::array::c_style | py::array::forcecast>;

std::vector<double> vector_of(const InArray& a, const char* what) {
  if (a.ndim() != 1)
    throw py::value_error(std::string(what) + " must be a 1-dimensional array, not " +
                          std::to_string(a.ndim()) + "-dimensional");
  std::vector<double> v(static_cast<std::size_t>(a.size()));
  if (!v.empty()) std::memcpy(v.data(), a.data(), v.size() * sizeof(double));
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (!std::isfinite(v[i]))
      throw py::value_error(std::string(what) + "[" + std::to_string(i) + "] is not finite");
  }
  return v;
}

// The checks load() makes of a file's shape: N in range, and N(N-1)/2 pair values.
Instance instance_of(const InArray& weights, const InArray& pairs) {
  const auto n = static_cast<std::uint64_t>(weights.ndim() == 1 ? weights.size() : 0);
  if (weights.ndim() == 1 &&
      (n < static_cast<std::uint64_t>(min_n) || n > static_cast<std::uint64_t>(max_n)))
    throw py::value_error("an instance has " + std::to_string(min_n) + ".." +
                          std::to_string(max_n) + " items, not " + std::to_string(n));
  std::vector<double> w = vector_of(weights, "weights");
  const std::uint64_t want = pair_count(static_cast<int>(n));
  if (pairs.ndim() == 1 && static_cast<std::uint64_t>(pairs.size()) != want)
    throw py::value_error("an instance of " + std::to_string(n) +
                          " items has N(N-1)/2 = " + std::to_string(want) + " pair values, not " +
                          std::to_string(pairs.size()));
  return Instance(std::move(w), vector_of(pairs, "pairs"));
}

bool same_bits(std::span<const double> a, std::span<const double> b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Equal when everything known of the two is the same, every value to the bit (so -0.0 and
// 0.0 differ, as their fields "-0.00" and " 0.00" do).
bool equal(const PyInstance& a, const PyInstance& b) {
  return a.type == b.type && a.tt == b.tt && a.seed == b.seed &&
         same_bits(a.inst.weights(), b.inst.weights()) && same_bits(a.inst.pairs(), b.inst.pairs());
}

void write_to(const PyInstance& p, const std::optional<std::string>& type, const py::object& target,
              const std::string& eol, const std::string& compress) {
  std::optional<Type> t = type ? std::optional(type_arg(*type)) : p.type;
  if (!t)
    throw py::value_error(
        "the instance's type is not known, and it sets the weight lines' gap: give type=" +
        type_choices());
  const Eol e = eol_arg(eol);
  const Compression c = compression_arg(compress);
  try {
    if (py::isinstance<py::bytes>(target)) {
      const std::string path = target.cast<std::string>();
      py::gil_scoped_release nogil;
      write_instance(p.inst, *t, path, e, c);
    } else {
      const py::object write = target.attr("write");
      py::gil_scoped_release nogil;
      write_instance(
          p.inst, *t,
          [&](std::string_view s) {
            py::gil_scoped_acquire gil;
            write(py::memoryview::from_memory(s.data(), static_cast<py::ssize_t>(s.size())));
          },
          e, c);
    }
  } catch (const std::invalid_argument& err) {
    throw py::value_error(err.what());
  }
}

}  // namespace

void bind_instances(py::module_& m) {
  py::class_<PyInstance>(m, "Instance",
                         R"(An instance: N weights and a value for every unordered pair of items.

Items are indexed from 0 (the files number them from 1). The arrays are read-only views of
the instance's own memory, and keep the instance alive. Instances are values: equal when
their type, N, instance number, seed and every weight and pair value are the same (to the
bit: -0.0 differs from 0.0, as "-0.00" from " 0.00"); unhashable, as numpy arrays are;
picklable and copyable (a copy is the instance itself, as nothing in it can change).

Instance(weights, pairs, *, type=None, instance=None, seed=None) makes one from arrays:
N weights (2 <= N <= max_n) and the N(N-1)/2 pair values, in the order of `pairs`.)")
      .def(py::init([](const InArray& weights, const InArray& pairs,
                       const std::optional<std::string>& type, std::optional<int> tt,
                       std::optional<std::uint32_t> seed) {
             PyInstance p;
             if (type) p.type = type_arg(*type);
             p.inst = instance_of(weights, pairs);
             p.tt = tt;
             p.seed = seed;
             return p;
           }),
           py::arg("weights"), py::arg("pairs"), py::kw_only(), py::arg("type") = py::none(),
           py::arg("instance") = py::none(), py::arg("seed") = py::none())
      .def_property_readonly(
          "type", [](const PyInstance& p) { return tag_of(p.type); },
          "The type's tag, 'I', 'II', 'III' or 'IV' (None when not known: a file whose name does "
          "not tell, arrays given without it).")
      .def_property_readonly(
          "n", [](const PyInstance& p) { return p.inst.size(); }, "N, the number of items.")
      .def_property_readonly(
          "instance", [](const PyInstance& p) { return p.tt; },
          "The instance number, from 1 (None when not known).")
      .def_property_readonly(
          "seed", [](const PyInstance& p) { return p.seed; },
          "The seed of the random stream (N for the canonical files; None when not known).")
      .def_property_readonly(
          "weights",
          [](py::object self) { return view(self.cast<const PyInstance&>().inst.weights(), self); },
          "The N weights: a read-only numpy float64 array of shape (N,).")
      .def_property_readonly(
          "pairs",
          [](py::object self) { return view(self.cast<const PyInstance&>().inst.pairs(), self); },
          R"(The N(N-1)/2 pair values: a read-only numpy float64 array.

The upper triangle row by row, (0,1), (0,2) .. (0,N-1), (1,2) .., the order of the file's
pair lines: the condensed form scipy.spatial.distance.squareform takes.)")
      .def("_matrix",
           [](const PyInstance& p) {
             const auto n = static_cast<py::ssize_t>(p.inst.size());
             py::array_t<double> a;
             try {
               a = py::array_t<double>({n, n});
             } catch (const std::bad_alloc&) {
               out_of_memory("matrix", static_cast<std::uint64_t>(n) *
                                           static_cast<std::uint64_t>(n) * sizeof(double));
             }
             double* out = a.mutable_data();
             {
               py::gil_scoped_release nogil;
               fill_matrix(p.inst, out, default_threads());
             }
             return a;
           })
      .def("_write", &write_to)
      .def("_stats", &instance_stats)
      .def("__eq__",
           [](const PyInstance& a, const py::object& b) -> py::object {
             if (!py::isinstance<PyInstance>(b))
               return py::reinterpret_borrow<py::object>(Py_NotImplemented);
             return py::bool_(equal(a, b.cast<const PyInstance&>()));
           })
      .def("__ne__",
           [](const PyInstance& a, const py::object& b) -> py::object {
             if (!py::isinstance<PyInstance>(b))
               return py::reinterpret_borrow<py::object>(Py_NotImplemented);
             return py::bool_(!equal(a, b.cast<const PyInstance&>()));
           })
      .def("__copy__", [](py::object self) { return self; })
      .def("__deepcopy__", [](py::object self, py::object) { return self; })
      // By __reduce__ rather than __getstate__, so that every pickle protocol takes it.
      .def("__reduce__",
           [](const PyInstance& p) {
             py::tuple state;
             if (p.generated)
               state = py::make_tuple("generated", tag_of(p.type), p.inst.size(), p.tt, p.seed,
                                      *p.generated == Values::file ? "file" : "exact");
             else
               state = py::make_tuple("arrays", tag_of(p.type), p.tt, p.seed,
                                      copy_of(p.inst.weights()), copy_of(p.inst.pairs()));
             return py::make_tuple(py::module_::import("instgen").attr("_restore_instance"),
                                   py::make_tuple(state));
           })
      .def("__repr__", [](const PyInstance& p) {
        std::string s = "<instgen.Instance";
        if (p.type) s += " type=" + std::string(type_tag(*p.type));
        s += " n=" + std::to_string(p.inst.size());
        if (p.tt) s += " instance=" + std::to_string(*p.tt);
        if (p.seed) s += " seed=" + std::to_string(*p.seed);
        return s + ">";
      });
  m.attr("Instance").attr("__hash__") = py::none();

  m.def("_restore_instance", [](const py::tuple& s) {
    PyInstance p;
    const std::string how = s.size() == 6 ? s[0].cast<std::string>() : "";
    if (how == "generated") {
      p.type = type_arg(s[1].cast<std::string>());
      const int N = s[2].cast<int>();
      p.tt = s[3].cast<int>();
      p.seed = s[4].cast<std::uint32_t>();
      p.generated = values_arg(s[5].cast<std::string>());
      py::gil_scoped_release nogil;
      p.inst = instgen::generate(*p.type, N, *p.tt, *p.seed, *p.generated);
    } else if (how == "arrays") {
      if (!s[1].is_none()) p.type = type_arg(s[1].cast<std::string>());
      p.tt = s[2].cast<std::optional<int>>();
      p.seed = s[3].cast<std::optional<std::uint32_t>>();
      p.inst = instance_of(s[4].cast<InArray>(), s[5].cast<InArray>());
    } else {
      throw py::value_error("not the pickled state of an instgen.Instance");
    }
    return p;
  });

  m.def("generate",
        [](const std::string& type, int N, int tt, std::uint32_t seed, const std::string& values) {
          PyInstance p{{}, type_arg(type), tt, seed, values_arg(values)};
          try {
            py::gil_scoped_release nogil;
            p.inst = instgen::generate(*p.type, N, tt, seed, *p.generated);
          } catch (const std::bad_alloc&) {
            out_of_memory("generate(n=" + std::to_string(N) + ")", instance_bytes(N));
          }
          return p;
        });
}

}  // namespace instgen::python
