// The chunked, table-driven writer against a plain one that follows the run to the letter:
// the whole matrix drawn pair by pair, then the weights, then one formatted line at a time.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <instgen/text.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "generator/run.hpp"
#include "generator/text.hpp"
#include "platform/os.hpp"
#include "platform/ring.hpp"
#include "platform/sink.hpp"

namespace instgen {
namespace {

// Instances 1..count of a plain run, as the text of their files, one string per instance.
std::vector<std::string> plain_run(Type type, int N, std::uint32_t seed, int count, Eol eol) {
  const TypeInfo& t = type_info(type);
  const std::string end(eol_text(eol));
  Random r(seed);
  std::vector<std::vector<double>> D(static_cast<std::size_t>(N), std::vector<double>(N));
  std::vector<double> w(static_cast<std::size_t>(N));
  std::vector<std::string> files;
  visit_type(type, [&](auto T) {
    using Ty = decltype(T);
    for (int tt = 1; tt <= count; ++tt) {
      for (int i = 0; i < N; ++i)
        for (int j = i + 1; j < N; ++j) D[i][j] = D[j][i] = Ty::pair_value(Ty::draw_pair(r));
      for (int i = 0; i < N; ++i) w[i] = Ty::weight_value(Ty::draw_weight(r));
      std::string f = std::to_string(N) + end;
      char line[96];
      for (int i = 0; i < N; ++i) {
        std::snprintf(line, sizeof line, "%d%s%s", i + 1, std::string(t.layout.weight_gap).c_str(),
                      legacy_field(w[i]).c_str());
        f += line + end;
      }
      for (int i = 0; i < N; ++i)
        for (int j = i + 1; j < N; ++j) {
          const std::string gap(t.layout.pair_gap);
          std::snprintf(line, sizeof line, "%d%s%d%s%s", i + 1, gap.c_str(), j + 1, gap.c_str(),
                        legacy_field(D[i][j]).c_str());
          f += line + end;
        }
      files.push_back(std::move(f));
    }
  });
  return files;
}

std::string chunked(const SeriesText& g, int tt, unsigned threads) {
  StringSink s;
  write_text(g.text(tt), s, threads);
  return s.text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) {
      lines.push_back(text.substr(pos) + "<no CR LF>");
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

struct Selection {
  Type type;
  int N;
  std::uint32_t seed;
  Eol eol;
};

class TextVsPlain : public ::testing::TestWithParam<Selection> {};

// Every type at N = 7 and at N = 400, which spans several chunks, so chunk borders and their
// stream jumps are exercised; LF line ends and a seed other than N spread over the types.
std::vector<Selection> selections() {
  std::vector<Selection> s{{all_types[0], 2, 2, Eol::crlf}};
  for (Type t : all_types) {
    const auto k = static_cast<std::size_t>(t);
    s.push_back({t, 7, 7, k % 3 == 1 ? Eol::lf : Eol::crlf});
    s.push_back({t, 400, k % 4 == 1 ? 9u : 400u, k % 3 == 2 ? Eol::lf : Eol::crlf});
  }
  return s;
}
INSTANTIATE_TEST_SUITE_P(Selections, TextVsPlain, ::testing::ValuesIn(selections()));

TEST_P(TextVsPlain, SameBytesForEveryInstanceAndThreadCount) {
  const auto [type, N, seed, eol] = GetParam();
  const auto plain = plain_run(type, N, seed, 3, eol);
  const SeriesText g(type, N, seed, eol);
  for (int tt = 1; tt <= 3; ++tt) {
    const InstanceText text = g.text(tt);
    EXPECT_EQ(text.size(), plain[tt - 1].size()) << "tt " << tt;
    for (unsigned threads : {0u, 1u, 4u}) {
      ASSERT_EQ(chunked(g, tt, threads), plain[tt - 1]) << "tt " << tt << " threads " << threads;
    }
  }
  EXPECT_NE(plain[0], plain[1]);
}

TEST(Text, WritesIntoAFileEndOnItsBoundaries) {
  // A sink that knows where its bytes land in a file gets writes that end on the unit's
  // boundaries of the file, wherever it starts (a new file, one appended to), but the last;
  // and still every byte in order. Where it knows nothing, any cut will do.
  constexpr std::uint64_t unit = file_write_unit;
  struct InFile : StringSink {
    std::optional<std::uint64_t> start;
    std::vector<std::uint64_t> ends;
    void write(const char* data, std::size_t n) override {
      StringSink::write(data, n);
      if (start) ends.push_back(*start + text.size());
    }
    std::optional<std::uint64_t> position() const override {
      if (!start) return std::nullopt;
      return *start + text.size();
    }
  };
  const SeriesText g(Type::I, 900, 900, Eol::crlf);
  const InstanceText text = g.text(1);
  StringSink whole;
  write_text(text, whole, 4);
  ASSERT_GT(whole.text.size(), 8 * unit);
  // Through the ring mapped twice (where the system has one: its chunks wrap round it many
  // times), through the plain buffer the system has otherwise, and through the ring with a
  // second thread formatting ahead of the writer.
  const std::pair<const char*, std::function<void(InFile&)>> writers[] = {
      {"ring", [&](InFile& f) { write_on_this_thread(text, f, true); }},
      {"plain buffer", [&](InFile& f) { write_on_this_thread(text, f, false); }},
      {"formatted ahead",
       [&](InFile& f) {
         // Where the system maps a ring twice (Linux, as tested above): else nothing written.
         if (!write_formatted_ahead(text, f)) write_on_this_thread(text, f, false);
       }},
  };
  for (const auto& [how, write] : writers) {
    for (std::uint64_t start : {std::uint64_t{0}, std::uint64_t{1234}, unit - 1, unit}) {
      InFile f;
      f.start = start;
      write(f);
      ASSERT_EQ(f.text, whole.text) << start << " " << how;
      ASSERT_GE(f.ends.size(), 2u);
      for (std::size_t k = 0; k + 1 < f.ends.size(); ++k)
        EXPECT_EQ(f.ends[k] % unit, 0u) << start << " " << how << " write " << k;
      EXPECT_EQ(f.ends.back(), start + whole.text.size());
    }
  }
  InFile anywhere;
  write_text(text, anywhere, 0);
  EXPECT_EQ(anywhere.text, whole.text);
}

TEST(Text, FormattedAheadStopsAtAFailedWrite) {
  // A write past the room the file has fails, as on a full disk: the text ends there with its
  // error, whether that is the first write, one after the ring has wrapped or the last; the
  // thread formatting ahead stops with it, and every write before was whole units.
  struct FullFile : Sink {
    std::uint64_t room = 0, written = 0;
    void write(const char*, std::size_t n) override {
      if (written + n > room) throw IoError("file", ENOSPC);
      written += n;
    }
    std::optional<std::uint64_t> position() const override { return written; }
  };
  const SeriesText g(Type::III, 900, 900, Eol::crlf);
  const InstanceText text = g.text(1);
  if (MirroredRing(file_write_unit).data() == nullptr) GTEST_SKIP() << "no ring mapped twice here";
  const std::uint64_t size = text.size();
  ASSERT_GT(size, 16 * file_write_unit);
  for (std::uint64_t room : {std::uint64_t{0}, std::uint64_t{1}, size / 2, size - 1}) {
    FullFile f;
    f.room = room;
    EXPECT_THROW(write_formatted_ahead(text, f), IoError) << room;
    EXPECT_LE(f.written, room);
    EXPECT_EQ(f.written % file_write_unit, 0u) << room;
  }
}

TEST(Text, RingMappedTwiceShowsItsStartPastItsEnd) {
  const std::size_t size = 2 * file_write_unit;
  MirroredRing ring(size);
#if defined(__linux__)
  ASSERT_NE(ring.data(), nullptr);  // the writer's ring is Linux's memory file
#endif
  if (ring.data() == nullptr) GTEST_SKIP() << "no ring mapped twice here";
  ASSERT_EQ(ring.size(), size);
  // A span written across the end reads back whole, and its part past the end is at the start.
  std::string span(300, '\0');
  for (std::size_t k = 0; k < span.size(); ++k) span[k] = static_cast<char>('a' + k % 26);
  std::memcpy(ring.data() + size - 100, span.data(), span.size());
  EXPECT_EQ(std::string(ring.data() + size - 100, span.size()), span);
  EXPECT_EQ(std::string(ring.data(), 200), span.substr(100));
  EXPECT_EQ(std::string(ring.data() + size - 100, 100), span.substr(0, 100));
  // A size off the page: no ring, and the writer takes its plain buffer.
  EXPECT_EQ(MirroredRing(size + 1).data(), nullptr);
}

TEST(Text, EveryPairKeyHasTheFieldOfItsValue) {
  // The texts are kept once per class of draws and found through the class: every key of
  // every type must still give the field of its own value, with the line end.
  for (Type type : all_types) {
    for (Eol eol : {Eol::crlf, Eol::lf}) {
      const LineTables t(type, 10, eol);
      visit_type(type, [&](auto T) {
        using Ty = decltype(T);
        for (std::uint32_t key = 0; key < Ty::pair_keys; ++key) {
          ASSERT_EQ(std::string(t.field_of_key(key)),
                    legacy_field(Ty::pair_value(Ty::code_of_key(key))) + std::string(eol_text(eol)))
              << Ty::tag << " key " << key;
        }
      });
    }
  }
}

// The size found without drawing is never more than the file holds, and all of it where
// every field is at its narrowest (type III's).
TEST(Text, NarrowestTextSizeBoundsTheFile) {
  for (Type type : all_types) {
    for (Eol eol : {Eol::crlf, Eol::lf}) {
      for (int N : {2, 9, 10, 120}) {
        const std::uint64_t size = SeriesText(type, N, 3, eol).text(1).size();
        EXPECT_LE(narrowest_text_size(type, N, eol), size) << type_tag(type) << " N=" << N;
        if (type == Type::III) {
          EXPECT_EQ(narrowest_text_size(type, N, eol), size) << "N=" << N;
        }
      }
    }
  }
}

// The layouts of the home platform's types keep a field with its line end, and an item with
// its gap, in one 8-byte word, which is what their speed is measured with.
TEST(Text, HomePlatformTypesKeepEightByteWords) {
  for (Type type : {Type::I, Type::II, Type::III, Type::IV}) {
    visit_type(type, [&](auto T) {
      using Ty = decltype(T);
      EXPECT_EQ(TextWords<Ty>::field, 8u) << Ty::tag;
      EXPECT_EQ(TextWords<Ty>::item, 8u) << Ty::tag;
      EXPECT_EQ(LineTables(type, 2, Eol::crlf).max_pair_line(), 24u) << Ty::tag;
    });
  }
}

TEST(Text, LayoutOfASmallFile) {
  const SeriesText g(Type::II, 4, 4);
  const auto lines = lines_of(chunked(g, 1, 0));
  ASSERT_EQ(lines.size(), 1u + 4 + 6);
  EXPECT_EQ(lines[0], "4");
  for (int i = 1; i <= 4; ++i) {
    // Two blanks before the field in type II weight lines, the field padded to five.
    EXPECT_EQ(lines[i].substr(0, 3), std::to_string(i) + "  ") << lines[i];
    EXPECT_EQ(lines[i].size(), 1 + 2 + 5u) << lines[i];
  }
  const char* pairs[] = {"1   2   ", "1   3   ", "1   4   ", "2   3   ", "2   4   ", "3   4   "};
  for (int k = 0; k < 6; ++k) {
    const std::string& l = lines[5 + k];
    EXPECT_EQ(l.substr(0, 8), pairs[k]);
    // Type II magnitudes are 5 to 10: " 6.54" or "-5.75", five characters.
    EXPECT_EQ(l.size(), 8 + 5u) << l;
  }
}

// The widest lines: items of five digits on both sides put the field sixteen bytes into its
// line, as far as the tables reach. The last chunk of an instance that large, against its
// lines made one by one from the stream of its first row.
TEST(Text, LastChunkOfFiveDigitItems) {
  for (Type type : {Type::I, Type::III}) {
    for (int N : {10003, max_n}) {
      const SeriesText g(type, N, 5);
      const InstanceText text = g.text(2);
      const std::size_t c = text.chunks() - 1;
      std::string got(text.capacity(c), '\0');
      got.resize(text.format(c, got.data()));
      const int first = std::stoi(got.substr(0, got.find(' ')));
      std::string want;
      Random r = text.row_stream(first - 1);
      const std::string gap(type_info(type).layout.pair_gap);
      visit_type(type, [&](auto T) {
        using Ty = decltype(T);
        for (int i = first; i < N; ++i)
          for (int j = i + 1; j <= N; ++j)
            want += std::to_string(i) + gap + std::to_string(j) + gap +
                    legacy_field(Ty::pair_value(Ty::draw_pair(r))) + "\r\n";
      });
      if (N == 10003) {
        ASSERT_LT(first, 10000) << "the chunk should span four- and five-digit rows";
      }
      ASSERT_EQ(got, want) << type_tag(type) << " N=" << N;
    }
  }
}

TEST(Text, LineCountAndLastPair) {
  for (Type type : all_types) {
    const int N = 50;
    const auto lines = lines_of(chunked(SeriesText(type, N, 50), 2, 2));
    ASSERT_EQ(lines.size(), 1u + N + N * (N - 1) / 2);
    EXPECT_EQ(lines.back().substr(0, 10), "49   50   ");
    for (const auto& l : lines) ASSERT_EQ(l.find('\n'), std::string::npos);
  }
}

// Values of the same pair, read back from the text of an instance.
std::vector<double> pair_values(const std::string& text, int N) {
  const auto lines = lines_of(text);
  std::vector<double> v;
  for (std::size_t k = 1 + static_cast<std::size_t>(N); k < lines.size(); ++k) {
    v.push_back(std::stod(lines[k].substr(lines[k].rfind(' ') + 1)));
  }
  return v;
}

TEST(Text, TypesIAndIICorrespondDrawByDraw) {
  const int N = 60;
  const SeriesText gi(Type::I, N, N), gii(Type::II, N, N);
  for (int tt : {1, 2}) {
    // Same draws: same signs and related magnitudes, both of the pair and the weight pass.
    Random ri = gi.text(tt).instance_stream(), rii = gii.text(tt).instance_stream();
    for (int p = 0; p < N * (N - 1) / 2; ++p) {
      const std::uint32_t c = TypeI::draw_pair(ri);
      ASSERT_EQ(c, TypeII::draw_pair(rii));
      const double a = TypeI::pair_value(c), b = TypeII::pair_value(c);
      ASSERT_EQ(std::signbit(a), std::signbit(b));
      ASSERT_NEAR(std::fabs(b), 5 + std::fabs(a) / 2, 1e-12);
    }
    for (int i = 0; i < N; ++i) {
      const std::uint32_t c = TypeI::draw_weight(ri);
      ASSERT_EQ(c, TypeII::draw_weight(rii));
      ASSERT_NEAR(TypeII::weight_value(c) - 1, 1.25 * (TypeI::weight_value(c) - 1), 1e-12);
    }
  }
}

TEST(Text, TypeIVIsTenTimesTypeIIIInInstanceOneOnly) {
  const int N = 60;
  const SeriesText g3(Type::III, N, N), g4(Type::IV, N, N);
  const auto a1 = pair_values(chunked(g3, 1, 0), N), b1 = pair_values(chunked(g4, 1, 0), N);
  ASSERT_EQ(a1.size(), b1.size());
  for (std::size_t k = 0; k < a1.size(); ++k) ASSERT_EQ(b1[k], 10 * a1[k]);
  const auto a2 = pair_values(chunked(g3, 2, 0), N), b2 = pair_values(chunked(g4, 2, 0), N);
  std::size_t same = 0;
  for (std::size_t k = 0; k < a2.size(); ++k) same += b2[k] == 10 * a2[k];
  EXPECT_LT(same, a2.size() * 2 / 3);
}

TEST(Text, TypeIVInstancesFollowEachOtherWithoutWeightDraws) {
  const int N = 30;
  const SeriesText g(Type::IV, N, N);
  Random r = g.text(1).instance_stream();
  r.discard(static_cast<std::uint64_t>(N) * (N - 1) / 2);
  EXPECT_EQ(r, g.text(2).instance_stream());
  EXPECT_EQ(r, g.text(1).weight_stream());
}

TEST(Run, FileNames) {
  EXPECT_EQ(file_name(Type::I, 3000, 1), "I_3000_1.txt");
  EXPECT_EQ(file_name(Type::III, 5000, 10), "III_5000_10.txt");
  EXPECT_EQ(file_name(Type::IV, 7, 2), "IV_7_2.txt");
}

class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // A new directory of its own: tests of several builds may run at the same time.
    std::random_device rd;
    do {
      dir_ = std::filesystem::temp_directory_path() /
             ("instgen_text_test_" + std::to_string(rd()) + std::to_string(rd()));
    } while (!std::filesystem::create_directory(dir_));
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  static std::string slurp(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path dir_, old_;
};

TEST_F(InTempDir, OutputingAppends) {
  // A small file, and one of several writes whose second copy starts off the file's write
  // boundaries; each written first with workers and then without.
  struct Case {
    Type type;
    int N;
    const char* name;
  };
  for (const Case& c : {Case{Type::III, 20, "III_20_1.txt"}, Case{Type::I, 900, "I_900_1.txt"}}) {
    const SeriesText g(c.type, c.N, static_cast<std::uint32_t>(c.N));
    Outputing(g, 1, 2);
    const std::string once = slurp(c.name);
    EXPECT_EQ(once, chunked(g, 1, 0)) << c.name;
    Outputing(g, 1, 0);
    EXPECT_EQ(slurp(c.name), once + once) << c.name;
  }
}

// The message is "file: reason"; the reason's wording is the system's own and differs
// between C runtimes, so only its presence is checked.
void expect_names_file_and_reason(const IoError& e, const std::string& file) {
  EXPECT_EQ(e.file(), file);
  const std::string what = e.what();
  ASSERT_GT(what.size(), file.size() + 2) << what;
  EXPECT_EQ(what.substr(0, file.size() + 2), file + ": ") << what;
}

TEST_F(InTempDir, FileSinkKnowsWhereItWritesInARegularFile) {
  { std::ofstream("f.txt", std::ios::binary) << "abc"; }
  FileSink f("f.txt", OpenMode::append);
  EXPECT_EQ(f.position(), std::optional<std::uint64_t>(3));
  f.write("12345", 5);
  EXPECT_EQ(f.position(), std::optional<std::uint64_t>(8));
  f.finish();
  FileSink t("t.txt", OpenMode::truncate);
  EXPECT_EQ(t.position(), std::optional<std::uint64_t>(0));
  t.finish();
  if (std::filesystem::exists("/dev/null")) {
    FileSink n("/dev/null", OpenMode::truncate);
    EXPECT_EQ(n.position(), std::nullopt);
    n.finish();
  }
}

#if defined(__linux__)
TEST(Pipe, WriterAsksForAMiBAndLeavesOtherFilesAlone) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_LT(::fcntl(fds[1], F_GETPIPE_SZ), 1 << 20);
  prefer_large_pipe(fds[1]);
  // A MiB is within what any process may ask for unless fs.pipe-max-size was lowered.
  long max = 0;
  std::ifstream("/proc/sys/fs/pipe-max-size") >> max;
  if (max >= (1 << 20)) {
    EXPECT_GE(::fcntl(fds[1], F_GETPIPE_SZ), 1 << 20);
  }
  // Still the same pipe: what goes in comes out.
  ASSERT_EQ(::write(fds[1], "abc", 3), 3);
  char got[3];
  ASSERT_EQ(::read(fds[0], got, 3), 3);
  EXPECT_EQ(std::string(got, 3), "abc");
  ::close(fds[0]);
  ::close(fds[1]);
  // Anything but a pipe is left as it is, without an error.
  const int fd = ::open("/dev/null", O_WRONLY);
  ASSERT_GE(fd, 0);
  prefer_large_pipe(fd);
  EXPECT_EQ(::write(fd, "x", 1), 1);
  ::close(fd);
}
#endif

TEST_F(InTempDir, OutputingReportsTheFileAndReason) {
  std::filesystem::create_directory("I_20_3.txt");
  const SeriesText g(Type::I, 20, 20);
  try {
    Outputing(g, 3, 2);
    FAIL() << "no error for a directory";
  } catch (const IoError& e) {
    expect_names_file_and_reason(e, "I_20_3.txt");
  }
  EXPECT_TRUE(std::filesystem::is_directory("I_20_3.txt"));
}

// What is no regular file at an instance's name (a device, a FIFO, which would have the open
// wait for a reader) is refused at once, and left as it is.
TEST_F(InTempDir, OutputingRefusesWhatIsNotARegularFile) {
  std::error_code ec;
  if (!std::filesystem::exists("/dev/full", ec)) GTEST_SKIP() << "no /dev/full here";
  std::filesystem::create_symlink("/dev/full", "I_20_4.txt", ec);
  if (ec) GTEST_SKIP() << "cannot link to /dev/full: " << ec.message();
#if defined(__linux__)
  ASSERT_EQ(::mkfifo("I_20_5.txt", 0600), 0);
#endif
  const SeriesText g(Type::I, 20, 20);
  for (int tt : {4, 5}) {
    if (!std::filesystem::exists(file_name(Type::I, 20, tt))) continue;
    for (unsigned threads : {0u, 3u}) {
      try {
        Outputing(g, tt, threads);
        FAIL() << "no error for " << tt;
      } catch (const IoError& e) {
        EXPECT_EQ(e.what(), file_name(Type::I, 20, tt) + ": not a regular file");
      }
    }
  }
  EXPECT_TRUE(std::filesystem::is_character_file("I_20_4.txt"));
  EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status("I_20_4.txt")));
}

}  // namespace
}  // namespace instgen

namespace instgen {
namespace {

// Facts about the home platform's files of instance 1 at N = 3000: sizes and opening lines.
TEST(HomePlatform, SizesAndLinesOfInstanceOne) {
  struct Case {
    Type type;
    std::uint64_t size;
    const char* lines[8];  // lines 1, 2, 3, 3001, 3002, 3003, 3004 and the last
  } const cases[] = {
      {Type::I,
       91190442,
       {"3000", "1    3.66", "2    2.18", "3000    1.12", "1   2    3.08", "1   3   -1.49",
        "1   4   -9.42", "2999   3000    0.69"}},
      {Type::II,
       91188490,
       {"3000", "1   4.33", "2   2.48", "3000   1.15", "1   2    6.54", "1   3   -5.75",
        "1   4   -9.71", "2999   3000    5.34"}},
      {Type::III,
       91189506,
       {"3000", "1    1.00", "2    1.09", "3000    0.91", "1   2    0.00", "1   3    0.00",
        "1   4   -1.00", "2999   3000    0.00"}},
      {Type::IV,
       92688658,
       {"3000", "1    1.00", "2    1.00", "3000    1.00", "1   2    0.00", "1   3    0.00",
        "1   4   -10.00", "2999   3000    0.00"}},
  };
  for (const auto& c : cases) {
    const SeriesText g(c.type, 3000, 3000);
    const InstanceText text = g.text(1);
    EXPECT_EQ(text.size(), c.size) << type_info(c.type).tag;
    std::vector<char> buf(text.capacity(0));
    const auto head = lines_of(std::string(buf.data(), text.format(0, buf.data())));
    buf.resize(text.capacity(1));
    const auto first = lines_of(std::string(buf.data(), text.format(1, buf.data())));
    const std::size_t last_chunk = text.chunks() - 1;
    buf.resize(text.capacity(last_chunk));
    const auto tail = lines_of(std::string(buf.data(), text.format(last_chunk, buf.data())));
    const std::string got[8] = {head[0],  head[1],  head[2],  head[3000],
                                first[0], first[1], first[2], tail.back()};
    for (int k = 0; k < 8; ++k)
      EXPECT_EQ(got[k], c.lines[k]) << type_info(c.type).tag << " line " << k;
  }
}

}  // namespace
}  // namespace instgen
