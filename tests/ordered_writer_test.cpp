// The ordered writer's cuts and its shared pool: whoever formats the chunks, a file gets its
// text whole and in writes that end on boundaries of the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <instgen/sink.hpp>
#include <instgen/text.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/threads.hpp"

namespace instgen {
namespace {

std::string chunked(const SeriesText& g, int tt, unsigned threads) {
  StringSink s;
  write_text(g.text(tt), s, threads);
  return s.text;
}

// A sink that knows where its bytes land in a file (from `start`), or, without one, nothing;
// it keeps every byte and where each write ended.
struct InFile : StringSink {
  std::optional<std::uint64_t> start;
  std::vector<std::uint64_t> ends;
  std::size_t fail_at = ~std::size_t{0};  // the write that throws
  void write(const char* data, std::size_t n) override {
    if (ends.size() == fail_at) throw IoError("in-file", "failed as told");
    StringSink::write(data, n);
    ends.push_back(start.value_or(0) + text.size());
  }
  std::optional<std::uint64_t> position() const override {
    if (!start) return std::nullopt;
    return *start + text.size();
  }
};

// Where two texts first differ, or npos: a large text's mismatch is told by its offset, not
// by a diff of megabytes.
std::size_t first_difference(const std::string& a, const std::string& b) {
  const auto [pa, pb] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return pa == a.end() && pb == b.end() ? std::string::npos
                                        : static_cast<std::size_t>(pa - a.begin());
}

// Every write into a file ends on a unit boundary of the file, but the last, which ends the
// text; what was written is the text.
void expect_whole_units(const InFile& f, const std::string& whole, const std::string& what) {
  ASSERT_EQ(first_difference(f.text, whole), std::string::npos)
      << what << " (of " << whole.size() << " bytes)";
  ASSERT_FALSE(f.ends.empty()) << what;
  for (std::size_t k = 0; k + 1 < f.ends.size(); ++k)
    EXPECT_EQ(f.ends[k] % file_write_unit, 0u) << what << " write " << k;
  EXPECT_EQ(f.ends.back(), *f.start + whole.size()) << what;
}

TEST(OrderedWriter, WritesIntoAFileEndOnItsBoundaries) {
  // A sink that knows where its bytes land in a file gets writes that end on the unit's
  // boundaries of the file, wherever it starts (a new file, one appended to), but the last;
  // and still every byte in order, whoever formats the chunks. Where it knows nothing, any cut
  // will do.
  constexpr std::uint64_t unit = file_write_unit;
  const SeriesText g(Type::I, 900, 900, Eol::crlf);
  const InstanceText text = g.text(1);
  StringSink whole;
  write_text(text, whole, 4);
  ASSERT_GT(whole.text.size(), 8 * unit);
  for (unsigned threads : {0u, 1u, 3u, 8u}) {
    for (std::uint64_t start : {std::uint64_t{0}, std::uint64_t{1234}, unit - 1, unit}) {
      InFile f;
      f.start = start;
      write_text(text, f, threads);
      expect_whole_units(f, whole.text,
                         std::to_string(threads) + " threads from " + std::to_string(start));
      EXPECT_GE(f.ends.size(), 8u);
    }
    InFile anywhere;
    write_text(text, anywhere, threads);
    EXPECT_EQ(first_difference(anywhere.text, whole.text), std::string::npos) << threads;
  }
}

// One pool for several files written at once, each from its own thread, as the programs and
// the command write theirs: every file gets its own text whole, in writes that end on
// boundaries, with as many workers as files or more or fewer; a file whose sink fails gets
// its failure, and the files beside it and the pool go on.
TEST(OrderedWriter, OnePoolServesFilesWrittenAtOnce) {
  const SeriesText g(Type::II, 700, 11, Eol::lf);
  constexpr int most_files = 6;
  std::vector<std::string> want;
  for (int tt = 1; tt <= most_files; ++tt) want.push_back(chunked(g, tt, 0));
  struct Case {
    unsigned workers, files;
  };
  for (const Case c : {Case{1, 1}, Case{14, 1}, Case{2, 3}, Case{12, 4}, Case{3, 6}}) {
    FormatPool pool(c.workers, c.files);
    const std::string what =
        std::to_string(c.workers) + " workers, " + std::to_string(c.files) + " files";
    for (int round = 0; round < 2; ++round) {
      std::vector<InFile> sinks(c.files);
      std::vector<std::string> errors(c.files);
      const auto failing = static_cast<std::size_t>(round == 1 ? c.files - 1 : c.files);
      for_each_parallel(0, static_cast<int>(c.files) - 1, c.files, [&](int k) {
        const auto i = static_cast<std::size_t>(k);
        sinks[i].start = 1000 * i + 7;
        if (i == failing) sinks[i].fail_at = 3;
        try {
          pool.write(g.text(k + 1), sinks[i]);
        } catch (const IoError& e) {
          errors[i] = e.what();
        }
      });
      for (std::size_t i = 0; i < c.files; ++i) {
        if (i == failing) {
          EXPECT_EQ(errors[i], "in-file: failed as told") << what;
          EXPECT_EQ(sinks[i].ends.size(), 3u) << what;
          EXPECT_EQ(first_difference(sinks[i].text, want[i].substr(0, sinks[i].text.size())),
                    std::string::npos)
              << what;
        } else {
          EXPECT_EQ(errors[i], "") << what;
          expect_whole_units(sinks[i], want[i], what + ", file " + std::to_string(i));
        }
      }
    }
  }
}

}  // namespace
}  // namespace instgen
