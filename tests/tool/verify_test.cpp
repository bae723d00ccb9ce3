// verify against files spoiled in the ways downloads and repeated runs spoil them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <instgen/instgen.hpp>
#include <instgen/verify.hpp>
#include <memory>
#include <optional>
#include <regex>
#include <vector>

#include "helpers.hpp"

namespace instgen::tool {
namespace {

// Type II, N = 7, instance 2: lines 1..8 are header and weights, 9..29 the pairs.
const Expected target{Type::II, 7, 2, 7};

std::string text(Eol eol = Eol::crlf) { return test::instance_text(Type::II, 7, 2, eol); }

// Line n (1-based) of the text, without its line end.
std::string line_of(const std::string& t, int n) {
  std::size_t p = 0;
  for (int i = 1; i < n; ++i) p = t.find('\n', p) + 1;
  return t.substr(p, t.find_first_of("\r\n", p) - p);
}

std::string with_line(const std::string& t, int n, const std::string& replacement) {
  std::size_t p = 0;
  for (int i = 1; i < n; ++i) p = t.find('\n', p) + 1;
  const std::size_t e = t.find_first_of("\r\n", p);
  return t.substr(0, p) + replacement + t.substr(e);
}

// One digit up: 0->1, ..., 9->0.
std::string bump_last_digit(std::string s) {
  char& c = s.back();
  c = c == '9' ? '0' : static_cast<char>(c + 1);
  return s;
}

Verdict check(const std::string& content, Compression c = Compression::none, unsigned threads = 0,
              std::optional<Eol> eol = std::nullopt) {
  const std::string bytes = test::compressed(content, c);
  auto src = memory_source(bytes);
  Expected e = target;
  e.eol = eol;
  return verify(*src, e, threads);
}

TEST(Verify, TableOfFiles) {
  const std::string t = text(), lf = text(Eol::lf);
  const std::string l5 = line_of(t, 5), l12 = line_of(t, 12), l13 = line_of(t, 13);
  struct Case {
    const char* what;
    std::string content;
    Verdict::Kind kind;
    std::uint64_t line;
    std::string message;
    // Checked byte for byte against the CR LF text, when that says otherwise.
    std::string exact_message = {};
  };
  const Case cases[] = {
      {"exact", t, Verdict::ok, 0, "OK"},
      {"LF line ends", lf, Verdict::ok, 0, "OK",
       "differs at line 1: expected \"7\\r\\n\", found \"7\\n\""},
      {"one digit changed in a weight", with_line(t, 5, bump_last_digit(l5)), Verdict::differs, 5,
       "differs at line 5: expected \"" + l5 + "\", found \"" + bump_last_digit(l5) + "\""},
      {"one digit changed in a pair", with_line(t, 12, bump_last_digit(l12)), Verdict::differs, 12,
       "differs at line 12: expected \"" + l12 + "\", found \"" + bump_last_digit(l12) + "\""},
      {"header disagrees", with_line(t, 1, "5000"), Verdict::differs, 1,
       "differs at line 1: expected \"7\", found \"5000\""},
      {"cut inside a line", t.substr(0, t.find(l13) + 5), Verdict::truncated, 13,
       "truncated at line 13: expected \"" + l13 + "\", found \"" + l13.substr(0, 5) +
           "\" and end of file"},
      {"cut at a line end", t.substr(0, t.find(l13)), Verdict::truncated, 13,
       "truncated at line 13: expected \"" + l13 + "\", found end of file"},
      {"empty", "", Verdict::truncated, 1,
       "truncated at line 1: expected \"7\", found end of file"},
      {"appended twice", t + t, Verdict::repeated, 0, "holds 2 copies"},
      {"appended three times", t + t + t, Verdict::repeated, 0, "holds 3 copies"},
      {"second copy cut", t + t.substr(0, t.find(l13)), Verdict::truncated, 29 + 13,
       "truncated at line 42: expected \"" + l13 + "\", found end of file (after 1 complete copy)"},
      {"junk after", t + "junk\r\n", Verdict::differs, 30,
       "differs at line 30: expected end of file, found \"junk\" (after 1 complete copy)"},
      {"LF file with one CR LF line", with_line(lf, 9, line_of(lf, 9) + "\r"), Verdict::differs, 9,
       "differs at line 9: expected \"" + line_of(lf, 9) + "\", found \"" + line_of(lf, 9) +
           "\\r\"",
       "differs at line 1: expected \"7\\r\\n\", found \"7\\n\""},
      // The line ends are shown when they are all that differs.
      {"CR LF file with one LF line", with_line(t, 4, line_of(t, 4) + "\n" + line_of(t, 5) + "\n"),
       Verdict::differs, 4,
       "differs at line 4: expected \"" + line_of(t, 4) + "\\r\\n\", found \"" + line_of(t, 4) +
           "\\n\""},
      {"CR LF file with a bare CR", with_line(t, 4, line_of(t, 4) + "\r" + line_of(t, 5)),
       Verdict::differs, 4,
       "differs at line 4: expected \"" + line_of(t, 4) + "\", found \"" + line_of(t, 4) + "\\r" +
           line_of(t, 5) + "\""},
      {"control bytes shown escaped", with_line(t, 3, std::string("2\x01\"x")), Verdict::differs, 3,
       "differs at line 3: expected \"" + line_of(t, 3) + "\", found \"2\\x01\\\"x\""},
      {"another instance", test::instance_text(Type::II, 7, 3), Verdict::differs, 0, ""},
      {"another type", test::instance_text(Type::I, 7, 2), Verdict::differs, 0, ""},
  };
  for (const Case& c : cases) {
    for (Compression z : test::available_codecs()) {
      for (unsigned threads : {0u, 3u}) {
        const Verdict v = check(c.content, z, threads);
        SCOPED_TRACE(std::string(c.what) + " compression " + std::to_string(static_cast<int>(z)) +
                     " threads " + std::to_string(threads));
        EXPECT_EQ(v.kind, c.kind) << v.message;
        if (c.line != 0) {
          EXPECT_EQ(v.line, c.line) << v.message;
        }
        if (!c.message.empty()) {
          EXPECT_EQ(v.message, c.message);
        }
        // Byte for byte: OK for the CR LF text alone, and for any other file a verdict that
        // says where it differs from that text.
        const Verdict x = check(c.content, z, threads, Eol::crlf);
        EXPECT_EQ(x.kind == Verdict::ok, c.content == t) << x.message;
        EXPECT_EQ(x.message, c.exact_message.empty() ? v.message : c.exact_message);
      }
    }
  }
}

// The same content read as a stream only: what the comparison of a file read by position
// must agree with.
class StreamOnly : public ByteSource {
 public:
  explicit StreamOnly(std::unique_ptr<ByteSource> s) : s_(std::move(s)) {}
  std::size_t read(char* buf, std::size_t n) override { return s_->read(buf, n); }

 private:
  std::unique_ptr<ByteSource> s_;
};

// A file read by position is compared chunk by chunk on several threads, each chunk at the
// offset the ones before it end at: a byte changed at either edge of any chunk, a byte
// missing or one too many, anywhere, gives what the comparison of the stream gives.
TEST(Verify, ChunksComparedAtOnceAgreeWithTheStream) {
  const Expected e{Type::I, 260, 3, 260};
  const std::string t = test::instance_text(e.type, e.N, e.tt);
  const SeriesText series(e.type, e.N, e.seed);
  const InstanceText text = series.text(e.tt);
  ASSERT_GT(text.chunks(), 3u);
  std::vector<std::size_t> edges;  // offsets of the first and last byte of every chunk
  std::size_t at = 0;
  for (std::size_t c = 0; c < text.chunks(); ++c) {
    std::vector<char> buf(text.capacity(c));
    const std::size_t n = text.format(c, buf.data());
    edges.push_back(at);
    edges.push_back(at + n - 1);
    at += n;
  }
  ASSERT_EQ(at, t.size());
  std::vector<std::string> files = {t, t + t, t + "\r\n", t.substr(0, t.size() - 1)};
  for (std::size_t x : edges) {
    std::string changed = t;
    changed[x] = changed[x] == '1' ? '2' : '1';
    files.push_back(changed);
    files.push_back(t.substr(0, x) + t.substr(x + 1));
    files.push_back(t.substr(0, x) + " " + t.substr(x));
  }
  int ok = 0;
  for (const std::string& f : files) {
    StreamOnly stream(memory_source(f));
    const Verdict want = verify(stream, e, 0);
    ok += want.kind == Verdict::ok;
    for (unsigned threads : {1u, 4u}) {
      auto src = memory_source(f);
      const Verdict v = verify(*src, e, threads);
      EXPECT_EQ(v.kind, want.kind) << v.message;
      EXPECT_EQ(v.message, want.message);
      EXPECT_EQ(v.line, want.line) << v.message;
      EXPECT_EQ(v.copies, want.copies) << v.message;
    }
  }
  EXPECT_EQ(ok, 1);
}

// Canonical-size files are compared in many pieces; a fault deep inside is still found.
TEST(Verify, FindsAFaultInALargeFile) {
  const Expected big{Type::III, 1200, 4, 1200};
  std::string t = test::instance_text(Type::III, 1200, 4);
  const std::size_t at = t.size() - 1000;  // in the last chunk
  const std::size_t start = t.rfind('\n', at) + 1;
  const auto line = static_cast<std::uint64_t>(
                        std::count(t.begin(), t.begin() + static_cast<long>(start), '\n')) +
                    1;
  t[t.find('.', start) + 1] ^= 1;
  for (unsigned threads : {0u, 4u}) {
    auto src = memory_source(t);
    const Verdict v = verify(*src, big, threads);
    EXPECT_EQ(v.kind, Verdict::differs);
    EXPECT_EQ(v.line, line) << v.message;
  }
}

TEST(Verify, CompressedStreamCutShort) {
  const std::string z = test::compressed(text(), Compression::zst);
  const std::string cut = z.substr(0, z.size() - 4);  // the checksum is lost, the text is whole
  auto src = memory_source(cut);
  const Verdict v = verify(*src, target, 0);
  EXPECT_EQ(v.kind, Verdict::truncated) << v.message;
  EXPECT_NE(v.message.find("compressed stream ends early"), std::string::npos) << v.message;
}

TEST(Verify, CorruptCompressedData) {
  std::string z = test::compressed(test::instance_text(Type::I, 300, 1), Compression::gz);
  for (std::size_t i = z.size() / 2; i < z.size() / 2 + 64; ++i)
    z[i] = static_cast<char>(z[i] ^ 0x33);
  auto src = memory_source(z);
  const Verdict v = verify(*src, {Type::I, 300, 1, 300}, 2);
  EXPECT_EQ(v.kind, Verdict::differs) << v.message;
}

TEST(Verify, ExpectedFromNameAndOverrides) {
  auto e = expected_for("dir/III_5000_10.txt.zst", {});
  ASSERT_TRUE(e);
  EXPECT_EQ(e->type, Type::III);
  EXPECT_EQ(e->N, 5000);
  EXPECT_EQ(e->tt, 10);
  EXPECT_EQ(e->seed, 5000u);
  e = expected_for("I_30_2_s9.txt", {});
  EXPECT_EQ(e->seed, 9u);
  e = expected_for("I_30_2_s9.txt", Overrides{.type = {}, .N = {}, .tt = 3, .seed = {}});
  EXPECT_EQ(e->tt, 3);
  EXPECT_EQ(e->seed, 9u);
  // Another N means that N's own stream unless a seed is given too.
  e = expected_for("I_30_2_s9.txt", Overrides{.type = {}, .N = 40, .tt = {}, .seed = {}});
  EXPECT_EQ(e->seed, 40u);
  EXPECT_FALSE(
      expected_for("download.txt", Overrides{.type = Type::I, .N = 3000, .tt = {}, .seed = {}}));
  e = expected_for("download.txt", Overrides{.type = Type::I, .N = 3000, .tt = 1, .seed = {}});
  EXPECT_EQ(e->seed, 3000u);
}

TEST(Verify, UnreadableFile) {
  const Verdict v = verify_file("/nonexistent/II_7_2.txt", target, 0);
  EXPECT_EQ(v.kind, Verdict::unreadable);
  EXPECT_EQ(v.message, "No such file or directory");
}

// A file with nothing to check it against: one that is not there is told missing first.
TEST(Verify, FilesWithoutAnInstance) {
  test::TempDir dir;
  const auto there = dir / "download.txt";
  test::write_file(there, text());
  const std::vector<std::string> paths = {(dir / "nope.txt").string(), there.string(),
                                          (dir / "download.txt" / "x.txt").string()};
  std::vector<Verdict> got(paths.size());
  verify_files(paths, {std::nullopt, std::nullopt, std::nullopt}, 2,
               [&](std::size_t i, const Verdict& v) { got[i] = v; });
  for (const Verdict& v : got) EXPECT_EQ(v.kind, Verdict::unreadable);
  EXPECT_EQ(got[0].message, "No such file or directory");
  EXPECT_EQ(got[0].error, ENOENT);
  EXPECT_EQ(got[1].message, not_an_instance_name);
  EXPECT_EQ(got[1].error, 0);
  EXPECT_EQ(got[2].error, ENOTDIR);
}

// Files as the standard tools write them, made by those tools: every one verifies and loads.
TEST(Verify, FilesTheStandardToolsWrite) {
  test::TempDir dir;
  const Expected e{Type::II, 400, 3, 400};
  const auto plain = dir / "II_400_3.txt";
  test::write_file(plain, test::instance_text(e.type, e.N, e.tt, e.seed));
  const Instance want = generate(e.type, e.N, e.tt, e.seed);
  struct Case {
    const char* what;
    const char* tool;     // must be installed
    const char* command;  // from $in to $out
  };
  const Case cases[] = {
      {"zstd", "zstd", "zstd -q -c \"$in\" >\"$out\""},
      {"zstd -19 --long", "zstd", "zstd -q -19 --long -c \"$in\" >\"$out\""},
      {"zstd --no-check", "zstd", "zstd -q --no-check -c \"$in\" >\"$out\""},
      // From a pipe the size is unknown and the frame asks for the whole window, which zstd
      // itself reads only when told --long=N: 1 GiB, and 2 GiB, the largest it writes.
      {"zstd --long=30 from a pipe", "zstd",
       "zstd -q --long=30 <\"$in\" >\"$out\" && ! zstd -q -d -c \"$out\" >/dev/null 2>&1 && "
       "zstd -q -d --long=30 -c \"$out\" | cmp -s - \"$in\""},
      {"zstd --long=31 from a pipe", "zstd",
       "zstd -q --long=31 <\"$in\" >\"$out\" && ! zstd -q -d -c \"$out\" >/dev/null 2>&1 && "
       "zstd -q -d --long=31 -c \"$out\" | cmp -s - \"$in\""},
      // pzstd puts a skippable frame before each frame.
      {"pzstd -p 4", "pzstd", "pzstd -q -p 4 -c \"$in\" >\"$out\""},
      {"two zstd frames, concatenated", "zstd",
       "head -c 700001 \"$in\" | zstd -q >\"$out\" && tail -c +700002 \"$in\" | zstd -q "
       ">>\"$out\""},
      {"gzip -n", "gzip", "gzip -n -c \"$in\" >\"$out\""},
      {"gzip with the name and time", "gzip", "gzip -c \"$in\" >\"$out\""},
      {"gzip with trailing zero bytes", "gzip",
       "gzip -n -c \"$in\" >\"$out\" && head -c 10000 /dev/zero >>\"$out\" && gzip -t \"$out\""},
      {"two gzip members, concatenated", "gzip",
       "head -c 700001 \"$in\" | gzip -1 >\"$out\" && tail -c +700002 \"$in\" | gzip -9 "
       ">>\"$out\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::system((std::string("command -v ") + c.tool + " >/dev/null").c_str()) != 0) {
      std::printf("SKIPPED: %s (%s not installed)\n", c.what, c.tool);
      continue;
    }
    const auto out = dir / "out" / plain.filename();
    std::filesystem::create_directories(out.parent_path());
    const std::string cmd =
        "in='" + plain.string() + "' out='" + out.string() + "' && " + c.command;
    ASSERT_EQ(std::system(("bash -c '" +
                           std::string(std::regex_replace(cmd, std::regex("'"), "'\\''")) + "'")
                              .c_str()),
              0);
    const Verdict v = verify_file(out.string(), e, 2);
    EXPECT_EQ(v.message, "OK");
    const Instance got = load(out.string());
    EXPECT_TRUE(std::ranges::equal(got.weights(), want.weights()) &&
                std::ranges::equal(got.pairs(), want.pairs()));
    std::filesystem::remove(out);
  }
}

}  // namespace
}  // namespace instgen::tool
