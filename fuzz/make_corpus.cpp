// Writes the seed corpus of the fuzz targets: small valid instance files in every form the
// tool reads (CR LF, LF, zstd, gzip), and the faults verify names (truncated, doubled, one
// digit changed), plus inputs that once broke a parser.
//
//   make_corpus DIR   ->  DIR/load, DIR/verify, DIR/names

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <instgen/text.hpp>
#include "generator/run.hpp"
#include "platform/sink.hpp"
#include "input.hpp"
#include <instgen/names.hpp>
#include <instgen/codecs.hpp>

namespace {

using namespace instgen;
namespace fs = std::filesystem;

std::string text_of(const Expected& e, Eol eol) {
  const SeriesText g(e.type, e.N, e.seed, eol);
  StringSink s;
  write_text(g.text(e.tt), s, 0);
  return s.text;
}

std::string compressed(const std::string& text, Compression c) {
  StringSink out;
  auto sink = compressor(out, {c, std::nullopt, 0, 0});
  sink->write(text.data(), text.size());
  sink->finish();
  return out.text;
}

class Dir {
 public:
  explicit Dir(fs::path p) : path_(std::move(p)) { fs::create_directories(path_); }
  void put(const std::string& name, const std::string& bytes) {
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error((path_ / name).string() + ": cannot write");
  }

 private:
  fs::path path_;
};

// The variants of one instance's text that both readers must tell apart.
std::vector<std::pair<std::string, std::string>> variants(const std::string& crlf,
                                                          const std::string& lf) {
  std::string digit = crlf;
  const auto last = digit.find_last_of("0123456789");
  digit[last] = digit[last] == '9' ? '0' : static_cast<char>(digit[last] + 1);
  const auto mid_line = crlf.find('\n', crlf.size() / 2) + 3;
  std::vector<std::pair<std::string, std::string>> v = {
      {"crlf", crlf},
      {"lf", lf},
      {"half", crlf.substr(0, crlf.find('\n', crlf.size() / 2) + 1)},
      {"midline", crlf.substr(0, mid_line)},
      {"doubled", crlf + crlf},
      {"digit", digit},
  };
  // Each codec's stream of either line end, two streams one after the other, and one cut.
  bool odd = false;
  for (const Codec& c : codecs()) {
    if (c.suffix.empty() || !compression_available(c.method)) continue;
    const std::string z = compressed(odd ? lf : crlf, c.method);
    odd = !odd;
    const std::string name(c.name);
    v.push_back({name, z});
    v.push_back({"doubled-" + name, z + z});
    v.push_back({"cut-" + name, z.substr(0, 40)});
  }
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_corpus DIR\n");
    return 2;
  }
  const fs::path root = argv[1];
  Dir load(root / "load"), verify(root / "verify"), names(root / "names");

  // Every type of the table, each in one of a few shapes (N, instance, seed), and the largest
  // N the verify target chooses.
  struct Shape {
    int N, tt;
    std::uint32_t seed;
  } const shapes[] = {{6, 1, 6}, {7, 3, 7}, {12, 10, 12}, {9, 2, 42}};
  std::vector<Expected> picks;
  for (std::size_t k = 0; k < std::size(all_types); ++k) {
    const Shape& s = shapes[k % std::size(shapes)];
    picks.push_back({all_types[k], s.N, s.tt, s.seed});
  }
  picks.push_back({all_types[0], 50, 5, 200});
  for (const auto& e : picks) {
    const std::string prefix = fuzz::prefix_for(e);
    const Expected back = fuzz::expected_from(reinterpret_cast<const std::uint8_t*>(prefix.data()));
    if (back.type != e.type || back.N != e.N || back.tt != e.tt || back.seed != e.seed) {
      std::fprintf(stderr, "make_corpus: the verify prefix does not select %s\n",
                   instance_file_name({e.type, e.N, e.tt, e.seed}).c_str());
      return 1;
    }
    const std::string crlf = text_of(e, Eol::crlf), lf = text_of(e, Eol::lf);
    InstanceName n{e.type, e.N, e.tt, e.seed};
    const std::string stem = instance_file_name(n);
    for (const auto& [kind, bytes] : variants(crlf, lf)) {
      load.put(stem + "." + kind, bytes);
      verify.put(stem + "." + kind, prefix + bytes);
    }
    names.put(stem, stem);
    for (const Codec& c : codecs()) {
      n.compression = c.method;
      names.put(instance_file_name(n) + "." + std::string(c.name), "some/dir/" + instance_file_name(n));
    }
  }
  // The smallest instance load accepts, and a line longer than the line reader holds.
  load.put("two", "2\n1   1.00\n2   2.00\n1   2   -3.50\n");
  load.put("long", "2\n1   " + std::string(66000, '1') + "\n");
  names.put("gz-seed", "III_5000_10_s4294967295.txt.gz");
  return 0;
}
