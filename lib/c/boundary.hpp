#pragma once
// The C interface's boundary: every entry point runs its body through guarded(), which turns
// any exception into a status and the calling thread's last error, so that nothing is thrown
// across into C.

#include <instgen/instgen.h>

#include <cstdint>
#include <instgen/instance.hpp>
#include <instgen/names.hpp>
#include <instgen/type.hpp>
#include <instgen/verify.hpp>
#include <string>
#include <utility>

struct instgen_instance {
  instgen::Instance inst;
};

struct instgen_verdict {
  instgen::Verdict v;
};

namespace instgen::c_api {

// A failure the C interface itself finds (an argument refused, a codec missing) or words
// itself, thrown inside guarded() and reported as it says; an empty reason is the message.
struct Refused {
  instgen_status status;
  std::string message;
  std::string path = {};
  std::uint64_t line = 0;
  std::string reason = {};
  int system_error = 0;
};

[[noreturn]] void refuse(instgen_status status, std::string message);
// The exception being handled as a status, with the last error set.
instgen_status failed() noexcept;
// The last error set to exactly these fields.
instgen_status set_error(instgen_status status, std::string message, std::string path,
                         std::uint64_t line, std::string reason, int system_error) noexcept;

template <class F>
instgen_status guarded(F&& body) noexcept {
  try {
    std::forward<F>(body)();
    return INSTGEN_OK;
  } catch (...) {
    return failed();
  }
}

// Arguments, each refused with INSTGEN_E_INVALID and a message that names it.
template <class T>
T* needed(T* p, const char* what) {
  if (p == nullptr) refuse(INSTGEN_E_INVALID, std::string(what) + " is NULL");
  return p;
}
Type type_arg(const char* tag);
Eol eol_arg(const char* name);            // NULL: CR LF
Compression codec_arg(const char* name);  // NULL: none
// threads as the C interface takes them: 0 is one per core.
unsigned threads_arg(unsigned threads);
void check_n(int n);
void check_instance(int instance);

}  // namespace instgen::c_api
