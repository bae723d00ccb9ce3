#pragma once
// Small instances as text and as files, for the tool's tests.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <instgen/codecs.hpp>
#include <instgen/sink.hpp>
#include <instgen/source.hpp>
#include <instgen/text.hpp>
#include "generator/run.hpp"
#include "platform/sink.hpp"

namespace instgen::test {

// The bytes the generator writes for one instance: the reference every tool path must match.
inline std::string instance_text(Type type, int N, int tt, std::uint32_t seed, Eol eol = Eol::crlf) {
  const SeriesText g(type, N, seed, eol);
  StringSink s;
  write_text(g.text(tt), s, 0);
  return s.text;
}
inline std::string instance_text(Type type, int N, int tt, Eol eol = Eol::crlf) {
  return instance_text(type, N, tt, static_cast<std::uint32_t>(N), eol);
}

// The codecs this build has, from the table: plain text first, unless left out.
inline std::vector<Compression> available_codecs(bool with_plain = true) {
  std::vector<Compression> v;
  for (const Codec& c : codecs()) {
    if ((with_plain || c.method != Compression::none) && compression_available(c.method)) v.push_back(c.method);
  }
  return v;
}

// The text as the codec writes it (itself for plain text).
inline std::string compressed(const std::string& text, Compression c, unsigned threads = 0) {
  StringSink out;
  auto sink = compressor(out, {c, std::nullopt, threads, 0});
  // Fed in uneven pieces, as the writer hands over chunks.
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t k = std::min<std::size_t>(text.size() - i, 1 + (i * 7919) % 300000);
    sink->write(text.data() + i, k);
    i += k;
  }
  sink->finish();
  return out.text;
}

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& p, const std::string& s) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(s.data(), static_cast<std::streamsize>(s.size()));
}

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string t = (std::filesystem::temp_directory_path() / "instgen-test-XXXXXX").string();
    if (::mkdtemp(t.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = t;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace instgen::test
