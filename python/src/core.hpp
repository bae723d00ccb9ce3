#pragma once
// What the parts of the Python module instgen._core share: the instance it hands out, the
// checks of the names its functions take, its errors, and the running of long work where
// Ctrl-C can stop it. The package's Python part (instgen/__init__.py) checks the arguments
// and gives the functions their signatures; what these parts are handed is already of the
// right kind.
#include <pybind11/pybind11.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <instgen/instance.hpp>
#include <instgen/names.hpp>
#include <instgen/source.hpp>
#include <instgen/type.hpp>
#include <memory>
#include <optional>
#include <string>

namespace instgen::python {

namespace py = pybind11;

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

// The library's names for the arguments that take them; a ValueError lists the names.
Type type_arg(const std::string& tag);
std::string type_choices();  // "'I', 'II', 'III' or 'IV'"
std::optional<std::string> tag_of(const std::optional<Type>& t);
Values values_arg(const std::string& v);
Eol eol_arg(const std::string& e);
Compression compression_arg(const std::string& c);

// An OSError of the errno's own class (FileNotFoundError, PermissionError, ...), as Python's
// own file functions raise it.
[[noreturn]] void raise_os_error(int err, const std::string& path);
[[noreturn]] void raise_memory_error(const std::string& message);
// A MemoryError that says how much `what` needed.
[[noreturn]] void out_of_memory(const std::string& what, std::uint64_t bytes);
// The memory an instance of N items takes: N weights and N(N-1)/2 pair values.
std::uint64_t instance_bytes(int N);

// Runs work(stop) on a thread of its own without the GIL, while the calling thread looks for
// signals every stop_poll_ms: a read that waits (a FIFO nobody writes) or a long load would
// otherwise keep Ctrl-C from Python until it ended. When a signal's handler raises
// (KeyboardInterrupt), `stop` is set, the work is waited for (it gives up at its next read)
// and that exception is raised; what the work threw then is dropped. Where no thread can be
// started, the work runs on the calling thread, not interruptible.
void interruptible(const std::function<void(const std::atomic<bool>& stop)>& work);

// The file a path names; "-", which is standard input to the library, is from Python the
// file of that name, and is named as given. Throws LoadError.
std::unique_ptr<ByteSource> open_named(const std::string& path, const std::atomic<bool>& stop);

// The figures of an instance as the package's Python part takes them.
py::tuple instance_stats(const PyInstance& p);

// Each part adds its classes and functions to the module.
void bind_instances(py::module_& m);
void bind_load(py::module_& m);
void bind_verify(py::module_& m);
void bind_stats(py::module_& m);
void bind_names(py::module_& m);

}  // namespace instgen::python
