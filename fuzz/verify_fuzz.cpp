// libFuzzer target for verify(): any bytes checked against a small instance chosen by the
// first bytes of the input. Beyond not crashing, the verdict must agree with a plain
// comparison of the decompressed bytes with the instance's text.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include <instgen/text.hpp>
#include "generator/run.hpp"
#include "platform/sink.hpp"
#include "input.hpp"
#include <instgen/source.hpp>
#include <instgen/verify.hpp>

namespace {

using namespace instgen;

// Making the value tables of types I and II costs far more than checking a small file, so
// up to 200 generators are kept between executions and handed to verify.
const SeriesText& generator_for(const Expected& e, Eol eol) {
  using Key = std::tuple<int, int, std::uint32_t, int>;
  static std::map<Key, std::unique_ptr<SeriesText>> cache;
  const Key key{static_cast<int>(e.type), e.N, e.seed, static_cast<int>(eol)};
  if (const auto it = cache.find(key); it != cache.end()) return *it->second;
  if (cache.size() >= 200) cache.clear();
  auto g = std::make_unique<SeriesText>(e.type, e.N, e.seed, eol);
  return *cache.emplace(key, std::move(g)).first->second;
}

std::string text_of(const Expected& e, Eol eol) {
  StringSink s;
  write_text(generator_for(e, eol).text(e.tt), s, 0);
  return s.text;
}

// All the content of a source, unless its compressed data is corrupt or it unpacks to more
// than verify can take for copies of a small instance (a few bytes of zstd can stand for
// gigabytes).
enum class Content { whole, corrupt, huge };
Content drain(ByteSource& src, std::string& out) {
  constexpr std::size_t limit = std::size_t{64} << 20;
  char buf[1 << 14];
  try {
    while (const std::size_t k = src.read(buf, sizeof buf)) {
      out.append(buf, k);
      if (out.size() > limit) return Content::huge;
    }
  } catch (const DataError&) {
    return Content::corrupt;
  }
  return Content::whole;
}

bool repeats(const std::string& all, const std::string& one, int copies) {
  if (all.size() != one.size() * static_cast<std::size_t>(copies)) return false;
  for (int c = 0; c < copies; ++c)
    if (all.compare(one.size() * static_cast<std::size_t>(c), one.size(), one) != 0) return false;
  return true;
}

[[noreturn]] void wrong(const char* what, const std::string& message) {
  std::fprintf(stderr, "verify_fuzz: %s (verdict: %s)\n", what, message.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < fuzz::verify_prefix) return 0;
  const Expected e = fuzz::expected_from(data);
  const std::string file(reinterpret_cast<const char*>(data) + fuzz::verify_prefix,
                         size - fuzz::verify_prefix);

  Verdict v;
  bool corrupt = false;
  auto src = memory_source(file);
  try {
    v = verify(
        *src, e.tt, [&](Eol eol) -> const SeriesText& { return generator_for(e, eol); }, 0);
  } catch (const DataError&) {
    corrupt = true;  // verify_file reports this as "not a valid compressed file"
  }
  if (!corrupt && v.message.empty()) wrong("empty message", v.message);

  std::string content;
  auto plain = memory_source(file);
  const Content got = drain(*plain, content);
  if (got == Content::huge) return 0;
  if (got == Content::corrupt) {
    if (!corrupt && (v.kind == Verdict::ok || v.kind == Verdict::repeated))
      wrong("corrupt data accepted", v.message);
    return 0;
  }
  if (corrupt) wrong("intact data reported corrupt", "");
  const std::string crlf = text_of(e, Eol::crlf), lf = text_of(e, Eol::lf);
  const bool exact = !plain->cut_short() && (content == crlf || content == lf);
  if ((v.kind == Verdict::ok) != exact) wrong("verdict disagrees with the bytes", v.message);
  if (v.kind == Verdict::repeated &&
      !(repeats(content, crlf, v.copies) || repeats(content, lf, v.copies)))
    wrong("copies miscounted", v.message);
  return 0;
}
