// The public library: instances drawn by a jump equal those of a plain sequential run, their
// values are by default what load() reads from the file and on request the doubles the
// generator formats, and load() reads files back or says which line is wrong.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "generator/format.hpp"
#include "helpers.hpp"
#include "lib/load_tuning.hpp"
#include <instgen/instgen.hpp>
#include "types/types.hpp"

namespace instgen {
namespace {

// The generator run as the programs describe it: one stream from the seed, instance after
// instance, pairs row by row, then weights. Keeps only instance `want`.
Instance sequential(Type type, int N, int want, std::uint32_t seed) {
  return visit_type(type, [&](auto T) {
    using Ty = decltype(T);
    Random r(seed);
    std::vector<double> w, d;
    for (int tt = 1; tt <= want; ++tt) {
      d.clear();
      w.clear();
      for (int i = 0; i < N; ++i) {
        for (int j = i + 1; j < N; ++j) d.push_back(Ty::pair_value(Ty::draw_pair(r)));
      }
      for (int i = 0; i < N; ++i) w.push_back(Ty::weight_value(Ty::draw_weight(r)));
    }
    return Instance(std::move(w), std::move(d));
  });
}

struct Case {
  Type type;
  int N, tt;
  std::uint32_t seed;
};
const Case cases[] = {{Type::I, 2, 1, 2},     {Type::I, 30, 7, 30},   {Type::II, 17, 10, 17},
                      {Type::III, 25, 4, 25}, {Type::IV, 40, 9, 40},  {Type::III, 9, 13, 1},
                      {Type::II, 64, 3, 4242}, {Type::IV, 3, 2, 0xFFFFFFFFu}};

TEST(Generate, JumpsToTheInstanceASequentialRunDraws) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(type_tag(c.type)) + " N=" + std::to_string(c.N) + " tt=" + std::to_string(c.tt));
    const Instance a = generate(c.type, c.N, c.tt, c.seed, Values::exact);
    const Instance b = sequential(c.type, c.N, c.tt, c.seed);
    ASSERT_EQ(a.size(), c.N);
    // Bitwise, so that -0.0 and 0.0 count as different.
    for (int i = 0; i < c.N; ++i) ASSERT_EQ(std::bit_cast<std::uint64_t>(a.weight(i)), std::bit_cast<std::uint64_t>(b.weight(i))) << i;
    ASSERT_EQ(a.pairs().size(), b.pairs().size());
    for (std::size_t k = 0; k < a.pairs().size(); ++k)
      ASSERT_EQ(std::bit_cast<std::uint64_t>(a.pairs()[k]), std::bit_cast<std::uint64_t>(b.pairs()[k])) << k;
  }
}

TEST(Generate, DefaultSeedIsN) {
  EXPECT_EQ(generate(Type::II, 12, 3), generate(Type::II, 12, 3, 12));
  EXPECT_NE(generate(Type::II, 12, 3), generate(Type::II, 12, 3, 13));
}

// Writing the values with the layout of the instance file gives the generator's bytes: the
// exact values because they are what it formats, the file's values because their text is
// what they were read from.
TEST(Generate, EitherValuesFormatAsTheGeneratorWrites) {
  for (const Case& c : cases) {
    for (Values values : {Values::exact, Values::file}) {
      const Instance inst = generate(c.type, c.N, c.tt, c.seed, values);
      const std::string gap(weight_gap(c.type));
      std::string text = std::to_string(c.N) + "\r\n";
      for (int i = 0; i < c.N; ++i) text += std::to_string(i + 1) + gap + legacy_field(inst.weight(i)) + "\r\n";
      for (int i = 0; i < c.N; ++i) {
        for (int j = i + 1; j < c.N; ++j)
          text += std::to_string(i + 1) + "   " + std::to_string(j + 1) + "   " + legacy_field(inst.pair(i, j)) + "\r\n";
      }
      EXPECT_EQ(text, test::instance_text(c.type, c.N, c.tt, c.seed))
          << type_tag(c.type) << " N=" << c.N << (values == Values::exact ? " exact" : " file");
    }
  }
}

void expect_same_bits(const Instance& a, const Instance& b) {
  ASSERT_EQ(a.size(), b.size());
  for (int i = 0; i < a.size(); ++i)
    ASSERT_EQ(std::bit_cast<std::uint64_t>(a.weight(i)), std::bit_cast<std::uint64_t>(b.weight(i))) << "weight " << i;
  for (std::size_t k = 0; k < a.pairs().size(); ++k)
    ASSERT_EQ(std::bit_cast<std::uint64_t>(a.pairs()[k]), std::bit_cast<std::uint64_t>(b.pairs()[k])) << "pair " << k;
}

// The pairs are drawn in pieces of 65,536, each from its own jump into the stream, on any
// number of threads: 1,200 items give ten whole pieces and a partial one.
TEST(Generate, AnyNumberOfThreadsDrawsTheSequentialRun) {
  for (Type t : all_types) {
    SCOPED_TRACE(type_tag(t));
    const Instance want = sequential(t, 1200, 2, 99);
    const Instance one = generate(t, 1200, 2, 99, Values::file, 1);
    for (unsigned threads : {1u, 2u, 3u, 7u, 64u}) {
      SCOPED_TRACE(threads);
      expect_same_bits(generate(t, 1200, 2, 99, Values::exact, threads), want);
      expect_same_bits(generate(t, 1200, 2, 99, Values::file, threads), one);
    }
  }
}

// Every entry of the matrix, however many threads write its bands of 64 rows, is its pair's
// value (zero on the diagonal); an entry left unwritten stays NaN.
TEST(Matrix, EveryEntryIsItsPairOnAnyNumberOfThreads) {
  for (int N : {2, 64, 65, 200}) {
    const Instance inst = generate(Type::I, N, 1);
    for (unsigned threads : {1u, 3u, 8u}) {
      std::vector<double> m(static_cast<std::size_t>(N) * static_cast<std::size_t>(N), std::nan(""));
      fill_matrix(inst, m.data(), threads);
      for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
          const double want = i == j ? 0.0 : inst.pair(i, j);
          ASSERT_EQ(std::bit_cast<std::uint64_t>(m[static_cast<std::size_t>(i) * N + j]),
                    std::bit_cast<std::uint64_t>(want))
              << "N=" << N << " threads=" << threads << " (" << i << ", " << j << ")";
        }
      }
    }
  }
}

// What a solver fed by generate() computes is what one fed by the file computes.
TEST(Generate, EqualsLoadOfTheFileForEveryType) {
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(type_tag(c.type)) + " N=" + std::to_string(c.N) + " tt=" + std::to_string(c.tt));
    const auto path = dir / instance_file_name({c.type, c.N, c.tt, c.seed});
    test::write_file(path, test::instance_text(c.type, c.N, c.tt, c.seed, Eol::lf));
    expect_same_bits(generate(c.type, c.N, c.tt, c.seed), load(path.string()));
  }
  // One canonical size of every type.
  for (Type t : all_types) {
    SCOPED_TRACE(type_tag(t));
    const auto path = dir / instance_file_name({t, 3000, 2, 3000});
    test::write_file(path, test::instance_text(t, 3000, 2));
    expect_same_bits(generate(t, 3000, 2), load(path.string()));
    std::filesystem::remove(path);
  }
}

// A process that may start no thread (a pids limit) still loads, on the threads it has. Root
// is exempt from the limit, so the child drops to nobody first.
TEST(Load, ReadsAFileWhenNoThreadCanBeStarted) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as a limited user";
  test::TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  const auto path = dir / "II_3000_4.txt";
  test::write_file(path, test::instance_text(Type::II, 3000, 4));
  const Instance want = generate(Type::II, 3000, 4);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit one{1, 1};
    if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::setrlimit(RLIMIT_NPROC, &one) != 0) ::_exit(3);
    if (::access(path.c_str(), R_OK) != 0) ::_exit(4);
    try {
      const Instance got = load(path.string());
      ::_exit(got.weights().size() == want.weights().size() && got.pairs().size() == want.pairs().size() &&
                      std::equal(got.pairs().begin(), got.pairs().end(), want.pairs().begin())
                  ? 0
                  : 1);
    } catch (...) {
      ::_exit(2);
    }
  }
  int st = 0;
  ASSERT_EQ(::waitpid(pid, &st, 0), pid);
  ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << WTERMSIG(st);
  if (WEXITSTATUS(st) == 4)
    GTEST_SKIP() << "nobody cannot reach " << dir.path() << ", in a folder closed to other users";
  EXPECT_EQ(WEXITSTATUS(st), 0) << "1: loaded wrong, 2: load failed, 3: could not drop to a limited user";
}

// The file's values are the exact ones rounded to hundredths: within 0.005 for every type,
// and equal where the exact value is an integer.
TEST(Generate, FileValuesAreTheExactOnesRounded) {
  for (Type t : all_types) {
    const Instance f = generate(t, 200, 1), e = generate(t, 200, 1, Values::exact);
    for (std::size_t k = 0; k < f.pairs().size(); ++k) {
      ASSERT_LE(std::abs(f.pairs()[k] - e.pairs()[k]), 0.005 + 1e-12) << type_tag(t) << " pair " << k;
      if (std::trunc(e.pairs()[k]) == e.pairs()[k]) {
        ASSERT_EQ(f.pairs()[k], e.pairs()[k]) << type_tag(t) << " pair " << k;
      }
    }
    for (int i = 0; i < 200; ++i) {
      ASSERT_LE(std::abs(f.weight(i) - e.weight(i)), 0.005 + 1e-12) << type_tag(t) << " weight " << i;
      if (std::trunc(e.weight(i)) == e.weight(i)) {
        ASSERT_EQ(f.weight(i), e.weight(i)) << type_tag(t) << " weight " << i;
      }
    }
  }
}

// Types I and II have values between the two-decimal steps; III and IV only small integers
// and weights in steps of 1/30000 (III) or exactly 1 (IV).
TEST(Generate, ExactValuesDifferFromTheFilesWhereTheRulesGiveMoreDecimals) {
  struct Case {
    Type type;
    bool pairs_finer, weights_finer;
  } const cases[] = {{Type::I, true, true}, {Type::II, true, true}, {Type::III, false, true}, {Type::IV, false, false}};
  for (const Case& c : cases) {
    const Type t = c.type;
    const Instance f = generate(t, 200, 1), e = generate(t, 200, 1, Values::exact);
    std::size_t pairs_differ = 0, weights_differ = 0;
    for (std::size_t k = 0; k < f.pairs().size(); ++k) pairs_differ += f.pairs()[k] != e.pairs()[k];
    for (int i = 0; i < 200; ++i) weights_differ += f.weight(i) != e.weight(i);
    EXPECT_EQ(pairs_differ > f.pairs().size() * 9 / 10, c.pairs_finer) << type_tag(t) << " " << pairs_differ;
    EXPECT_EQ(pairs_differ == 0, !c.pairs_finer) << type_tag(t);
    EXPECT_EQ(weights_differ > 100, c.weights_finer) << type_tag(t) << " " << weights_differ;
    if (!c.weights_finer) {
      EXPECT_EQ(weights_differ, 0u);
    }
  }
  // A type I value just below zero is written "-0.00" and read back as -0.0.
  const Instance f = generate(Type::I, 300, 1), e = generate(Type::I, 300, 1, Values::exact);
  int negative_zeros = 0;
  for (std::size_t k = 0; k < f.pairs().size(); ++k) {
    if (e.pairs()[k] < 0 && e.pairs()[k] > -0.005) {
      EXPECT_TRUE(f.pairs()[k] == 0 && std::signbit(f.pairs()[k])) << k;
      ++negative_zeros;
    }
  }
  EXPECT_GT(negative_zeros, 0);
}

TEST(Generate, PairIsSymmetricAndRowsMatchPairs) {
  const Instance inst = generate(Type::I, 11, 2);
  for (int i = 0; i < 11; ++i) {
    for (int j = i + 1; j < 11; ++j) {
      EXPECT_EQ(inst.pair(i, j), inst.pair(j, i));
      EXPECT_EQ(inst.row(i)[static_cast<std::size_t>(j - i - 1)], inst.pair(i, j));
    }
  }
}

TEST(Generate, RejectsBadArguments) {
  EXPECT_THROW(generate(Type::I, 1, 1), std::invalid_argument);
  EXPECT_THROW(generate(Type::I, max_n + 1, 1), std::invalid_argument);
  EXPECT_THROW(generate(Type::I, 10, 0), std::invalid_argument);
}

TEST(Visit, StreamsTheSameValuesRowByRow) {
  for (Values values : {Values::file, Values::exact}) {
    const Instance inst = generate(Type::I, 23, 5, values);
    std::vector<double> w, d;
    int next_row = 0;
    visit(
        Type::I, 23, 5,
        RowVisitor{[&](std::span<const double> x) {
                     EXPECT_TRUE(d.empty());  // weights come first
                     w.assign(x.begin(), x.end());
                   },
                   [&](int i, std::span<const double> row) {
                     EXPECT_EQ(i, next_row++);
                     EXPECT_EQ(row.size(), static_cast<std::size_t>(23 - 1 - i));
                     d.insert(d.end(), row.begin(), row.end());
                   }},
        values);
    EXPECT_EQ(next_row, 22);
    expect_same_bits(Instance(w, d), inst);
  }
}

// What the file holds: each value as its two-decimal text reads back.
Instance as_written(const Instance& inst) {
  auto round = [](double x) { return std::strtod(legacy_field(x).c_str(), nullptr); };
  std::vector<double> w, d;
  for (double x : inst.weights()) w.push_back(round(x));
  for (double x : inst.pairs()) d.push_back(round(x));
  return Instance(std::move(w), std::move(d));
}

TEST(Load, ReadsPlainAndCompressedFilesWithEitherLineEnd) {
  test::TempDir dir;
  for (Compression c : test::available_codecs()) {
    for (Eol eol : {Eol::crlf, Eol::lf}) {
      const std::string text = test::instance_text(Type::I, 41, 3, eol);
      const auto path = dir / instance_file_name({Type::I, 41, 3, 41, c});
      test::write_file(path, test::compressed(text, c));
      const Instance got = load(path.string());
      EXPECT_EQ(got, as_written(generate(Type::I, 41, 3, Values::exact))) << path;
    }
  }
}

// The text with each LF replaced by CR: line ends of the classic Mac OS.
std::string cr_only(std::string s) {
  std::replace(s.begin(), s.end(), '\n', '\r');
  return s;
}

TEST(Load, ReportsTheLineAtFault) {
  test::TempDir dir;
  const std::string good = test::instance_text(Type::II, 5, 1, Eol::lf);  // 1 + 5 + 10 lines
  auto replace_line = [&](int line, const std::string& with) {
    std::string s;
    int n = 1;
    for (std::size_t p = 0; p < good.size();) {
      const std::size_t e = good.find('\n', p) + 1;
      s += n++ == line ? with : good.substr(p, e - p);
      p = e;
    }
    return s;
  };
  struct Bad {
    const char* what;
    std::string content;
    std::uint64_t line;
    const char* message;
  };
  const Bad bad[] = {
      {"empty", "", 1, "file ends early: expected the number of items"},
      {"header not a number", replace_line(1, "five\n"), 1, "expected the number of items"},
      {"N too small", "1\n1   1.00\n", 1, "out of range"},
      {"N absurd", "999999999\n", 1, "out of range"},
      {"wrong item number", replace_line(4, "4  1.50\n"), 4, "weight line of item 3"},
      {"garbage value", replace_line(3, "2  x.yz\n"), 3, "weight line of item 2"},
      // Weights are positive: zero, minus zero and below are refused where they stand.
      {"zero weight", replace_line(5, "4   0.00\n"), 5,
       "the weight of item 4 is not positive: \"4   0.00\""},
      {"minus zero weight", replace_line(2, "1  -0.00\n"), 2, "the weight of item 1 is not positive"},
      {"negative weight", replace_line(6, "5  -3.25\n"), 6, "the weight of item 5 is not positive"},
      {"missing value", replace_line(9, "1   4\n"), 9, "pair line of items 1 and 4"},
      {"extra field", replace_line(7, "1   2    5.33   1\n"), 7, "pair line of items 1 and 2"},
      {"pairs out of order", replace_line(8, "1   4   -9.45\n"), 8, "pair line of items 1 and 3"},
      {"cut inside the last value", good.substr(0, good.size() - 2), 16, "the file ends inside this line"},
      {"cut at a line end", good.substr(0, good.find("1   3   ")), 8, "file ends early: expected the pair line of items 1 and 3"},
      {"two copies", good + good, 17, "unexpected line after the last pair line"},
      {"NUL bytes", std::string("5\n\0\0\0\n", 6), 2, "found \"\\x00\\x00\\x00\""},
      // A message quotes file bytes as verify does, so that no terminal control reaches it.
      {"control bytes", replace_line(3, "2  \x1b[31m\x7f\r\r\n"), 3, "found \"2  \\x1b[31m\\x7f\\r\""},
      // Lines ended by CR alone, in a file shorter and in one longer than a line may be.
      {"CR line ends", cr_only(good), 1, "lines end in CR alone"},
      {"CR line ends, long", cr_only(test::instance_text(Type::II, 200, 1, Eol::lf)), 1, "lines end in CR alone"},
      {"CR line ends after LF ones", good.substr(0, good.find("1   2")) + cr_only(good.substr(good.find("1   2"))), 7,
       "lines end in CR alone"},
  };
  for (const Bad& b : bad) {
    const auto path = dir / "case.txt";
    test::write_file(path, b.content);
    try {
      load(path.string());
      ADD_FAILURE() << b.what << ": loaded";
    } catch (const LoadError& e) {
      EXPECT_EQ(e.line(), b.line) << b.what << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << b.what << ": " << e.what();
      const std::string m = e.what();
      EXPECT_TRUE(std::none_of(m.begin(), m.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
          << b.what;
    }
  }
}

// A source that reads by position but does not show its content in place.
class ByPositionOnly : public ByteSource {
 public:
  explicit ByPositionOnly(std::unique_ptr<ByteSource> s) : s_(std::move(s)) {}
  std::size_t read(char* buf, std::size_t n) override { return s_->read(buf, n); }
  bool cut_short() const override { return s_->cut_short(); }
  std::uint64_t size_hint() const override { return s_->size_hint(); }
  std::ptrdiff_t read_at(char* buf, std::size_t n, std::uint64_t offset) override { return s_->read_at(buf, n, offset); }

 private:
  std::unique_ptr<ByteSource> s_;
};

// The parallel reader against the one-by-one reader (the original, and the one that says
// what is wrong): on every file below, with chunks small enough that lines and rows fall on
// their edges, both load the same instance or fail with the same message.
TEST(Load, ParallelReadsAsOneByOne) {
  const std::string good = test::instance_text(Type::I, 12, 2, Eol::crlf);  // 1 + 12 + 66 lines
  std::vector<std::string> lines;
  for (std::size_t p = 0; p < good.size();) {
    const std::size_t e = good.find('\n', p) + 1;
    lines.push_back(good.substr(p, e - p));
    p = e;
  }
  auto joined = [&](std::size_t at, const std::string& with) {
    std::string s;
    for (std::size_t k = 0; k < lines.size(); ++k) s += k == at ? with : lines[k];
    return s;
  };
  std::vector<std::string> files = {good, test::instance_text(Type::IV, 30, 1, Eol::lf), good + good,
                                    good + "\r\n", good.substr(0, good.size() - 1), cr_only(good)};
  // Every line spoiled in each of these ways, and the file cut inside it and after it.
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::string& l = lines[k];
    std::string tabs = l, wide = l, lf = l.substr(0, l.size() - 2) + "\n";
    for (char& c : tabs) c = c == ' ' ? '\t' : c;
    wide.insert(0, " ");
    // Longer than a chunk: chunks in which no line starts.
    std::string longer = l;
    longer.insert(std::min(longer.find(' '), longer.size() - 2), 150, ' ');
    // Blanks past the longest line a reader takes: refused by both alike.
    std::string overlong = l, overlong_value = l;
    overlong.insert(std::min(overlong.find(' '), overlong.size() - 2), 70000, ' ');
    overlong_value.insert(std::min(overlong_value.rfind(' '), overlong_value.size() - 2), 70000, ' ');
    // Fields wider than any type's rules give, read by whichever path takes them.
    const std::string head = l.substr(0, l.rfind(' ') + 1);
    const std::string hundreds = head + "-100.00\r\n", thousands = head + "1234.56\r\n";
    for (const std::string& with :
         {std::string(), l + l, tabs, wide, longer, overlong, overlong_value, lf, "x" + l,
          l.substr(0, l.size() - 3) + "9\r\n", "0" + l, l.substr(0, l.size() - 2) + "0\r\n",
          std::string(70000, '7') + "\n", hundreds, thousands})
      files.push_back(joined(k, with));
    std::string cut;
    for (std::size_t m = 0; m <= k; ++m) cut += lines[m];
    files.push_back(cut);
    files.push_back(cut.substr(0, cut.size() - l.size() / 2));
  }
  auto outcome = [](ByteSource& src, const LoadTuning& t) {
    try {
      const Instance inst = load(src, "I_12_2.txt", t);
      std::string s = "loaded " + std::to_string(inst.size()) + ":";
      for (double x : inst.weights()) s.append(" ").append(std::to_string(x));
      for (double x : inst.pairs()) s.append(" ").append(std::to_string(x)).append(std::signbit(x) ? "-" : "");
      return s;
    } catch (const LoadError& e) {
      return std::string(e.what());
    }
  };
  int loaded = 0;
  for (const std::string& f : files) {
    // Plain text is read by offset, compressed text as a stream (zstd's recording its size).
    for (Compression c : test::available_codecs()) {
      const std::string bytes = test::compressed(f, c);
      auto one = memory_source(bytes);
      const std::string want = outcome(*one, LoadTuning{0, 1 << 20});
      loaded += want.starts_with("loaded");
      // Chunks of lines short and long, and one that holds the longest line a reader takes;
      // plain text cut where it lies in memory, and read by position into buffers.
      for (const LoadTuning t : {LoadTuning{1, 64}, LoadTuning{3, 100}, LoadTuning{4, 333}, LoadTuning{2, 1 << 17}}) {
        for (const bool in_place : {true, false}) {
          std::unique_ptr<ByteSource> src = memory_source(bytes);
          if (!in_place) src = std::make_unique<ByPositionOnly>(std::move(src));
          ASSERT_EQ(outcome(*src, t), want) << "threads " << t.threads << ", chunk " << t.chunk << ", in place "
                                            << in_place << ", file:\n"
                                            << f.substr(0, 400);
        }
      }
    }
  }
  // The spoilings that keep the file an instance (blanks, LF, a leading zero) did load.
  EXPECT_GT(loaded, 100);
}

// A file whose text is followed by gigabytes without a line end (a sparse file's zeros) is
// refused as soon as the line is longer than a line may be, not once all of it is read.
class ZerosAfter : public ByteSource {
 public:
  ZerosAfter(std::string text, std::uint64_t size) : text_(std::move(text)), size_(size) {}
  std::size_t read(char* buf, std::size_t n) override {
    const std::ptrdiff_t k = read_at(buf, n, pos_);
    pos_ += static_cast<std::uint64_t>(k);
    return static_cast<std::size_t>(k);
  }
  std::uint64_t size_hint() const override { return size_ - pos_; }
  std::ptrdiff_t read_at(char* buf, std::size_t n, std::uint64_t offset) override {
    if (offset >= size_) return 0;
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
    std::memset(buf, 0, n);
    if (offset < text_.size())
      text_.copy(buf, std::min<std::size_t>(n, text_.size() - static_cast<std::size_t>(offset)), static_cast<std::size_t>(offset));
    read_ += n;
    return static_cast<std::ptrdiff_t>(n);
  }
  std::uint64_t bytes_read() const { return read_; }

 private:
  std::string text_;
  std::uint64_t size_, pos_ = 0;
  std::atomic<std::uint64_t> read_{0};
};

TEST(Load, LineWithoutEndIsRefusedEarly) {
  const std::string good = test::instance_text(Type::I, 300, 1);
  const std::size_t cut = good.find("1   40   ");  // a pair line, cut off inside
  constexpr std::uint64_t size = std::uint64_t{16} << 30;
  for (const LoadTuning t : {LoadTuning{0, 1 << 20}, LoadTuning{4, 1 << 20}}) {
    ZerosAfter src(good.substr(0, cut + 5), size);
    try {
      load(src, "I_300_1.txt", t);
      ADD_FAILURE() << "loaded";
    } catch (const LoadError& e) {
      EXPECT_EQ(e.line(), 1u + 300 + 39) << e.what();
      EXPECT_NE(std::string(e.what()).find("line too long"), std::string::npos) << e.what();
    }
    EXPECT_LT(src.bytes_read(), std::uint64_t{256} << 20) << "threads " << t.threads;
  }
}

// Content held in memory that ends right before a page no one may read: a load that reads a
// byte past the end of the content it is given faults.
class GuardedSource : public ByteSource {
 public:
  explicit GuardedSource(const std::string& text) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    pages_ = (text.size() + page - 1) / page * page + page;
    void* m = ::mmap(nullptr, pages_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::runtime_error("mmap");
    base_ = static_cast<char*>(m);
    ::mprotect(base_ + pages_ - page, page, PROT_NONE);
    data_ = base_ + pages_ - page - text.size();
    std::memcpy(data_, text.data(), text.size());
    size_ = text.size();
  }
  ~GuardedSource() override { ::munmap(base_, pages_); }
  std::size_t read(char* buf, std::size_t n) override {
    n = std::min(n, size_ - pos_);
    std::memcpy(buf, data_ + pos_, n);
    pos_ += n;
    return n;
  }
  std::uint64_t size_hint() const override { return size_ - pos_; }
  std::ptrdiff_t read_at(char* buf, std::size_t n, std::uint64_t offset) override {
    if (offset >= size_) return 0;
    n = std::min<std::size_t>(n, size_ - static_cast<std::size_t>(offset));
    std::memcpy(buf, data_ + offset, n);
    return static_cast<std::ptrdiff_t>(n);
  }
  std::optional<std::span<const char>> contents() override { return std::span<const char>(data_, size_); }

 private:
  char* base_;
  char* data_;
  std::size_t pages_, size_, pos_ = 0;
};

// Content read where it lies is never read past its end, wherever its last chunk is cut
// (every chunk size around a line's) and whether or not its last line has its line end; what
// loads, or the message, is what the one-by-one reader gives.
TEST(Load, InPlaceReadsNothingPastTheEnd) {
  const std::string text = test::instance_text(Type::I, 40, 3);
  const Instance want = generate(Type::I, 40, 3);
  for (const std::string& t : {text, text.substr(0, text.size() - 1), text.substr(0, text.size() - 2),
                               text + "\r\n", text.substr(0, text.size() - 9)}) {
    auto outcome = [&](const LoadTuning& tuning) {
      GuardedSource src(t);
      try {
        return load(src, "I_40_3.txt", tuning) == want ? std::string("loaded") : std::string("other values");
      } catch (const LoadError& e) {
        return std::string(e.what());
      }
    };
    const std::string one = outcome(LoadTuning{0, 1 << 20});
    for (std::size_t chunk = 64; chunk <= 400; chunk += 7)
      EXPECT_EQ(outcome(LoadTuning{2, chunk}), one) << "chunk " << chunk << ", size " << t.size();
  }
}

TEST(Load, HeaderMustAgreeWithTheName) {
  test::TempDir dir;
  const auto path = dir / "I_40_1.txt";
  test::write_file(path, test::instance_text(Type::I, 41, 1));
  try {
    load(path.string());
    ADD_FAILURE() << "loaded";
  } catch (const LoadError& e) {
    EXPECT_EQ(e.line(), 1u);
    EXPECT_NE(std::string(e.what()).find("the header gives 41 items but the file name says 40"), std::string::npos)
        << e.what();
  }
}

TEST(Load, CompressedFileCutShort) {
  test::TempDir dir;
  const std::string text = test::instance_text(Type::IV, 60, 1);
  for (Compression c : test::available_codecs(false)) {
    const std::string z = test::compressed(text, c);
    const auto path = dir / "cut.txt";
    test::write_file(path, z.substr(0, z.size() - 6));
    EXPECT_THROW(load(path.string()), LoadError);
  }
}

TEST(Load, UnreadableFileNamesNoLine) {
  try {
    load("/nonexistent/I_3000_1.txt");
    ADD_FAILURE();
  } catch (const LoadError& e) {
    EXPECT_EQ(e.line(), 0u);
    EXPECT_EQ(std::string(e.what()), "/nonexistent/I_3000_1.txt: No such file or directory");
  }
}

// The library's records of the canonical files are the canonical set, whole and in its
// order: every type of the table at every canonical size, instances 1 on.
TEST(Canonical, RecordsCoverTheCanonicalSet) {
  std::vector<std::string> want;
  for (Type t : all_types) {
    for (int N : canonical_sizes) {
      for (int tt = 1; tt <= canonical_instances; ++tt)
        want.push_back(instance_file_name({t, N, tt, static_cast<std::uint32_t>(N)}));
    }
  }
  std::vector<std::string> got;
  for (const CanonicalFile& f : canonical_files()) got.emplace_back(f.name);
  EXPECT_EQ(got, want);
  EXPECT_EQ(got.size(), static_cast<std::size_t>(canonical_file_count));
  for (const std::string& name : want) {
    const auto parsed = parse_instance_name(name);
    ASSERT_TRUE(parsed) << name;
    const CanonicalFile* f = canonical_file(*parsed);
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(f->name, name);
  }
}

TEST(Names, RoundTripAndRefusals) {
  const InstanceName names[] = {{Type::I, 3000, 1, 3000, Compression::none},
                                {Type::III, 5000, 10, 5000, Compression::zst},
                                {Type::II, 17, 2, 42, Compression::gz},
                                {Type::IV, 2, 999, 0, Compression::none}};
  const char* texts[] = {"I_3000_1.txt", "III_5000_10.txt.zst", "II_17_2_s42.txt.gz", "IV_2_999_s0.txt"};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(instance_file_name(names[k]), texts[k]);
    EXPECT_EQ(parse_instance_name(std::string("some/dir/") + texts[k]), names[k]) << texts[k];
  }
  // An explicit seed equal to N names the canonical file.
  EXPECT_EQ(parse_instance_name("I_3000_1_s3000.txt"), names[0]);
  for (Type t : all_types) {
    const InstanceName n{t, 7, 3, 7, Compression::gz};
    EXPECT_EQ(parse_instance_name(instance_file_name(n)), n) << instance_file_name(n);
  }
  for (const char* bad : {"", "I_3000_1", "not-a-type_3000_1.txt", "i_3000_1.txt", "I_3000.txt", "I__1.txt", "I_3000_0.txt",
                          "I_0_1.txt", "I_3000_1_s.txt", "I_3000_1_x.txt", "I_3000_1.txt.bz2", "I_-3_1.txt",
                          "I_3000_1_s4294967296.txt", "dir/I_3000_1.txt/"})
    EXPECT_FALSE(parse_instance_name(bad)) << bad;
}

}  // namespace
}  // namespace instgen
