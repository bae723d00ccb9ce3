// The Python module instgen._core: the library's instances as numpy arrays over the
// instance's own memory, writing them, checking files, and the list of canonical files. The
// package's Python part (instgen/__init__.py) checks the arguments and gives the functions
// their signatures; what this part is handed is already of the right kind.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <instgen/instgen.hpp>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#include <instgen/io.hpp>
#include <instgen/verify.hpp>

namespace py = pybind11;

namespace instgen::python {
namespace {

// An instance with what is known of where it comes from: everything for a generated one; for a
// loaded one, N from its header and the rest from its file name when that is an instance name;
// for one made from arrays, what the caller gave.
struct PyInstance {
  Instance inst;
  std::optional<Type> type;
  std::optional<int> tt;
  std::optional<std::uint32_t> seed;
  // For a generated instance, the values it was drawn with: it is then pickled as the
  // arguments that draw it again, not as its arrays.
  std::optional<Values> generated;
};

Type type_arg(const std::string& tag) {
  if (const auto t = type_from_tag(tag)) return *t;
  throw py::value_error("unknown instance type '" + tag + "': expected 'I', 'II', 'III' or 'IV'");
}

std::optional<std::string> tag_of(const std::optional<Type>& t) {
  if (!t) return std::nullopt;
  return std::string(type_tag(*t));
}

Values values_arg(const std::string& v) {
  if (v == "file") return Values::file;
  if (v == "exact") return Values::exact;
  throw py::value_error("values must be 'file' or 'exact', not '" + v + "'");
}

Eol eol_arg(const std::string& e) {
  for (const EolName& n : eol_names) {
    if (n.name == e) return n.eol;
  }
  throw py::value_error("eol must be 'crlf' or 'lf', not '" + e + "'");
}

Compression compression_arg(const std::string& c) {
  std::string names;
  for (const Codec& n : codecs()) {
    if (short_name(n) == c) return n.method;
    names += (names.empty() ? "'" : ", '") + std::string(short_name(n)) + "'";
  }
  throw py::value_error("compress must be None or one of " + names + ", not '" + c + "'");
}

// An OSError of the errno's own class (FileNotFoundError, PermissionError, ...), as Python's
// own file functions raise it.
[[noreturn]] void raise_os_error(int err, const std::string& path) {
  errno = err;
  PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
  throw py::error_already_set();
}

std::string gigabytes(std::uint64_t bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f GB", static_cast<double>(bytes) / 1e9);
  return buf;
}

// The memory an instance of N items takes: N weights and N(N-1)/2 pair values.
std::uint64_t instance_bytes(int N) {
  return (static_cast<std::uint64_t>(N) + pair_count(N)) * sizeof(double);
}

[[noreturn]] void raise_memory_error(const std::string& message) {
  PyErr_SetString(PyExc_MemoryError, message.c_str());
  throw py::error_already_set();
}

[[noreturn]] void out_of_memory(const std::string& what, std::uint64_t bytes) {
  raise_memory_error(what + ": out of memory: it needs " + gigabytes(bytes) + " (" +
                     std::to_string(bytes) + " bytes)");
}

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

// An instance's figures as the package's Python part takes them: (N, weights, pairs), each of
// the two (count, sum, min, max, mean, std, negative, zero, positive), sums and extremes in
// hundredths.
py::tuple stats_tuple(const Stats& s) {
  const auto values = [](const ValueStats& v) {
    return py::make_tuple(v.count, v.sum, v.min, v.max, v.mean, v.std, v.negative, v.zero, v.positive);
  };
  return py::make_tuple(s.N, values(s.weights), values(s.pairs));
}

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

// The file a path names; "-", which is standard input to the library, is from Python the
// file of that name, and is named as given.
std::unique_ptr<ByteSource> open_named(const std::string& path, const std::atomic<bool>& stop) {
  try {
    return open_source(path == "-" ? "./-" : path, stop);
  } catch (const IoError& e) {
    throw LoadError(path, 0, e.reason(), e.error());
  }
}

// Runs work(stop) on a thread of its own without the GIL, while the calling thread looks for
// signals every stop_poll_ms: a read that waits (a FIFO nobody writes) or a long load would
// otherwise keep Ctrl-C from Python until it ended. When a signal's handler raises
// (KeyboardInterrupt), `stop` is set, the work is waited for (it gives up at its next read)
// and that exception is raised; what the work threw then is dropped. Where no thread can be
// started, the work runs on the calling thread, not interruptible.
template <class F>
auto interruptible(F&& work) {
  using Result = decltype(work(std::declval<const std::atomic<bool>&>()));
  std::atomic<bool> stop{false};
  std::optional<Result> result;
  std::exception_ptr error;
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  auto body = [&] {
    try {
      result.emplace(work(stop));
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard lock(mu);
    done = true;
    cv.notify_one();
  };
  std::optional<std::thread> worker;
  try {
    worker.emplace(body);
  } catch (const std::system_error&) {
    py::gil_scoped_release nogil;
    body();
  }
  if (worker) {
    bool interrupted = false;
    for (;;) {
      {
        py::gil_scoped_release nogil;
        std::unique_lock lock(mu);
        if (cv.wait_for(lock, std::chrono::milliseconds(stop_poll_ms), [&] { return done; })) break;
      }
      if (PyErr_CheckSignals() != 0) {
        interrupted = true;
        stop = true;
        break;
      }
    }
    {
      py::gil_scoped_release nogil;
      worker->join();
    }
    if (interrupted) throw py::error_already_set();
  }
  if (error) std::rethrow_exception(error);
  return std::move(*result);
}

void set_origin(PyInstance& p, const std::string& name) {
  if (const auto n = parse_instance_name(name)) {
    p.type = n->type;
    p.tt = n->tt;
    p.seed = n->seed;
  }
}

// `open(stop)` gives the source, which the load reads on a thread of its own (interruptible).
template <class Open>
PyInstance load_from(const Open& open, const std::string& name) {
  PyInstance p;
  try {
    p.inst = interruptible([&](const std::atomic<bool>& stop) {
      const std::unique_ptr<ByteSource> src = open(stop);
      return instgen::load(*src, name);
    });
  } catch (const std::bad_alloc&) {
    const auto n = parse_instance_name(name);
    // The header's N is not kept past the failure; the name's tells it when it is one.
    if (!n || n->N < min_n || n->N > max_n) raise_memory_error(name + ": out of memory");
    out_of_memory(name, instance_bytes(n->N));
  }
  set_origin(p, name);
  return p;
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

VerifyResult result_of(const Verdict& v) {
  return {v.kind == Verdict::ok, kind_name(v.kind), v.message, v.line, v.copies};
}

using ExpectedTuple = std::tuple<std::string, int, int, std::uint32_t>;

Expected expected_of(const ExpectedTuple& e) {
  return {type_arg(std::get<0>(e)), std::get<1>(e), std::get<2>(e), std::get<3>(e)};
}

void write_to(const PyInstance& p, const std::optional<std::string>& type, const py::object& target,
              const std::string& eol, const std::string& compress) {
  std::optional<Type> t = type ? std::optional(type_arg(*type)) : p.type;
  if (!t)
    throw py::value_error(
        "the instance's type is not known, and it sets the weight lines' gap: give type='I', 'II', "
        "'III' or 'IV'");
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
}  // namespace instgen::python

using namespace instgen;
using namespace instgen::python;

PYBIND11_MODULE(_core, m) {
  m.doc() = "The compiled part of instgen; use the instgen package.";
  // The package's Python part gives the public functions their signatures; pybind11's own
  // would name this module's types (instgen._core.Instance) in help().
  py::options options;
  options.disable_function_signatures();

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
    } catch (const std::system_error& e) {
      // What write_instance() throws for a file: the system's error, and the file's name.
      const std::string what = e.what();
      const std::string suffix = ": " + e.code().message();
      const std::string path = what.size() > suffix.size() && what.ends_with(suffix)
                                   ? what.substr(0, what.size() - suffix.size())
                                   : what;
      errno = e.code().value();
      PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
    }
  });
  load_error.doc() =
      "A file that cannot be read as an instance (a ValueError).\n\n"
      "str(e) is 'PATH: line L: reason' (or 'PATH: reason'); e.path is the file, e.line the\n"
      "line at fault (0 when the failure is not about one line).";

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
      .def("_stats",
           [](const PyInstance& p) {
             Stats s;
             {
               py::gil_scoped_release nogil;
               s = instgen::stats(p.inst);
             }
             return stats_tuple(s);
           })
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

  m.def("stats", [](const std::string& type, int N, int tt, std::uint32_t seed) {
    const Type t = type_arg(type);
    Stats s;
    {
      py::gil_scoped_release nogil;
      s = instgen::stats(t, N, tt, seed);
    }
    return stats_tuple(s);
  });

  m.def("load_path", [](const py::bytes& path_bytes) {
    const std::string path = path_bytes;
    return load_from([&](const std::atomic<bool>& stop) { return open_named(path, stop); }, path);
  });
  m.def("load_bytes", [](const py::bytes& data, const std::string& name) {
    std::string bytes = data;
    return load_from([&](const std::atomic<bool>&) { return memory_source(std::move(bytes)); }, name);
  });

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
      .def("__eq__",
           [](const VerifyResult& a, const py::object& b) -> py::object {
             if (!py::isinstance<VerifyResult>(b))
               return py::reinterpret_borrow<py::object>(Py_NotImplemented);
             const auto& c = b.cast<const VerifyResult&>();
             return py::bool_(std::tie(a.ok, a.kind, a.message, a.line, a.copies) ==
                              std::tie(c.ok, c.kind, c.message, c.line, c.copies));
           })
      .def("__reduce__",
           [](const VerifyResult& v) {
             return py::make_tuple(py::module_::import("instgen").attr("_restore_verify_result"),
                                   py::make_tuple(v.ok, v.kind, v.message, v.line, v.copies));
           })
      .def("__repr__", [](const VerifyResult& v) {
        return "<instgen.VerifyResult ok=" + std::string(v.ok ? "True" : "False") +
               " message=" + py::repr(py::str(v.message)).cast<std::string>() + ">";
      });
  m.attr("VerifyResult").attr("__hash__") = py::none();
  m.def("_restore_verify_result",
        [](bool ok, std::string kind, std::string message, std::uint64_t line, int copies) {
          return VerifyResult{ok, std::move(kind), std::move(message), line, copies};
        });

  // What the name of `path` says it holds, with each field given taking precedence; None
  // when something is still unknown.
  m.def(
      "expected_for",
      [](const py::bytes& path, std::optional<std::string> type, std::optional<int> N,
         std::optional<int> tt, std::optional<std::uint32_t> seed) -> std::optional<ExpectedTuple> {
        Overrides over;
        if (type) over.type = type_arg(*type);
        over.N = N;
        over.tt = tt;
        over.seed = seed;
        const auto e = expected_for(std::string(path), over);
        if (!e) return std::nullopt;
        return ExpectedTuple{std::string(type_tag(e->type)), e->N, e->tt, e->seed};
      });

  m.def("verify_path", [](const py::bytes& path_bytes, const ExpectedTuple& e, unsigned threads) {
    const std::string path = path_bytes;
    const Expected want = expected_of(e);
    Verdict v;
    try {
      v = interruptible([&](const std::atomic<bool>& stop) {
        const std::unique_ptr<ByteSource> src = open_named(path, stop);
        Verdict r;
        try {
          r = verify(*src, want, threads);
        } catch (const DataError& d) {
          r.kind = Verdict::differs;
          r.message = std::string("not a valid compressed file: ") + d.what();
        } catch (const IoError& io) {
          r.kind = Verdict::unreadable;
          r.message = io.reason();
          r.error = io.error();
        }
        return r;
      });
    } catch (const LoadError& err) {
      raise_os_error(err.system_error() != 0 ? err.system_error() : EIO, path);
    }
    if (v.kind == Verdict::unreadable) {
      if (v.error != 0) raise_os_error(v.error, path);
      PyErr_SetString(PyExc_OSError, (path + ": " + v.message).c_str());
      throw py::error_already_set();
    }
    return result_of(v);
  });

  // Several files at once on up to `jobs` threads, as instgen verify checks a folder; an
  // unreadable file gives its verdict ("unreadable") rather than an exception.
  m.def("verify_paths", [](const std::vector<std::string>& paths,
                           const std::vector<ExpectedTuple>& want, unsigned jobs) {
    std::vector<std::optional<Expected>> expected;
    for (const ExpectedTuple& e : want) expected.push_back(expected_of(e));
    std::vector<VerifyResult> out(paths.size());
    interruptible([&](const std::atomic<bool>& stop) {
      verify_files(
          paths, expected, jobs, [&](std::size_t i, const Verdict& v) { out[i] = result_of(v); }, stop);
      return true;
    });
    return out;
  });

  m.def("file_name", [](const std::string& type, int N, int tt, std::uint32_t seed,
                        const std::string& compress) {
    return instance_file_name({type_arg(type), N, tt, seed, compression_arg(compress)});
  });
  m.def("parse_name",
        [](const py::bytes& path)
            -> std::optional<std::tuple<std::string, int, int, std::uint32_t, std::string>> {
          const auto n = parse_instance_name(std::string(path));
          if (!n) return std::nullopt;
          return std::tuple{std::string(type_tag(n->type)), n->N, n->tt, n->seed,
                            std::string(short_name(codec(n->compression)))};
        });

  m.def("canonical_files", [] {
    py::list out;
    for (const CanonicalFile& f : canonical_files()) {
      const auto name = parse_instance_name(f.name);
      out.append(py::make_tuple(std::string(f.name), std::string(type_tag(name->type)), name->N,
                                name->tt, line_count(name->N), f.bytes, std::string(f.sha256)));
    }
    return out;
  });
  m.def("default_threads", [] { return default_threads(); });

  // The library's tables of names, so that the Python part repeats none of them.
  py::list types, compression_names, eols;
  for (Type t : all_types) types.append(std::string(type_tag(t)));
  for (const Codec& c : codecs())
    compression_names.append(py::make_tuple(std::string(short_name(c)), std::string(c.suffix)));
  for (const EolName& e : eol_names) eols.append(std::string(e.name));
  m.attr("types") = py::tuple(types);
  m.attr("compressions") = py::tuple(compression_names);
  m.attr("eols") = py::tuple(eols);
  m.attr("min_n") = min_n;
  m.attr("max_n") = max_n;
  m.attr("max_instance") = max_instance;
  py::list sizes;
  for (int n : canonical_sizes) sizes.append(n);
  m.attr("canonical_sizes") = py::tuple(sizes);
  m.attr("canonical_instances") = canonical_instances;
  m.attr("__version__") = instgen::version;
}
