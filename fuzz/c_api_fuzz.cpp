// libFuzzer target for the C interface's entry points on untrusted bytes: each input is
// loaded from memory (instgen_load_buffer), read as a file name (instgen_parse_name), and,
// with the verify target's prefix choosing an instance, written to a file and verified
// (instgen_verify). Nothing may crash or leak; a failure must be a status with a message that
// agrees with its fields, and what succeeds must hold together.

#include <instgen/instgen.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "input.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// The last error as instgen.h describes it: the message made of path, line and reason.
void check_last_error(instgen_status s) {
  check(s != INSTGEN_OK && instgen_last_error() == s);
  const std::string message = instgen_last_error_message(), path = instgen_last_error_path();
  const std::string reason = instgen_last_error_reason();
  check(!message.empty() && !reason.empty());
  if (path.empty()) return;
  const uint64_t line = instgen_last_error_line();
  const std::string at = line != 0 ? "line " + std::to_string(line) + ": " : "";
  check(message == path + ": " + at + reason);
}

void load_buffer(const std::uint8_t* data, std::size_t size) {
  instgen_instance* inst = nullptr;
  const instgen_status s = instgen_load_buffer(data, size, "input", 0, &inst);
  if (s != INSTGEN_OK) {
    check(inst == nullptr &&
          (s == INSTGEN_E_FORMAT || s == INSTGEN_E_UNSUPPORTED || s == INSTGEN_E_NO_MEMORY));
    check_last_error(s);
    return;
  }
  int n = 0;
  const double *w, *d;
  std::size_t nw, nd;
  check(instgen_size(inst, &n) == INSTGEN_OK && instgen_weights(inst, &w, &nw) == INSTGEN_OK &&
        instgen_pairs(inst, &d, &nd) == INSTGEN_OK);
  check(nw == static_cast<std::size_t>(n) && nd == nw * (nw - 1) / 2);
  double a, b;
  check(instgen_pair(inst, n - 1, 0, &a) == INSTGEN_OK &&
        instgen_pair(inst, 0, n - 1, &b) == INSTGEN_OK);
  check(std::memcmp(&a, &b, sizeof a) == 0 && std::memcmp(&a, &d[n - 2], sizeof a) == 0);
  instgen_stats st;
  const instgen_status ss = instgen_stats_of(inst, &st);
  check(ss == INSTGEN_OK ? st.n == n : ss == INSTGEN_E_INVALID);
  instgen_free(inst);
}

void parse_name(const std::uint8_t* data, std::size_t size) {
  const std::string path(reinterpret_cast<const char*>(data),
                         strnlen(reinterpret_cast<const char*>(data), size));
  const char *type, *codec;
  int n, instance;
  uint32_t seed;
  const instgen_status s = instgen_parse_name(path.c_str(), &type, &n, &instance, &seed, &codec);
  if (s != INSTGEN_OK) {
    check(s == INSTGEN_E_INVALID);
    check_last_error(s);
    return;
  }
  char name[64];
  check(instgen_file_name(type, n, instance, seed, codec, name, sizeof name, nullptr) ==
        INSTGEN_OK);
  const char *type2, *codec2;
  int n2, instance2;
  uint32_t seed2;
  check(instgen_parse_name(name, &type2, &n2, &instance2, &seed2, &codec2) == INSTGEN_OK);
  check(std::strcmp(type, type2) == 0 && n == n2 && instance == instance2 && seed == seed2 &&
        std::strcmp(codec, codec2) == 0);
}

const std::string& work_dir() {
  static const std::string dir = [] {
    char t[] = "/tmp/instgen_c_api_fuzz_XXXXXX";
    check(mkdtemp(t) != nullptr);
    return std::string(t);
  }();
  return dir;
}

void verify(const std::uint8_t* data, std::size_t size) {
  if (size < instgen::fuzz::verify_prefix) return;
  const instgen::Expected e = instgen::fuzz::expected_from(data);
  const std::string tag(instgen::type_tag(e.type));
  const std::string path = work_dir() + "/file.txt";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  check(f != nullptr);
  const std::size_t body = size - instgen::fuzz::verify_prefix;
  check(std::fwrite(data + instgen::fuzz::verify_prefix, 1, body, f) == body &&
        std::fclose(f) == 0);
  instgen_verdict* v = nullptr;
  check(instgen_verify(path.c_str(), tag.c_str(), e.N, e.tt, e.seed, nullptr, 1, &v) == INSTGEN_OK);
  instgen_verdict_kind kind;
  uint64_t line;
  int copies, err;
  const char* message;
  check(instgen_verdict_get(v, &kind, &line, &copies, &err, &message) == INSTGEN_OK);
  check(message != nullptr && *message != '\0' && (kind != INSTGEN_VERDICT_OK || line == 0));
  instgen_verdict_free(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  load_buffer(data, size);
  parse_name(data, size);
  verify(data, size);
  return 0;
}
