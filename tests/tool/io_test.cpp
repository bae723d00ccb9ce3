// Compressed streams, line reading and the lists of the command line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <stdexcept>
#include <thread>

#include "helpers.hpp"
#include "lib/codecs/codec.hpp"
#include "lib/line_reader.hpp"
#include "tools/listing.hpp"
#include "tools/selection.hpp"

namespace instgen::tool {
namespace {

std::string drain(ByteSource& s, std::size_t piece = 4099) {
  std::string out, buf(piece, '\0');
  while (const std::size_t k = s.read(buf.data(), buf.size())) out.append(buf.data(), k);
  return out;
}

bool installed(std::string_view program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null").c_str()) == 0;
}

// Text over several gzip blocks (1 MiB) and zstd jobs.
const std::string& big_text() {
  static const std::string t = test::instance_text(Type::I, 700, 2);
  return t;
}

// What each codec writes, on any number of threads, is read back by the library and, as an
// independent decoder, by the codec's own program (named as the codec: zstd, gzip), which
// also tests the stream's integrity.
TEST(Compress, EachCodecsProgramReadsWhatItWrites) {
  ASSERT_GT(big_text().size(), 3u << 20);
  test::TempDir dir;
  test::write_file(dir / "plain", big_text());
  const std::string programs = " " INSTGEN_CODEC_PROGRAMS " ";
  for (Compression m : test::available_codecs(false)) {
    const Codec& c = codec(m);
    EXPECT_NE(programs.find(" " + std::string(c.name) + " "), std::string::npos)
        << c.name << ": no PROGRAM in its instgen_codec() line (lib/CMakeLists.txt), the Debian"
        << " package of the program that reads its files here";
    for (unsigned threads : {0u, 4u}) {
      SCOPED_TRACE(std::string(c.name) + " threads " + std::to_string(threads));
      const std::string z = test::compressed(big_text(), m, threads);
      EXPECT_EQ(sniff(z), m);
      auto src = memory_source(z);
      EXPECT_EQ(drain(*src), big_text());
      EXPECT_FALSE(src->cut_short());
      if (!installed(c.name)) {
        std::printf("SKIPPED: %s's program (not installed)\n", std::string(c.name).c_str());
        continue;
      }
      const std::string file = (dir / "z").string();
      test::write_file(file, z);
      const std::string program(c.name);
      EXPECT_EQ(std::system((program + " -t '" + file + "'").c_str()), 0);
      EXPECT_EQ(std::system((program + " -dc <'" + file + "' | cmp -s - '" + (dir / "plain").string() + "'").c_str()), 0);
    }
  }
}

// A level is the codec's own: the ends of its range give different sizes, and a level
// outside it (or any level for plain text) is refused.
TEST(Compress, LevelsTakeEffectWithinTheirRange) {
  const std::string t = test::instance_text(Type::III, 300, 1);
  auto at = [&](Compression m, std::optional<int> level) {
    StringSink out;
    auto sink = compressor(out, {m, level, 0, t.size()});
    sink->write(t.data(), t.size());
    sink->finish();
    return out.text;
  };
  for (Compression m : test::available_codecs(false)) {
    const Codec& c = codec(m);
    SCOPED_TRACE(std::string(c.name));
    ASSERT_TRUE(c.levels);
    const std::string low = at(m, c.levels->min), high = at(m, c.levels->max);
    EXPECT_LT(high.size(), low.size());
    EXPECT_EQ(at(m, std::nullopt), at(m, c.levels->default_level));
    for (const std::string& z : {low, high}) {
      auto src = memory_source(z);
      EXPECT_EQ(drain(*src), t);
    }
    StringSink out;
    EXPECT_THROW(compressor(out, {m, c.levels->min - 1, 0, 0}), std::invalid_argument);
    EXPECT_THROW(compressor(out, {m, c.levels->max + 1, 0, 0}), std::invalid_argument);
  }
  StringSink out;
  EXPECT_THROW(compressor(out, {Compression::none, 1, 0, 0}), std::invalid_argument);
}

// Every magic tells its codec, given exactly as many bytes as the longest one, and plain
// text is what no magic claims.
TEST(Compress, SniffTellsEachCodecByItsMagic) {
  for (const codec_impl::Row* r : codec_impl::rows()) {
    const Codec& c = r->codec;
    for (const codec_impl::Magic& m : r->magics) {
      std::string head(m.bytes);
      head.resize(std::max(head.size(), sniff_size()), '\0');
      EXPECT_EQ(sniff(head), c.method) << c.name;
      EXPECT_EQ(sniff(head.substr(0, m.bytes.size() - 1)), Compression::none) << c.name;
    }
  }
  // Any nibble in a zstd skippable frame's first byte.
  EXPECT_EQ(sniff("\x5E\x2A\x4D\x18"), Compression::zst);
  EXPECT_EQ(sniff("\x60\x2A\x4D\x18"), Compression::none);
}

TEST(Compress, EmptyAndTinyInputs) {
  for (Compression c : test::available_codecs(false)) {
    for (const std::string& t : {std::string(), std::string("3\r\n")}) {
      const std::string z = test::compressed(t, c);
      auto src = memory_source(z);
      EXPECT_EQ(drain(*src), t);
    }
  }
}

// Appending compressed output twice leaves two frames or members, read as one text.
TEST(Source, ReadsConcatenatedFramesAndMembers) {
  const std::string t = test::instance_text(Type::III, 90, 1);
  for (Compression c : test::available_codecs(false)) {
    const std::string z = test::compressed(t, c);
    const std::string twice = z + z;
    auto src = memory_source(twice);
    EXPECT_EQ(drain(*src, 777), t + t);
  }
}

// However small the reads, a complete stream is complete and a cut one is cut.
TEST(Source, EndOfStreamDoesNotDependOnTheReadSize) {
  const std::string t = test::instance_text(Type::II, 40, 1);
  for (Compression c : test::available_codecs(false)) {
    const std::string z = test::compressed(t, c);
    for (const std::size_t piece : {1, 2, 3, 7, 64, 65536}) {
      auto whole = memory_source(z);
      EXPECT_EQ(drain(*whole, piece), t) << piece;
      EXPECT_FALSE(whole->cut_short()) << piece;
      auto cut = memory_source(z.substr(0, z.size() - 6));
      drain(*cut, piece);
      EXPECT_TRUE(cut->cut_short()) << piece;
    }
  }
}

TEST(Source, CutShortAndCorruptStreams) {
  const std::string t = test::instance_text(Type::II, 200, 1);
  for (Compression c : test::available_codecs(false)) {
    const std::string z = test::compressed(t, c);
    {
      const std::string half = z.substr(0, z.size() / 2);
      auto src = memory_source(half);
      const std::string got = drain(*src);
      EXPECT_TRUE(src->cut_short());
      EXPECT_EQ(got, t.substr(0, got.size()));
      EXPECT_LT(got.size(), t.size());
    }
    {
      std::string bad = z;
      for (std::size_t i = 20; i < 60; ++i) bad[i] = static_cast<char>(bad[i] ^ 0x5A);
      auto src = memory_source(bad);
      EXPECT_THROW(drain(*src), DataError);
    }
    {
      const std::string trailing = z + "trailing";
      auto src = memory_source(trailing);
      EXPECT_THROW(drain(*src), DataError);
    }
  }
  // Zero bytes after the last gzip member are padding, as gzip takes them; anything after
  // them is not.
  const std::string gz = test::compressed(t, Compression::gz);
  for (const std::size_t zeros : {1u, 5000u, 300000u}) {
    auto padded = memory_source(gz + std::string(zeros, '\0'));
    EXPECT_EQ(drain(*padded, 1000), t) << zeros;
    EXPECT_FALSE(padded->cut_short()) << zeros;
    auto then_data = memory_source(gz + std::string(zeros, '\0') + "x");
    EXPECT_THROW(drain(*then_data), DataError) << zeros;
  }
  // Plain text passes through untouched, whatever its first bytes.
  for (const std::string& t2 : {std::string(), std::string("\x1f"), std::string("(\xb5/"), std::string("3000\r\n")}) {
    auto src = memory_source(t2);
    EXPECT_EQ(drain(*src), t2);
  }
}

// The size a stream records, patched to 2^32 - 1 (a zstd frame header's content size, a gzip
// member's size trailer), is believed only as far as the content read so far bears it out.
TEST(Source, RecordedSizeIsBoundedByWhatTheDataBearsOut) {
  const std::string t = test::instance_text(Type::I, 900, 1);
  ASSERT_GT(t.size(), 4u << 20);
  const auto patched_zstd = [&] {
    StringSink out;
    auto sink = compressor(out, {Compression::zst, std::nullopt, 0, t.size()});
    sink->write(t.data(), t.size());
    sink->finish();
    std::string z = out.text;
    // Frame header: magic, descriptor, window byte unless single-segment, dictionary id,
    // then the content size (4 bytes for these sizes).
    const auto fhd = static_cast<unsigned char>(z[4]);
    EXPECT_EQ(fhd >> 6, 2);
    const std::size_t did[] = {0, 1, 2, 4};
    const std::size_t at = 5 + ((fhd & 0x20) != 0 ? 0 : 1) + did[fhd & 3];
    for (std::size_t i = 0; i < 4; ++i) z[at + i] = '\xFF';
    return z;
  };
  const auto patched_gzip = [&] {
    std::string z = test::compressed(t, Compression::gz);
    for (std::size_t i = z.size() - 4; i < z.size(); ++i) z[i] = '\xFF';
    return z;
  };
  for (const std::string& z : {patched_zstd(), patched_gzip()}) {
    auto src = memory_source(z);
    std::string first(1 << 20, '\0');
    std::size_t got = 0;
    while (got < first.size()) {
      const std::size_t k = src->read(first.data() + got, first.size() - got);
      ASSERT_GT(k, 0u);
      got += k;
    }
    const std::uint64_t hint = src->size_hint();
    EXPECT_GT(hint, 0u);
    EXPECT_LT(got + hint, 2 * t.size()) << static_cast<int>(sniff(z));
  }
}

// A source that may be given up: once `stop` is set, the wait for a FIFO's writer or for
// input from one that writes nothing ends with EINTR; a FIFO whose writer writes is read whole.
TEST(Source, GivesUpWaitingForInputOnceStopped) {
  const test::TempDir dir;
  const std::string fifo = (dir / "I_60_1.txt").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string writer : {"none", "silent", "writes"}) {
    SCOPED_TRACE(writer);
    std::atomic<bool> stop{false};
    std::thread w;
    if (writer != "none") {
      w = std::thread([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (writer == "writes") {
          EXPECT_EQ(::write(fd, "text\n", 5), 5);
        } else {
          while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::close(fd);
      });
    }
    std::thread stopper;
    if (writer != "writes") {
      stopper = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop = true;
      });
    }
    try {
      const auto src = open_source(fifo, stop);
      const std::string got = drain(*src);
      EXPECT_EQ(writer, "writes") << "not given up; read '" << got << "'";
      EXPECT_EQ(got, "text\n");
    } catch (const IoError& e) {
      EXPECT_NE(writer, "writes") << e.what();
      EXPECT_EQ(e.error(), EINTR) << e.what();
    }
    if (stopper.joinable()) stopper.join();
    stop = true;
    if (w.joinable()) w.join();
  }
}

// A plain file is read in place only while no writer holds it, and holds off writers (they
// cut a file back only under their lock) until the source is done with it.
TEST(Source, ReadsInPlaceOnlyUnderASharedLock) {
  const test::TempDir dir;
  const std::string path = (dir / "I_60_1.txt").string();
  { std::ofstream(path, std::ios::binary) << "text\n"; }
  const int other = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  {
    const auto src = open_source(path);
    ASSERT_TRUE(src->contents().has_value());
    EXPECT_EQ(std::string(src->contents()->data(), src->contents()->size()), "text\n");
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "a writer could cut the mapped file";
  }
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0) << "the lock outlived the source";
  {
    const auto src = open_source(path);
    EXPECT_FALSE(src->contents().has_value()) << "mapped while a writer holds the file";
    EXPECT_EQ(drain(*src), "text\n");
  }
  ::close(other);
}

TEST(LineReader, SplitsLinesAcrossBufferRefills) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += std::string(static_cast<std::size_t>(i % 97), 'x') + "\r\n";
  text += "last";
  auto src = memory_source(text);
  LineReader r(*src, 1000);  // refills in the middle of lines
  std::string joined;
  std::string_view line;
  while (r.next(line)) joined += line;
  EXPECT_EQ(joined, text);
  EXPECT_EQ(r.line_number(), 5001u);
}

TEST(LineReader, CutsOverlongLines) {
  const std::string text(LineReader::max_line * 2 + 5, 'a');
  auto src = memory_source(text + "\n");
  LineReader r(*src);
  std::string_view line;
  ASSERT_TRUE(r.next(line));
  EXPECT_EQ(line.size(), LineReader::max_line);
}

TEST(Selection, ParsesListsAndRanges) {
  EXPECT_EQ(parse_sizes("3000,5000"), (std::vector<int>{3000, 5000}));
  EXPECT_EQ(parse_sizes("2,99999"), (std::vector<int>{2, 99999}));
  auto numbers = [](std::string_view list) {
    const InstanceSet s = parse_instances(list);
    return std::vector<int>(s.begin(), s.end());
  };
  EXPECT_EQ(numbers("1-10"), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(numbers("7,1-3,2"), (std::vector<int>{1, 2, 3, 7}));
  EXPECT_EQ(parse_seed("0"), 0u);
  EXPECT_EQ(parse_seed("4294967295"), 4294967295u);
}

TEST(Selection, RefusesWithAMessage) {
  struct Bad {
    void (*parse)(std::string_view);
    const char* text;
    const char* message;
  };
  const auto sizes = [](std::string_view t) { parse_sizes(t); };
  const auto instances = [](std::string_view t) { parse_instances(t); };
  const Bad bad[] = {
      {sizes, "1", "number of items 1 is out of range 2..99999"},
      {sizes, "0", "out of range"},
      {sizes, "100000", "out of range"},
      {sizes, "99999999999999999999999", "out of range"},
      {sizes, "-5", "'-5' is not a number of items"},
      {sizes, "3000,", "'' is not a number of items"},
      {sizes, "3e3", "is not a number"},
      {instances, "0", "instance number 0 is out of range"},
      {instances, "5-2", "runs backwards"},
      {instances, "1-", "is not an instance number"},
      {instances, "a", "is not an instance number"},
      {instances, "1000001", "out of range"},
  };
  for (const Bad& b : bad) {
    try {
      b.parse(b.text);
      ADD_FAILURE() << b.text << " accepted";
    } catch (const UsageError& e) {
      EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << b.text << ": " << e.what();
    }
  }
  for (const char* t : {"-1", "4294967296", "", "x"}) EXPECT_THROW(parse_seed(t), UsageError) << t;
}

TEST(Selection, KeepsInstancesAsRanges) {
  const InstanceSet s = parse_instances("20,5-9,1-3,4,8-12,1000000,999999");
  EXPECT_EQ(s.ranges(), (std::vector<InstanceSet::Range>{{1, 12}, {20, 20}, {999999, 1000000}}));
  EXPECT_EQ(s.size(), 15u);
  std::vector<int> want;
  for (int tt = 1; tt <= 12; ++tt) want.push_back(tt);
  want.insert(want.end(), {20, 999999, 1000000});
  EXPECT_EQ(std::vector<int>(s.begin(), s.end()), want);
  // A short argument that names a million numbers many times over is still one range.
  std::string many = "1-1000000";
  while (many.size() < 990) many += ",1-1000000";
  EXPECT_EQ(parse_instances(many).ranges(), (std::vector<InstanceSet::Range>{{1, max_instance}}));
  Selection sel;
  sel.sizes = parse_sizes("2,3,2,99999,3");
  EXPECT_EQ(sel.sizes, (std::vector<int>{2, 3, 99999}));
  sel.instances = parse_instances(many);
  EXPECT_EQ(file_count(sel), std::size(all_types) * 3u * 1000000u);  // every type by default
}

// A selection of several types, sizes and ranges, walked by one thread and by many.
Selection mixed_selection() {
  Selection s;
  s.types = {Type::III, Type::I};
  s.sizes = {7, 2, 30};
  s.instances = parse_instances("4,1-2,9");
  s.seed = 11;
  s.eol = Eol::lf;
  return s;
}

TEST(Selection, HandsOutEveryFileOnceInOrder) {
  const Selection s = mixed_selection();
  std::vector<InstanceName> want;
  for (Type t : s.types) {
    for (int N : s.sizes) {
      for (int tt : {1, 2, 4, 9}) want.push_back({t, N, tt, 11, Compression::gz});
    }
  }
  std::vector<InstanceName> seq;
  for_each_file(s, Compression::gz, [&](const InstanceName& n) { seq.push_back(n); });
  EXPECT_EQ(seq, want);
  for (unsigned threads : {1u, 3u, 16u}) {
    std::mutex mu;
    std::vector<std::optional<InstanceName>> got(want.size());
    std::atomic<int> texts_ok{0};
    for_each_file_parallel(s, Compression::gz, threads, [&](const SelectedFile& f) {
      const InstanceName& n = f.name;
      if (f.series->type() == n.type && f.series->items() == n.N && f.series->seed() == 11 &&
          f.series->eol() == Eol::lf)
        ++texts_ok;
      std::lock_guard lock(mu);
      ASSERT_LT(f.index, got.size());
      EXPECT_FALSE(got[f.index]) << "handed out twice: " << f.index;
      got[f.index] = n;
    });
    EXPECT_EQ(texts_ok.load(), static_cast<int>(want.size()));
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << i << " on " << threads;
  }
}

TEST(Selection, StopsAtTheFirstFailureAndReportsTheEarliest) {
  const Selection s = mixed_selection();  // 24 files
  for (unsigned threads : {1u, 4u}) {
    std::atomic<int> started{0};
    try {
      for_each_file_parallel(s, Compression::none, threads, [&](const SelectedFile& f) {
        ++started;
        if (f.index == 5 || f.index == 6) throw std::runtime_error("file " + std::to_string(f.index));
      });
      ADD_FAILURE() << "no failure reported";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "file 5");
    }
    // On one thread nothing starts after the failure; on several, those already running end.
    if (threads == 1) {
      EXPECT_EQ(started.load(), 6);
    }
  }
}

TEST(Listing, RowsComeInOrderWithTheSizesOfTheTexts) {
  const Selection s = mixed_selection();
  for (unsigned jobs : {1u, 5u}) {
    std::vector<Listed> rows;
    list_files(s, jobs, [&](const Listed& r) { rows.push_back(r); });
    std::size_t i = 0;
    ASSERT_EQ(rows.size(), 24u);
    for_each_file(s, Compression::none, [&](const InstanceName& n) {
      const Listed& r = rows[i++];
      EXPECT_EQ(r.name, n);
      const std::string text = test::instance_text(n.type, n.N, n.tt, 11, Eol::lf);
      EXPECT_EQ(r.bytes, text.size()) << instance_file_name(n);
      EXPECT_EQ(r.lines, static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')));
    });
  }
  // More rows than the window holds, with many threads racing to hand them in.
  Selection big;
  big.types = {Type::II};
  big.sizes = {2, 3};
  big.instances = parse_instances("1-20000");
  std::uint64_t next = 0;
  bool in_order = true;
  list_files(big, 8, [&](const Listed& r) {
    const std::uint64_t i = static_cast<std::uint64_t>(r.name.N - 2) * 20000 + static_cast<std::uint64_t>(r.name.tt - 1);
    in_order = in_order && i == next;
    ++next;
  });
  EXPECT_TRUE(in_order);
  EXPECT_EQ(next, 40000u);
  // A failing report stops the listing and reaches the caller.
  int seen = 0;
  EXPECT_THROW(list_files(big, 8,
                          [&](const Listed&) {
                            if (++seen == 1000) throw std::runtime_error("report failed");
                          }),
               std::runtime_error);
  EXPECT_EQ(seen, 1000);
}

}  // namespace
}  // namespace instgen::tool

namespace instgen::tool {
namespace {

// Membership agrees with the walk: every file walked is selected, and a table of near misses
// (a type, N, instance, seed or range edge off by one) is not.
TEST(Selection, SelectsWhatItWalks) {
  Selection s;
  s.types = {Type::IV, Type::I};
  s.sizes = {5, 3000};
  s.instances = parse_instances("2-4,9,11-12");
  std::uint64_t walked = 0;
  for_each_file(s, Compression::zst, [&](const InstanceName& n) {
    ++walked;
    EXPECT_TRUE(selects(s, n)) << instance_file_name(n);
  });
  EXPECT_EQ(walked, file_count(s));
  const InstanceName misses[] = {{Type::II, 5, 2, 5},  {Type::I, 6, 2, 6},    {Type::I, 5, 1, 5},
                                 {Type::I, 5, 5, 5},   {Type::I, 5, 10, 5},   {Type::I, 5, 13, 5},
                                 {Type::I, 5, 2, 6},   {Type::IV, 3000, 8, 3000}};
  for (const InstanceName& n : misses) EXPECT_FALSE(selects(s, n)) << instance_file_name(n);
  s.seed = 6;
  EXPECT_TRUE(selects(s, {Type::I, 5, 2, 6}));
  EXPECT_FALSE(selects(s, {Type::I, 5, 2, 5}));
}

}  // namespace
}  // namespace instgen::tool
