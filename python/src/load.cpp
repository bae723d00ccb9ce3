// load(): an instance from a file or from bytes in memory, read on a thread Ctrl-C can stop,
// and the decision whether bytes are a file's content or its path.
#include <pybind11/pybind11.h>

#include <atomic>
#include <cerrno>
#include <cstring>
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

// The bytes of a binary file object, read as the load asks for them: through readinto() into
// the load's own buffer where the object has it, else read(n). The GIL is taken for each
// call, on whichever thread the load reads. Nothing is read ahead of what the load takes, so a
// stream costs what the same file costs by path (an endless one is refused at its first line
// past the instance).
class FileObjectSource : public ByteSource {
 public:
  FileObjectSource(py::object file, const std::atomic<bool>& stop, std::string name)
      : stop_(stop), name_(std::move(name)) {
    py::gil_scoped_acquire gil;
    if (py::object into = py::getattr(file, "readinto", py::none()); !into.is_none()) {
      readinto_ = std::move(into);
    } else {
      read_ = file.attr("read");
    }
    file_ = std::move(file);
  }
  ~FileObjectSource() override {
    py::gil_scoped_acquire gil;
    readinto_ = py::object();
    read_ = py::object();
    file_ = py::object();
  }
  FileObjectSource(const FileObjectSource&) = delete;
  FileObjectSource& operator=(const FileObjectSource&) = delete;

  std::size_t read(char* buf, std::size_t n) override {
    if (stop_.load()) throw IoError(name_, EINTR);
    py::gil_scoped_acquire gil;
    if (readinto_) {
      const py::object got =
          readinto_(py::memoryview::from_memory(buf, static_cast<py::ssize_t>(n), false));
      // None: a non-blocking stream with nothing to give now, which a load cannot wait on.
      if (got.is_none()) throw IoError(name_, "the file object has no bytes ready (non-blocking)");
      const auto k = got.cast<py::ssize_t>();
      if (k < 0 || static_cast<std::size_t>(k) > n)
        throw py::value_error("readinto() returned " + std::to_string(k) + " for a buffer of " +
                              std::to_string(n));
      return static_cast<std::size_t>(k);
    }
    const py::object got = read_(n);
    if (got.is_none()) throw IoError(name_, "the file object has no bytes ready (non-blocking)");
    if (!py::isinstance<py::bytes>(got) && !py::isinstance<py::bytearray>(got))
      throw py::type_error("load() needs a file opened in binary mode ('rb')");
    const std::string_view v =
        py::isinstance<py::bytes>(got)
            ? std::string_view(PyBytes_AS_STRING(got.ptr()),
                               static_cast<std::size_t>(PyBytes_GET_SIZE(got.ptr())))
            : std::string_view(PyByteArray_AS_STRING(got.ptr()),
                               static_cast<std::size_t>(PyByteArray_GET_SIZE(got.ptr())));
    if (v.size() > n)
      throw py::value_error("read(" + std::to_string(n) + ") returned " + std::to_string(v.size()) +
                            " bytes");
    std::memcpy(buf, v.data(), v.size());
    return v.size();
  }

 private:
  const std::atomic<bool>& stop_;
  std::string name_;
  py::object file_, readinto_, read_;
};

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
  m.def("load_file", [](const py::object& file, const std::string& name) {
    return load_from(
        [&](const std::atomic<bool>& stop) {
          return decoding_source(std::make_unique<FileObjectSource>(file, stop, name), name);
        },
        name);
  });
  m.def("is_content", [](const py::bytes& data) {
    const std::string_view v = data;
    return is_content(v);
  });
}

}  // namespace instgen::python
