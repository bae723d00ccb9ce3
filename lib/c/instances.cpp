// The C interface's instances in memory: generated, loaded from a file or from bytes, their
// values, and their figures.
#include <cstdio>
#include <cstring>
#include <instgen/codecs.hpp>
#include <instgen/source.hpp>
#include <instgen/stats.hpp>
#include <memory>
#include <string>
#include <type_traits>

#include "boundary.hpp"

namespace instgen::c_api {

namespace {

const Instance& held(const instgen_instance* inst) { return needed(inst, "instance")->inst; }

// A load that fails without a line or an errno may be of content this build has no codec
// for; told by the content's first bytes.
void check_codec(std::string_view head) {
  const Compression c = sniff(head);
  if (!compression_available(c))
    refuse(INSTGEN_E_UNSUPPORTED, "the content is " + std::string(codec(c).name) +
                                      "-compressed, and this build of instgen has no " +
                                      std::string(codec(c).name));
}

std::string head_of(const std::string& path) {
  std::string head(sniff_size(), '\0');
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return {};
  head.resize(std::fread(head.data(), 1, head.size(), f));
  std::fclose(f);
  return head;
}

// Loads on `threads` threads as the C interface counts them: 0 lets the library choose (one
// per core, or the calling thread alone for content too small to pay for them).
Instance load_from(ByteSource& src, const std::string& name, unsigned threads) {
  return threads == 0 ? load(src, name) : load(src, name, threads);
}

void store(instgen_instance** out, Instance inst) { *out = new instgen_instance{std::move(inst)}; }

void stats_out(const Stats& s, instgen_stats* out) {
  const auto value = [](const ValueStats& v) {
    return instgen_value_stats{v.count, v.sum,      v.min,  v.max,     v.mean,
                               v.std,   v.negative, v.zero, v.positive};
  };
  *out = instgen_stats{s.N, value(s.weights), value(s.pairs)};
}

}  // namespace

}  // namespace instgen::c_api

using namespace instgen;
using namespace instgen::c_api;

extern "C" {

instgen_status instgen_generate(const char* type, int n, int instance, uint32_t seed,
                                instgen_values values, unsigned threads, instgen_instance** out) {
  if (out != nullptr) *out = nullptr;
  return guarded([&] {
    needed(out, "out");
    const Type t = type_arg(type);
    check_n(n);
    check_instance(instance);
    // Any int may come from C, where the enum is an int: read as one, never as the enum.
    std::underlying_type_t<instgen_values> v;
    static_assert(sizeof v == sizeof values);
    std::memcpy(&v, &values, sizeof v);
    if (v != INSTGEN_VALUES_FILE && v != INSTGEN_VALUES_EXACT)
      refuse(INSTGEN_E_INVALID, "values " + std::to_string(v) +
                                    " is neither INSTGEN_VALUES_FILE nor INSTGEN_VALUES_EXACT");
    store(out,
          generate(t, n, instance, seed, v == INSTGEN_VALUES_FILE ? Values::file : Values::exact,
                   threads_arg(threads)));
  });
}

instgen_status instgen_load(const char* path, unsigned threads, instgen_instance** out) {
  if (out != nullptr) *out = nullptr;
  return guarded([&] {
    needed(out, "out");
    const std::string p = needed(path, "path");
    std::unique_ptr<ByteSource> src;
    try {
      try {
        src = open_source(p);
      } catch (const IoError& e) {
        throw LoadError(p, 0, e.reason(), e.error());
      }
      store(out, load_from(*src, p, threads));
    } catch (const LoadError& e) {
      if (e.line() == 0 && e.system_error() == 0) check_codec(head_of(p));
      throw;
    }
  });
}

instgen_status instgen_load_buffer(const void* bytes, size_t size, const char* name,
                                   unsigned threads, instgen_instance** out) {
  if (out != nullptr) *out = nullptr;
  return guarded([&] {
    needed(out, "out");
    needed(bytes, "bytes");
    const std::string_view content(static_cast<const char*>(bytes), size);
    const std::string n = name != nullptr ? name : "<buffer>";
    try {
      const std::unique_ptr<ByteSource> src = memory_source(std::string(content));
      store(out, load_from(*src, n, threads));
    } catch (const LoadError& e) {
      if (e.line() == 0 && e.system_error() == 0) check_codec(content.substr(0, sniff_size()));
      throw;
    } catch (const IoError&) {
      check_codec(content.substr(0, sniff_size()));
      throw;
    }
  });
}

void instgen_free(instgen_instance* inst) { delete inst; }

instgen_status instgen_size(const instgen_instance* inst, int* n) {
  return guarded([&] {
    const Instance& i = held(inst);
    *needed(n, "n") = i.size();
  });
}

instgen_status instgen_weights(const instgen_instance* inst, const double** weights,
                               size_t* count) {
  return guarded([&] {
    const Instance& i = held(inst);
    needed(weights, "weights");
    needed(count, "count");
    *weights = i.weights().data();
    *count = i.weights().size();
  });
}

instgen_status instgen_pairs(const instgen_instance* inst, const double** pairs, size_t* count) {
  return guarded([&] {
    const Instance& i = held(inst);
    needed(pairs, "pairs");
    needed(count, "count");
    *pairs = i.pairs().data();
    *count = i.pairs().size();
  });
}

instgen_status instgen_pair(const instgen_instance* inst, int i, int j, double* value) {
  return guarded([&] {
    const Instance& in = held(inst);
    needed(value, "value");
    const int n = in.size();
    if (i < 0 || i >= n || j < 0 || j >= n || i == j)
      refuse(INSTGEN_E_INVALID, "no pair (" + std::to_string(i) + ", " + std::to_string(j) +
                                    ") among " + std::to_string(n) + " items (0.." +
                                    std::to_string(n - 1) + ", i != j)");
    *value = in.pair(i, j);
  });
}

instgen_status instgen_matrix(const instgen_instance* inst, double* out, size_t capacity,
                              unsigned threads) {
  return guarded([&] {
    const Instance& in = held(inst);
    needed(out, "out");
    const size_t cells = static_cast<size_t>(in.size()) * static_cast<size_t>(in.size());
    if (capacity < cells)
      refuse(INSTGEN_E_INVALID, "the matrix needs " + std::to_string(cells) +
                                    " doubles, the buffer holds " + std::to_string(capacity));
    fill_matrix(in, out, threads_arg(threads));
  });
}

instgen_status instgen_stats_of(const instgen_instance* inst, instgen_stats* out) {
  return guarded([&] {
    const Instance& in = held(inst);
    stats_out(stats(in), needed(out, "out"));
  });
}

instgen_status instgen_stats_generated(const char* type, int n, int instance, uint32_t seed,
                                       instgen_stats* out) {
  return guarded([&] {
    needed(out, "out");
    const Type t = type_arg(type);
    check_n(n);
    check_instance(instance);
    stats_out(stats(t, n, instance, seed), out);
  });
}

}  // extern "C"
