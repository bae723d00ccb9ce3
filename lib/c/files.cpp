// The C interface's files: instances written, and files verified against the instances they
// should hold.
#include <cstring>
#include <instgen/codecs.hpp>
#include <optional>
#include <string>
#include <system_error>

#include "boundary.hpp"

using namespace instgen;
using namespace instgen::c_api;

namespace {

// The level given to write(): the codec's own (nothing), or one in its range.
std::optional<int> level_arg(Compression c, int level) {
  if (level == INSTGEN_DEFAULT_LEVEL) return std::nullopt;
  const Codec& k = codec(c);
  if (!k.levels)
    refuse(INSTGEN_E_INVALID,
           std::string(short_name(k)) + " takes no level, not " + std::to_string(level));
  if (level < k.levels->min || level > k.levels->max)
    refuse(INSTGEN_E_INVALID,
           "level " + std::to_string(level) + " is out of " + std::string(short_name(k)) +
               "'s range " + std::to_string(k.levels->min) + ".." + std::to_string(k.levels->max));
  return level;
}

}  // namespace

extern "C" {

instgen_status instgen_write(const instgen_instance* inst, const char* type, const char* path,
                             const char* eol, const char* codec, int level) {
  return guarded([&] {
    const Instance& in = needed(inst, "instance")->inst;
    const Type t = type_arg(type);
    const std::string p = needed(path, "path");
    const Eol e = eol_arg(eol);
    const Compression c = codec_arg(codec);
    const std::optional<int> l = level_arg(c, level);
    try {
      write_instance(in, t, p, e, c, l);
    } catch (const std::system_error& x) {
      throw Refused{INSTGEN_E_IO, x.what(), p, 0, x.code().message(), x.code().value()};
    }
  });
}

instgen_status instgen_verify(const char* path, const char* type, int n, int instance, int64_t seed,
                              const char* eol, unsigned threads, instgen_verdict** out) {
  if (out != nullptr) *out = nullptr;
  return guarded([&] {
    needed(out, "out");
    const std::string p = needed(path, "path");
    Overrides over;
    if (type != nullptr) over.type = type_arg(type);
    if (n != 0) {
      check_n(n);
      over.N = n;
    }
    if (instance != 0) {
      check_instance(instance);
      over.tt = instance;
    }
    if (seed != -1) {
      if (seed < 0 || seed > static_cast<int64_t>(UINT32_MAX))
        refuse(INSTGEN_E_INVALID, "seed " + std::to_string(seed) + " is out of range 0.." +
                                      std::to_string(UINT32_MAX) + " (or -1: from the name)");
      over.seed = static_cast<std::uint32_t>(seed);
    }
    std::optional<Expected> e = expected_for(p, over);
    if (!e)
      throw Refused{INSTGEN_E_INVALID, p + ": " + std::string(not_an_instance_name), p, 0,
                    std::string(not_an_instance_name)};
    if (eol != nullptr) e->eol = eol_arg(eol);
    *out = new instgen_verdict{verify_file(p, *e, threads_arg(threads))};
  });
}

void instgen_verdict_free(instgen_verdict* verdict) { delete verdict; }

instgen_status instgen_verdict_get(const instgen_verdict* verdict, instgen_verdict_kind* kind,
                                   uint64_t* line, int* copies, int* system_error,
                                   const char** message) {
  return guarded([&] {
    const Verdict& v = needed(verdict, "verdict")->v;
    needed(kind, "kind");
    needed(line, "line");
    needed(copies, "copies");
    needed(system_error, "system_error");
    needed(message, "message");
    switch (v.kind) {
      case Verdict::ok:
        *kind = INSTGEN_VERDICT_OK;
        break;
      case Verdict::differs:
        *kind = INSTGEN_VERDICT_DIFFERS;
        break;
      case Verdict::truncated:
        *kind = INSTGEN_VERDICT_TRUNCATED;
        break;
      case Verdict::repeated:
        *kind = INSTGEN_VERDICT_REPEATED;
        break;
      case Verdict::unreadable:
        *kind = INSTGEN_VERDICT_UNREADABLE;
        break;
    }
    // The C++ verdict counts the lines read for a file that agrees; no line is at fault.
    *line = v.kind == Verdict::ok ? 0 : v.line;
    *copies = v.copies;
    *system_error = v.error;
    *message = v.message.c_str();
  });
}

}  // extern "C"
