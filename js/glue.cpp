// The WebAssembly module's entry points: a thin C layer over the library's public API, called
// by js/src/instgen.js. Each returns a status (0, or a failure whose text ig_error() gives);
// objects are handed out as pointers that the caller frees with the matching ig_*_free.
// Content read from JavaScript (a file being loaded, or verified past what ig_check_feed
// takes) comes in through ig_js_read, which suspends the call while JavaScript awaits the
// next chunk (Asyncify). A file being verified is first handed over chunk by chunk
// (ig_check_*), with no call suspended: nearly every file is one copy of the text, and is
// told so without Asyncify.
#include <emscripten.h>

#include <cstdint>
#include <cstring>
#include <instgen/canonical.hpp>
#include <instgen/codecs.hpp>
#include <instgen/instance.hpp>
#include <instgen/names.hpp>
#include <instgen/source.hpp>
#include <instgen/stats.hpp>
#include <instgen/text.hpp>
#include <instgen/type.hpp>
#include <instgen/verify.hpp>
#include <instgen/verify_pieces.hpp>
#include <instgen/version.hpp>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace instgen;

// Copies up to n bytes of JavaScript source `id` into buf; 0 at its end, -1 when reading it
// failed (its reason is then what the source's own error says).
EM_ASYNC_JS(int, ig_js_read, (int id, char* buf, int n),
            { return await Module.igRead(id, buf, n); });

namespace {

// The status codes, which js/src/instgen.js turns into errors of their kind.
enum Status : int { ok = 0, invalid = 1, range = 2, failed = 3, no_memory = 4 };

std::string& last_error() {
  static std::string e;
  return e;
}

// An argument of the wrong kind (a TypeError in JavaScript), as opposed to a value out of range.
struct WrongKind : std::runtime_error {
  using std::runtime_error::runtime_error;
};

template <class F>
int guarded(F&& f) {
  try {
    f();
    return ok;
  } catch (const WrongKind& e) {
    last_error() = e.what();
    return invalid;
  } catch (const std::out_of_range& e) {
    last_error() = e.what();
    return range;
  } catch (const std::invalid_argument& e) {
    last_error() = e.what();
    return range;
  } catch (const std::bad_alloc&) {
    last_error() = "out of memory";
    return no_memory;
  } catch (const std::exception& e) {
    last_error() = e.what();
    return failed;
  }
}

Type type_of(int t) {
  if (t < 0 || t >= static_cast<int>(std::size(all_types)))
    throw std::invalid_argument("no such type");
  return all_types[t];
}

// The checks generate() makes, for the functions that draw no instance up front.
void check_args(int N, int tt) {
  if (N < min_n || N > max_n)
    throw std::out_of_range("number of items " + std::to_string(N) + " is out of range " +
                            std::to_string(min_n) + ".." + std::to_string(max_n));
  if (tt < 1 || tt > max_instance)
    throw std::out_of_range("instance number " + std::to_string(tt) + " is out of range 1.." +
                            std::to_string(max_instance));
}

Eol eol_of(int e) { return e == 0 ? Eol::crlf : Eol::lf; }

class JsSource : public ByteSource {
 public:
  explicit JsSource(int id) : id_(id) {}
  std::size_t read(char* buf, std::size_t n) override {
    const int k = ig_js_read(id_, buf, static_cast<int>(std::min<std::size_t>(n, 1u << 30)));
    if (k < 0) throw IoError("<stream>", "the stream failed");
    return static_cast<std::size_t>(k);
  }

 private:
  int id_;
};

// What a file being verified is compared with: the instance `name` and the fields given
// stand for (ig_check_open).
Expected expected_of(const char* name, int have, int type, int N, int tt, std::uint32_t seed,
                     int eol) {
  Overrides over;
  if (have & 1) over.type = type_of(type);
  if (have & 2) over.N = N;
  if (have & 4) over.tt = tt;
  if (have & 8) over.seed = seed;
  if (have & 2) check_args(N, 1);
  if (have & 4) check_args(min_n, tt);
  std::optional<Expected> e = expected_for(name, over);
  if (!e) throw WrongKind(std::string(not_an_instance_name));
  if (eol >= 0) e->eol = eol_of(eol);
  return *e;
}

// The verdict's kind, line and copies into out, its message into ig_error().
void put_verdict(const Verdict& v, double* out) {
  out[0] = v.kind;
  out[1] = static_cast<double>(v.line);
  out[2] = v.copies;
  last_error() = v.message;
}

// Bytes of a file handed to ig_check_feed at a time: a Node stream's chunk as read, and the
// piece a Node FileHandle is read in, straight into ig_check_input.
constexpr int check_room = 1 << 20;

// A file being verified as it is handed over, and the bytes fed to it at a time.
struct Check {
  std::string name;
  PiecewiseCheck check;
  std::vector<char> input;
  Check(const char* n, const Expected& e, std::string_view head)
      : name(n), check(e, head), input(check_room) {}
};

struct Text {
  SeriesText series;
  InstanceText text;
  std::vector<char> buf;
  Text(Type type, int N, int tt, std::uint32_t seed, Eol eol)
      : series(type, N, seed, eol), text(series.text(tt)), buf(text.largest_capacity()) {}
};

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* ig_error() { return last_error().c_str(); }
EMSCRIPTEN_KEEPALIVE const char* ig_version() { return version; }

// The type tags, one after another, each ended by a NUL, then an empty one.
EMSCRIPTEN_KEEPALIVE const char* ig_type_tags() {
  static const std::string tags = [] {
    std::string s;
    for (Type t : all_types) (s += type_tag(t)) += '\0';
    return s;
  }();
  return tags.c_str();
}
EMSCRIPTEN_KEEPALIVE int ig_limit(int which) {
  switch (which) {
    case 0:
      return min_n;
    case 1:
      return max_n;
    case 2:
      return max_instance;
    default:
      return 0;
  }
}

EMSCRIPTEN_KEEPALIVE int ig_generate(int type, int N, int tt, std::uint32_t seed, int exact,
                                     Instance** out) {
  return guarded([&] {
    *out = new Instance(
        generate(type_of(type), N, tt, seed, exact != 0 ? Values::exact : Values::file, 1));
  });
}
EMSCRIPTEN_KEEPALIVE int ig_instance_n(const Instance* i) { return i->size(); }
EMSCRIPTEN_KEEPALIVE const double* ig_instance_weights(const Instance* i) {
  return i->weights().data();
}
EMSCRIPTEN_KEEPALIVE const double* ig_instance_pairs(const Instance* i) {
  return i->pairs().data();
}
EMSCRIPTEN_KEEPALIVE void ig_instance_free(Instance* i) { delete i; }

EMSCRIPTEN_KEEPALIVE int ig_text_open(int type, int N, int tt, std::uint32_t seed, int eol,
                                      Text** out) {
  return guarded([&] {
    check_args(N, tt);
    *out = new Text(type_of(type), N, tt, seed, eol_of(eol));
  });
}
EMSCRIPTEN_KEEPALIVE int ig_text_chunks(const Text* t) {
  return static_cast<int>(t->text.chunks());
}
// Formats chunk c into the text's buffer (ig_text_buffer) and returns its length.
EMSCRIPTEN_KEEPALIVE int ig_text_format(Text* t, int c) {
  return static_cast<int>(t->text.format(static_cast<std::size_t>(c), t->buf.data()));
}
EMSCRIPTEN_KEEPALIVE const char* ig_text_buffer(const Text* t) { return t->buf.data(); }
EMSCRIPTEN_KEEPALIVE double ig_text_size(const Text* t) {
  return static_cast<double>(t->text.size());
}
EMSCRIPTEN_KEEPALIVE void ig_text_free(Text* t) { delete t; }

EMSCRIPTEN_KEEPALIVE int ig_text_bound(int type, int N, int eol, double* out) {
  return guarded([&] {
    check_args(N, 1);
    *out = static_cast<double>(narrowest_text_size(type_of(type), N, eol_of(eol)));
  });
}

// The figures into out: N, then for the weights and for the pairs each count, sum, min, max
// (in hundredths), mean, std, negative, zero, positive.
EMSCRIPTEN_KEEPALIVE int ig_stats(int type, int N, int tt, std::uint32_t seed, double* out) {
  return guarded([&] {
    const Stats s = stats(type_of(type), N, tt, seed);
    *out++ = s.N;
    for (const ValueStats* v : {&s.weights, &s.pairs}) {
      for (double x :
           {static_cast<double>(v->count), static_cast<double>(v->sum), static_cast<double>(v->min),
            static_cast<double>(v->max), v->mean, v->std, static_cast<double>(v->negative),
            static_cast<double>(v->zero), static_cast<double>(v->positive)})
        *out++ = x;
    }
  });
}

// A check of a file against the instance `name` and the fields given (have & 1: type, 2: N,
// 4: tt, 8: seed) stand for; eol -1 takes the file's own, as its first bytes `head` tell.
// Status invalid: no instance is named. The file's bytes then go to ig_check_feed, as many at
// a time as ig_check_room, into ig_check_input; at its end, ig_check_whole tells whether it
// was one copy, and otherwise ig_check_rest reads the rest from source `id`.
EMSCRIPTEN_KEEPALIVE int ig_check_open(const char* name, int have, int type, int N, int tt,
                                       std::uint32_t seed, int eol, const char* head,
                                       int head_bytes, Check** out) {
  return guarded([&] {
    *out = new Check(name, expected_of(name, have, type, N, tt, seed, eol),
                     {head, static_cast<std::size_t>(head_bytes)});
  });
}
EMSCRIPTEN_KEEPALIVE char* ig_check_input(Check* c) { return c->input.data(); }
EMSCRIPTEN_KEEPALIVE int ig_check_room() { return check_room; }
// The bytes of a file's start that ig_check_open looks at.
EMSCRIPTEN_KEEPALIVE int ig_check_head() { return static_cast<int>(line_end_probe); }
// Takes the next n bytes put into ig_check_input; how many of them were the text's (n, or
// fewer once the file is not one copy: the rest then goes to ig_check_rest).
EMSCRIPTEN_KEEPALIVE int ig_check_feed(Check* c, int n) {
  return static_cast<int>(c->check.feed(c->input.data(), static_cast<std::size_t>(n)));
}
// At the file's end: 1 with the verdict in out when it was one copy of the text, else 0.
EMSCRIPTEN_KEEPALIVE int ig_check_whole(Check* c, double* out) {
  const std::optional<Verdict> v = c->check.one_copy();
  if (!v) return 0;
  put_verdict(*v, out);
  return 1;
}
// The library's verdict on the bytes taken followed by the content of source `id`.
EMSCRIPTEN_KEEPALIVE int ig_check_rest(Check* c, int id, double* out) {
  return guarded([&] { put_verdict(c->check.rest(std::make_unique<JsSource>(id), c->name), out); });
}
EMSCRIPTEN_KEEPALIVE void ig_check_free(Check* c) { delete c; }
EMSCRIPTEN_KEEPALIVE int ig_verdict_kinds() { return Verdict::unreadable + 1; }

EMSCRIPTEN_KEEPALIVE int ig_load(int id, const char* name, Instance** out) {
  return guarded([&] {
    auto src = decoding_source(std::make_unique<JsSource>(id), name);
    *out = new Instance(load(*src, name, 0));
  });
}

EMSCRIPTEN_KEEPALIVE int ig_canonical_count() { return static_cast<int>(canonical_files().size()); }
EMSCRIPTEN_KEEPALIVE const char* ig_canonical_name(int i) {
  return canonical_files()[i].name.data();
}
EMSCRIPTEN_KEEPALIVE double ig_canonical_bytes(int i) {
  return static_cast<double>(canonical_files()[i].bytes);
}
EMSCRIPTEN_KEEPALIVE const char* ig_canonical_sha256(int i) {
  return canonical_files()[i].sha256.data();
}

// The file name into ig_error(); compression is an index into codecs().
EMSCRIPTEN_KEEPALIVE int ig_file_name(int type, int N, int tt, std::uint32_t seed,
                                      int compression) {
  return guarded([&] {
    const auto& cs = codecs();
    if (compression < 0 || compression >= static_cast<int>(cs.size()))
      throw std::invalid_argument("no such codec");
    last_error() = instance_file_name({type_of(type), N, tt, seed, cs[compression].method});
  });
}
EMSCRIPTEN_KEEPALIVE int ig_codec_count() { return static_cast<int>(codecs().size()); }
EMSCRIPTEN_KEEPALIVE const char* ig_codec_suffix(int c) { return codecs()[c].suffix.data(); }
EMSCRIPTEN_KEEPALIVE int ig_codec_available(int c) {
  return compression_available(codecs()[c].method) ? 1 : 0;
}

// The name's fields into out (type, N, tt, seed, codec); 0 when it is not an instance name.
EMSCRIPTEN_KEEPALIVE int ig_parse_name(const char* path, double* out) {
  const auto n = parse_instance_name(path);
  if (!n) return 0;
  out[0] = static_cast<double>(n->type);
  out[1] = n->N;
  out[2] = n->tt;
  out[3] = n->seed;
  out[4] = static_cast<double>(n->compression);
  return 1;
}

}  // extern "C"
