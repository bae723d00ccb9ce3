// verify(): files checked against the instances they should hold, one at a time or several
// at once, on a thread Ctrl-C can stop, and the verdicts as values.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <instgen/source.hpp>
#include <instgen/verify.hpp>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "python/src/core.hpp"

namespace instgen::python {
namespace {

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

// exact: byte for byte, CR LF as the programs write it; else the file's own line end.
Expected expected_of(const ExpectedTuple& e, bool exact) {
  return {type_arg(std::get<0>(e)), std::get<1>(e), std::get<2>(e), std::get<3>(e),
          exact ? std::optional(Eol::crlf) : std::nullopt};
}

}  // namespace

void bind_verify(py::module_& m) {
  py::class_<VerifyResult>(m, "VerifyResult", "The verdict of verify_file() (or verify()) on one file.")
      .def_readonly("ok", &VerifyResult::ok, "True when the file holds exactly the instance, once.")
      .def_readonly(
          "kind", &VerifyResult::kind,
          "'ok', 'differs', 'truncated', 'repeated', or 'unreadable' (in a FolderResult only:\n"
          "verify_file() raises OSError for a file it cannot read).")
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

  m.def("verify_path", [](const py::bytes& path_bytes, const ExpectedTuple& e, unsigned threads,
                          bool exact) {
    const std::string path = path_bytes;
    const Expected want = expected_of(e, exact);
    Verdict v;
    try {
      interruptible([&](const std::atomic<bool>& stop) {
        const std::unique_ptr<ByteSource> src = open_named(path, stop);
        try {
          v = verify(*src, want, threads);
        } catch (const DataError& d) {
          v.kind = Verdict::differs;
          v.message = std::string("not a valid compressed file: ") + d.what();
        } catch (const IoError& io) {
          v.kind = Verdict::unreadable;
          v.message = io.reason();
          v.error = io.error();
        }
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
                           const std::vector<ExpectedTuple>& want, unsigned jobs, bool exact) {
    std::vector<std::optional<Expected>> expected;
    for (const ExpectedTuple& e : want) expected.push_back(expected_of(e, exact));
    std::vector<VerifyResult> out(paths.size());
    interruptible([&](const std::atomic<bool>& stop) {
      verify_files(
          paths, expected, jobs, [&](std::size_t i, const Verdict& v) { out[i] = result_of(v); },
          stop);
    });
    return out;
  });
}

}  // namespace instgen::python
