// Compressed streams, line reading and the lists of the command line.
#include <gtest/gtest.h>

#include <zlib.h>
#include <zstd.h>

#include "helpers.hpp"
#include "tools/selection.hpp"
#include "lib/source.hpp"

namespace instgen::tool {
namespace {

std::string drain(ByteSource& s, std::size_t piece = 4099) {
  std::string out, buf(piece, '\0');
  while (const std::size_t k = s.read(buf.data(), buf.size())) out.append(buf.data(), k);
  return out;
}

// Independent decoders: the codecs' one-shot calls.
std::string zstd_decode(const std::string& z, std::size_t n) {
  std::string out(n + 1, '\0');
  const std::size_t k = ZSTD_decompress(out.data(), out.size(), z.data(), z.size());
  EXPECT_FALSE(ZSTD_isError(k));
  out.resize(ZSTD_isError(k) ? 0 : k);
  return out;
}
std::string gzip_decode(const std::string& z, std::size_t n) {
  std::string out(n + 1, '\0');
  z_stream s{};
  inflateInit2(&s, 16 + MAX_WBITS);
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data()));
  s.avail_in = static_cast<uInt>(z.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&s, Z_FINISH), Z_STREAM_END);
  out.resize(out.size() - s.avail_out);
  EXPECT_EQ(s.avail_in, 0u);  // one member, nothing after it
  inflateEnd(&s);
  return out;
}

// Text over several gzip blocks (1 MiB) and zstd jobs.
const std::string& big_text() {
  static const std::string t = test::instance_text(Type::I, 700, 2);
  return t;
}

TEST(Compress, ZstdDecodesToTheTextWithAnyThreads) {
  for (unsigned threads : {0u, 3u}) {
    const std::string z = test::compressed(big_text(), Compression::zst, threads);
    EXPECT_EQ(sniff(z), Compression::zst);
    EXPECT_EQ(zstd_decode(z, big_text().size()), big_text()) << threads;
    auto src = memory_source(z);
    EXPECT_EQ(drain(*src), big_text()) << threads;
  }
}

TEST(Compress, GzipIsOneMemberAnyDecoderReads) {
  ASSERT_GT(big_text().size(), 3u << 20);
  for (unsigned threads : {0u, 4u}) {
    const std::string z = test::compressed(big_text(), Compression::gz, threads);
    EXPECT_EQ(sniff(z), Compression::gz);
    EXPECT_EQ(gzip_decode(z, big_text().size()), big_text()) << threads;
    auto src = memory_source(z);
    EXPECT_EQ(drain(*src), big_text());
    EXPECT_FALSE(src->cut_short());
  }
}

TEST(Compress, EmptyAndTinyInputs) {
  for (Compression c : {Compression::zst, Compression::gz}) {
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
  for (Compression c : {Compression::zst, Compression::gz}) {
    const std::string z = test::compressed(t, c);
    const std::string twice = z + z;
    auto src = memory_source(twice);
    EXPECT_EQ(drain(*src, 777), t + t);
  }
}

TEST(Source, CutShortAndCorruptStreams) {
  const std::string t = test::instance_text(Type::II, 200, 1);
  for (Compression c : {Compression::zst, Compression::gz}) {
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
  // Plain text passes through untouched, whatever its first bytes.
  for (const std::string& t2 : {std::string(), std::string("\x1f"), std::string("(\xb5/"), std::string("3000\r\n")}) {
    auto src = memory_source(t2);
    EXPECT_EQ(drain(*src), t2);
  }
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
  EXPECT_EQ(parse_instances("1-10"), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(parse_instances("7,1-3,2"), (std::vector<int>{1, 2, 3, 7}));
  EXPECT_EQ(parse_seed("0"), 0u);
  EXPECT_EQ(parse_seed("4294967295"), 4294967295u);
}

TEST(Selection, RefusesWithAMessage) {
  struct Bad {
    std::vector<int> (*parse)(std::string_view);
    const char* text;
    const char* message;
  };
  const Bad bad[] = {
      {parse_sizes, "1", "number of items 1 is out of range 2..99999"},
      {parse_sizes, "0", "out of range"},
      {parse_sizes, "100000", "out of range"},
      {parse_sizes, "99999999999999999999999", "out of range"},
      {parse_sizes, "-5", "'-5' is not a number of items"},
      {parse_sizes, "3000,", "'' is not a number of items"},
      {parse_sizes, "3e3", "is not a number"},
      {parse_instances, "0", "instance number 0 is out of range"},
      {parse_instances, "5-2", "runs backwards"},
      {parse_instances, "1-", "is not an instance number"},
      {parse_instances, "a", "is not an instance number"},
      {parse_instances, "1000001", "out of range"},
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

}  // namespace
}  // namespace instgen::tool
