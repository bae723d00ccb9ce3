// The Python module instgen._core: the library's instances as numpy arrays over the
// instance's own memory, writing them, checking files, and the list of canonical files. This
// part makes the module, its errors and the work Ctrl-C can stop; the others add their
// classes and functions.
#include <pybind11/pybind11.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <instgen/instance.hpp>
#include <instgen/source.hpp>
#include <instgen/version.hpp>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "python/src/core.hpp"

namespace instgen::python {

void raise_os_error(int err, const std::string& path) {
  errno = err;
  PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
  throw py::error_already_set();
}

void raise_memory_error(const std::string& message) {
  PyErr_SetString(PyExc_MemoryError, message.c_str());
  throw py::error_already_set();
}

namespace {
std::string gigabytes(std::uint64_t bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f GB", static_cast<double>(bytes) / 1e9);
  return buf;
}
}  // namespace

void out_of_memory(const std::string& what, std::uint64_t bytes) {
  raise_memory_error(what + ": out of memory: it needs " + gigabytes(bytes) + " (" +
                     std::to_string(bytes) + " bytes)");
}

std::uint64_t instance_bytes(int N) {
  return (static_cast<std::uint64_t>(N) + pair_count(N)) * sizeof(double);
}

void interruptible(const std::function<void(const std::atomic<bool>& stop)>& work) {
  std::atomic<bool> stop{false};
  std::exception_ptr error;
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  auto body = [&] {
    try {
      work(stop);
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
}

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

  bind_instances(m);
  bind_load(m);
  bind_verify(m);
  bind_stats(m);
  bind_names(m);
  m.attr("__version__") = instgen::version;
}
