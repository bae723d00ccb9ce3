// The Python module instgen._core: the library's instances as numpy arrays over the
// instance's own memory, its file checks, and the list of canonical files.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <instgen/instgen.hpp>
#include <optional>
#include <string>
#include <vector>

#include <instgen/verify.hpp>

namespace py = pybind11;

namespace instgen::python {
namespace {

// An instance with what is known of where it comes from: everything for a generated one; for a
// loaded one, N from its header and the rest from its file name when that is an instance name.
struct PyInstance {
  Instance inst;
  std::optional<std::string> type;
  std::optional<int> tt;
  std::optional<std::uint32_t> seed;
};

Type type_arg(const std::string& tag) {
  if (const auto t = type_from_tag(tag)) return *t;
  throw py::value_error("unknown instance type '" + tag + "': expected 'I', 'II', 'III' or 'IV'");
}

int int_arg(long long v, long long lo, long long hi, const char* what) {
  if (v < lo || v > hi)
    throw py::value_error(std::string(what) + " " + std::to_string(v) + " is out of range " +
                          std::to_string(lo) + ".." + std::to_string(hi));
  return static_cast<int>(v);
}

Values values_arg(const std::string& v) {
  if (v == "file") return Values::file;
  if (v == "exact") return Values::exact;
  throw py::value_error("values must be 'file' or 'exact', not '" + v + "'");
}

std::uint32_t seed_arg(long long v) {
  if (v < 0 || v > 0xFFFFFFFFll)
    throw py::value_error("seed " + std::to_string(v) + " is out of range 0..4294967295");
  return static_cast<std::uint32_t>(v);
}

// Paths come as str, bytes or os.PathLike, decoded as the os module decodes them. "-" would
// mean standard input to the library; from Python it is a file of that name.
std::string path_arg(const py::object& p) {
  std::string s = py::module_::import("os").attr("fsdecode")(p).cast<std::string>();
  return s == "-" ? "./-" : s;
}

// A file that cannot be opened or read is an OSError of the errno's own class
// (FileNotFoundError, PermissionError, ...), as Python's own file functions raise it.
[[noreturn]] void raise_os_error(int err, const std::string& path) {
  errno = err;
  PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
  throw py::error_already_set();
}

// A read-only array over memory that `owner` keeps alive.
py::array_t<double> view(const std::vector<double>& v, py::handle owner) {
  py::array_t<double> a({static_cast<py::ssize_t>(v.size())},
                        {static_cast<py::ssize_t>(sizeof(double))}, v.data(), owner);
  a.attr("setflags")(py::arg("write") = false);
  return a;
}

// The full symmetric matrix, written tile by tile so that the transposed half is written
// within the cache rather than one row apart per value.
void fill_matrix(const Instance& inst, double* m) {
  const std::size_t n = static_cast<std::size_t>(inst.size());
  constexpr std::size_t tile = 64;
  for (std::size_t i0 = 0; i0 < n; i0 += tile) {
    const std::size_t i1 = std::min(n, i0 + tile);
    for (std::size_t j0 = i0; j0 < n; j0 += tile) {
      const std::size_t j1 = std::min(n, j0 + tile);
      for (std::size_t i = i0; i < i1; ++i) {
        const double* row = inst.row(static_cast<int>(i)).data();  // pairs (i, i+1) ..
        double* upper = m + i * n;
        for (std::size_t j = std::max(j0, i + 1); j < j1; ++j) {
          const double x = row[j - i - 1];
          upper[j] = x;
          m[j * n + i] = x;
        }
      }
    }
    for (std::size_t i = i0; i < i1; ++i) m[i * n + i] = 0.0;
  }
}

struct VerifyResult {
  bool ok;
  std::string kind;
  std::string message;
  std::uint64_t line;
  int copies;
};

std::string kind_name(Verdict::Kind k) {
  switch (k) {
    case Verdict::ok:
      return "ok";
    case Verdict::differs:
      return "differs";
    case Verdict::truncated:
      return "truncated";
    case Verdict::repeated:
      return "repeated";
    case Verdict::unreadable:
      break;
  }
  return "unreadable";
}

}  // namespace
}  // namespace instgen::python

using namespace instgen;
using namespace instgen::python;

PYBIND11_MODULE(_core, m) {
  m.doc() = "The compiled part of instgen; use the instgen package.";

  static py::exception<LoadError> load_error(m, "LoadError", PyExc_ValueError);
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const LoadError& e) {
      if (e.system_error() != 0) {
        errno = e.system_error();
        PyErr_SetFromErrnoWithFilename(PyExc_OSError, e.path().c_str());
        return;
      }
      py::object err = py::reinterpret_borrow<py::object>(load_error.ptr())(e.what());
      err.attr("path") = e.path();
      err.attr("line") = e.line();
      PyErr_SetObject(load_error.ptr(), err.ptr());
    }
  });
  load_error.doc() =
      "A file that cannot be read as an instance (a ValueError).\n\n"
      "str(e) is 'PATH: line L: reason' (or 'PATH: reason'); e.path is the file, e.line the\n"
      "line at fault (0 when the failure is not about one line).";

  py::class_<PyInstance>(m, "Instance",
                         R"(An instance: N weights and a value for every unordered pair of items.

Items are indexed from 0 (the files number them from 1). The arrays are read-only views of
the instance's own memory, and keep the instance alive.)")
      .def_property_readonly(
          "type", [](const PyInstance& p) { return p.type; },
          "The type's tag, 'I', 'II', 'III' or 'IV' (None for a file whose name does not tell).")
      .def_property_readonly(
          "n", [](const PyInstance& p) { return p.inst.size(); }, "N, the number of items.")
      .def_property_readonly(
          "instance", [](const PyInstance& p) { return p.tt; },
          "The instance number, from 1 (None for a file whose name does not tell).")
      .def_property_readonly(
          "seed", [](const PyInstance& p) { return p.seed; },
          "The seed of the random stream (N for the canonical files; None when the name does not "
          "tell).")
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
      .def(
          "matrix",
          [](const PyInstance& p) {
            const auto n = static_cast<py::ssize_t>(p.inst.size());
            py::array_t<double> a({n, n});
            double* out = a.mutable_data();
            {
              py::gil_scoped_release nogil;
              fill_matrix(p.inst, out);
            }
            return a;
          },
          "The pair values as a new (N, N) numpy float64 array: symmetric, zero diagonal.")
      .def("__repr__", [](const PyInstance& p) {
        std::string s = "<instgen.Instance";
        if (p.type) s += " type=" + *p.type;
        s += " n=" + std::to_string(p.inst.size());
        if (p.tt) s += " instance=" + std::to_string(*p.tt);
        if (p.seed) s += " seed=" + std::to_string(*p.seed);
        return s + ">";
      });

  m.def(
      "generate",
      [](const std::string& type, long long n, long long instance, std::optional<long long> seed,
         const std::string& values) {
        const Type t = type_arg(type);
        const int N = int_arg(n, min_n, max_n, "n");
        const int tt = int_arg(instance, 1, 0x7FFFFFFF, "instance");
        const std::uint32_t s = seed ? seed_arg(*seed) : static_cast<std::uint32_t>(N);
        const Values v = values_arg(values);
        PyInstance p{{}, std::string(type_tag(t)), tt, s};
        {
          py::gil_scoped_release nogil;
          p.inst = instgen::generate(t, N, tt, s, v);
        }
        return p;
      },
      py::arg("type"), py::arg("n"), py::arg("instance"), py::kw_only(),
      py::arg("seed") = py::none(), py::arg("values") = "file",
      R"(Instance `instance` (from 1) of type `type` ('I' .. 'IV') with `n` items.

The random stream is seeded with `seed` (default: n, as the programs and the canonical files
do); the instances before this one are skipped by a jump in the stream, not drawn.

values='file' (the default) gives the numbers the instance file holds, each value's
two-decimal field as load() reads it, so that generate() equals load() of the file and
results agree with those computed on the files. values='exact' gives the unrounded doubles
the rules compute, within 0.005 of those (the same for type IV, and for type III except its
weights).

Raises ValueError for an unknown type or values, n outside min_n..max_n, instance < 1, or a
seed outside 0..2**32-1.)");

  m.def(
      "load",
      [](const py::object& path_obj) {
        const std::string path = path_arg(path_obj);
        PyInstance p;
        {
          py::gil_scoped_release nogil;
          p.inst = instgen::load(path);
        }
        if (const auto name = parse_instance_name(path)) {
          p.type = std::string(type_tag(name->type));
          p.tt = name->tt;
          p.seed = name->seed;
        }
        return p;
      },
      py::arg("path"),
      R"(Reads an instance file: plain, .zst or .gz (told by its first bytes), CR LF or LF lines.

The values are those the file's fields give. type, instance and seed come from the file name
when it is an instance name (e.g. I_3000_1.txt), else they are None. Raises LoadError (a
ValueError naming the file and line) for a file that is not a whole instance, and OSError
(FileNotFoundError, PermissionError, ...) for one that cannot be opened.)");

  py::class_<VerifyResult>(m, "VerifyResult", "The verdict of verify() on one file.")
      .def_readonly("ok", &VerifyResult::ok, "True when the file holds exactly the instance, once.")
      .def_readonly("kind", &VerifyResult::kind, "'ok', 'differs', 'truncated' or 'repeated'.")
      .def_readonly("message", &VerifyResult::message,
                    "As instgen verify reports it after 'FILE: ', e.g. 'OK' or\n"
                    "'differs at line 7: expected \"6    2.18\", found \"6    2.19\"'.")
      .def_readonly("line", &VerifyResult::line,
                    "The first line at fault (the line after the end when ok).")
      .def_readonly("copies", &VerifyResult::copies,
                    "Whole copies of the instance before the fault (or in all).")
      .def("__bool__", [](const VerifyResult& v) { return v.ok; })
      .def("__repr__", [](const VerifyResult& v) {
        return "<instgen.VerifyResult ok=" + std::string(v.ok ? "True" : "False") +
               " message=" + py::repr(py::str(v.message)).cast<std::string>() + ">";
      });

  m.def(
      "verify",
      [](const py::object& path_obj, std::optional<std::string> type, std::optional<long long> n,
         std::optional<long long> instance, std::optional<long long> seed,
         std::optional<long long> threads) {
        const std::string path = path_arg(path_obj);
        Overrides over;
        if (type) over.type = type_arg(*type);
        if (n) over.N = int_arg(*n, min_n, max_n, "n");
        if (instance) over.tt = int_arg(*instance, 1, 0x7FFFFFFF, "instance");
        if (seed) over.seed = seed_arg(*seed);
        const unsigned jobs = threads ? static_cast<unsigned>(int_arg(*threads, 1, 1024, "threads"))
                                      : default_threads();
        const auto expected = expected_for(path, over);
        if (!expected) {
          // A file that is not there is reported as such before its name is found wanting.
          std::error_code ec;
          (void)std::filesystem::status(path, ec);
          if (ec) raise_os_error(ec.value(), path);
        }
        if (!expected)
          throw py::value_error(
              path +
              ": not an instance name whose N the generator makes; give type, n and instance");
        Verdict v;
        {
          py::gil_scoped_release nogil;
          v = verify_file(path, *expected, jobs);
        }
        if (v.kind == Verdict::unreadable) {
          if (v.error != 0) raise_os_error(v.error, path);
          PyErr_SetString(PyExc_OSError, (path + ": " + v.message).c_str());
          throw py::error_already_set();
        }
        return VerifyResult{v.kind == Verdict::ok, kind_name(v.kind), v.message, v.line, v.copies};
      },
      py::arg("path"), py::kw_only(), py::arg("type") = py::none(), py::arg("n") = py::none(),
      py::arg("instance") = py::none(), py::arg("seed") = py::none(),
      py::arg("threads") = py::none(),
      R"(Checks that a file holds exactly the instance its name stands for, as `instgen verify` does.

The expected text is regenerated as a stream and compared as the file is read (plain, .zst or
.gz; CR LF or LF). type, n, instance and seed override what the name says (for a renamed
file). Returns a VerifyResult: .ok, and .message as the command prints it ("OK",
"differs at line 7: ...", "truncated at line ...", "holds 2 copies"). Raises ValueError when
the name does not tell what the file should hold, OSError when it cannot be read. Uses
`threads` threads (default: one per core).)");

  m.def("_canonical_files", [] {
    py::list out;
    for (const CanonicalFile& f : canonical_files()) {
      const auto name = parse_instance_name(f.name);
      out.append(py::make_tuple(std::string(f.name), std::string(type_tag(name->type)), name->N,
                                name->tt, line_count(name->N), f.bytes));
    }
    return out;
  });

  m.attr("min_n") = min_n;
  m.attr("max_n") = max_n;
  m.attr("__version__") = instgen::version;
}
