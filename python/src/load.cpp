// load(): an instance from a file or from bytes in memory, read on a thread Ctrl-C can stop,
// and the decision whether bytes are a file's content or its path.
#include <pybind11/pybind11.h>

#include <atomic>
#include <instgen/codecs.hpp>
#include <instgen/source.hpp>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "python/src/core.hpp"

namespace instgen::python {

std::unique_ptr<ByteSource> open_named(const std::string& path, const std::atomic<bool>& stop) {
  try {
    return open_source(path == "-" ? "./-" : path, stop);
  } catch (const IoError& e) {
    throw LoadError(path, 0, e.reason(), e.error());
  }
}

namespace {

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
    interruptible([&](const std::atomic<bool>& stop) {
      const std::unique_ptr<ByteSource> src = open(stop);
      p.inst = instgen::load(*src, name);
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

// Bytes that begin as an instance file does are its content: a compressed stream of any codec
// the library knows (whether this build reads it or not, so that the error says which), or
// plain text whose header line, N and its line end, ends within the first bytes. Any other
// bytes are a path, as they are to the os module.
constexpr std::size_t header_within = 16;
bool is_content(std::string_view data) {
  return sniff(data) != Compression::none ||
         data.substr(0, header_within).find('\n') != std::string_view::npos;
}

}  // namespace

void bind_load(py::module_& m) {
  m.def("load_path", [](const py::bytes& path_bytes) {
    const std::string path = path_bytes;
    return load_from([&](const std::atomic<bool>& stop) { return open_named(path, stop); }, path);
  });
  m.def("load_bytes", [](const py::bytes& data, const std::string& name) {
    std::string bytes = data;
    return load_from([&](const std::atomic<bool>&) { return memory_source(std::move(bytes)); },
                     name);
  });
  m.def("is_content", [](const py::bytes& data) {
    const std::string_view v = data;
    return is_content(v);
  });
}

}  // namespace instgen::python
