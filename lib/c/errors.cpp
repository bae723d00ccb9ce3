// The C interface's status codes, the last error of each thread, and the exceptions of the
// C++ library mapped onto them.
#include <cstring>
#include <instgen/codecs.hpp>
#include <instgen/sink.hpp>
#include <instgen/source.hpp>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <type_traits>

#include "boundary.hpp"

namespace instgen::c_api {

namespace {

struct LastError {
  instgen_status status = INSTGEN_OK;
  std::string message, path, reason;
  std::uint64_t line = 0;
  int system_error = 0;
};

thread_local LastError last;

// LoadError's what() is "path: line L: reason" or "path: reason"; the reason is what follows.
std::string reason_of(const LoadError& e) {
  std::string_view w = e.what();
  w.remove_prefix(std::min(w.size(), e.path().size() + 2));
  if (e.line() != 0) {
    const std::string prefix = "line " + std::to_string(e.line()) + ": ";
    if (w.starts_with(prefix)) w.remove_prefix(prefix.size());
  }
  return std::string(w);
}

}  // namespace

instgen_status set_error(instgen_status status, std::string message, std::string path,
                         std::uint64_t line, std::string reason, int system_error) noexcept {
  try {
    last.status = status;
    last.message = std::move(message);
    last.path = std::move(path);
    last.reason = std::move(reason);
    last.line = line;
    last.system_error = system_error;
  } catch (...) {
    // Copying the strings took the memory that is left: the status alone is still told.
    last = LastError{};
    last.status = INSTGEN_E_NO_MEMORY;
    return INSTGEN_E_NO_MEMORY;
  }
  return status;
}

void refuse(instgen_status status, std::string message) {
  throw Refused{status, std::move(message)};
}

instgen_status failed() noexcept {
  try {
    throw;
  } catch (const Refused& r) {
    return set_error(r.status, r.message, r.path, r.line, r.reason.empty() ? r.message : r.reason,
                     r.system_error);
  } catch (const LoadError& e) {
    return set_error(e.system_error() != 0 ? INSTGEN_E_IO : INSTGEN_E_FORMAT, e.what(), e.path(),
                     e.line(), reason_of(e), e.system_error());
  } catch (const IoError& e) {
    return set_error(INSTGEN_E_IO, e.what(), e.file(), 0, e.reason(), e.error());
  } catch (const std::system_error& e) {
    return set_error(INSTGEN_E_IO, e.what(), "", 0, e.code().message(), e.code().value());
  } catch (const DataError& e) {
    return set_error(INSTGEN_E_FORMAT, e.what(), "", 0, e.what(), 0);
  } catch (const std::invalid_argument& e) {
    return set_error(INSTGEN_E_INVALID, e.what(), "", 0, e.what(), 0);
  } catch (const std::bad_alloc&) {
    return set_error(INSTGEN_E_NO_MEMORY, "out of memory", "", 0, "out of memory", 0);
  } catch (const std::length_error&) {
    return set_error(INSTGEN_E_NO_MEMORY, "out of memory", "", 0, "out of memory", 0);
  } catch (const std::exception& e) {
    return set_error(INSTGEN_E_INTERNAL, e.what(), "", 0, e.what(), 0);
  } catch (...) {
    return set_error(INSTGEN_E_INTERNAL, "unknown failure", "", 0, "unknown failure", 0);
  }
}

Type type_arg(const char* tag) {
  needed(tag, "type");
  if (const std::optional<Type> t = type_from_tag(tag)) return *t;
  std::string known;
  for (Type t : all_types) known += (known.empty() ? "" : ", ") + std::string(type_tag(t));
  refuse(INSTGEN_E_INVALID, "unknown type '" + std::string(tag) + "' (one of " + known + ")");
}

Eol eol_arg(const char* name) {
  if (name == nullptr) return Eol::crlf;
  for (const EolName& n : eol_names) {
    if (n.name == name) return n.eol;
  }
  refuse(INSTGEN_E_INVALID, "unknown line end '" + std::string(name) + "' (crlf or lf)");
}

Compression codec_arg(const char* name) {
  if (name == nullptr) return Compression::none;
  std::string known;
  for (const Codec& c : codecs()) {
    if (short_name(c) == name) {
      if (!compression_available(c.method))
        refuse(INSTGEN_E_UNSUPPORTED, "this build of instgen has no " + std::string(c.name));
      return c.method;
    }
    known += (known.empty() ? "" : ", ") + std::string(short_name(c));
  }
  refuse(INSTGEN_E_INVALID, "unknown codec '" + std::string(name) + "' (one of " + known + ")");
}

unsigned threads_arg(unsigned threads) { return threads == 0 ? default_threads() : threads; }

void check_n(int n) {
  if (n < min_n || n > max_n)
    refuse(INSTGEN_E_INVALID, "N " + std::to_string(n) + " is out of range " +
                                  std::to_string(min_n) + ".." + std::to_string(max_n));
}

void check_instance(int instance) {
  if (instance < 1 || instance > max_instance)
    refuse(INSTGEN_E_INVALID, "instance " + std::to_string(instance) + " is out of range 1.." +
                                  std::to_string(max_instance));
}

}  // namespace instgen::c_api

using namespace instgen::c_api;

extern "C" {

const char* instgen_status_name(instgen_status status) {
  // Any int may come from C: read as one, never as the enum.
  std::underlying_type_t<instgen_status> s;
  static_assert(sizeof s == sizeof status);
  std::memcpy(&s, &status, sizeof s);
  switch (s) {
    case INSTGEN_OK:
      return "INSTGEN_OK";
    case INSTGEN_E_INVALID:
      return "INSTGEN_E_INVALID";
    case INSTGEN_E_IO:
      return "INSTGEN_E_IO";
    case INSTGEN_E_FORMAT:
      return "INSTGEN_E_FORMAT";
    case INSTGEN_E_UNSUPPORTED:
      return "INSTGEN_E_UNSUPPORTED";
    case INSTGEN_E_NO_MEMORY:
      return "INSTGEN_E_NO_MEMORY";
    case INSTGEN_E_INTERNAL:
      return "INSTGEN_E_INTERNAL";
  }
  return "unknown status";
}

instgen_status instgen_last_error(void) { return last.status; }
const char* instgen_last_error_message(void) { return last.message.c_str(); }
const char* instgen_last_error_path(void) { return last.path.c_str(); }
uint64_t instgen_last_error_line(void) { return last.line; }
const char* instgen_last_error_reason(void) { return last.reason.c_str(); }
int instgen_last_error_errno(void) { return last.system_error; }

}  // extern "C"
