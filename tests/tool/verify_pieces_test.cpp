// Verifying content handed over in pieces (lib/verify_pieces.hpp) says what verify() says of
// the same content read whole: the check of one copy as the pieces come, and where it fails,
// verify() on the part checked made again from the text followed by the rest.
#include "lib/verify_pieces.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <instgen/verify.hpp>
#include <memory>
#include <string>
#include <vector>

#include "helpers.hpp"

namespace instgen::tool {
namespace {

// Raw bytes, read in order only, as a stream from JavaScript is.
class Stream : public ByteSource {
 public:
  explicit Stream(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t read(char* buf, std::size_t n) override {
    const std::size_t k = std::min(n, bytes_.size() - at_);
    std::memcpy(buf, bytes_.data() + at_, k);
    at_ += k;
    return k;
  }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

struct Content {
  const char* what;
  std::string bytes;
};

// Spoiled copies of `text`, at its start, inside its chunks, across them and at its end.
std::vector<Content> spoiled(const std::string& text, const std::string& other_eol) {
  auto changed = [&](std::size_t at) {
    std::string s = text;
    s[at] = s[at] == '9' ? '8' : '9';
    return s;
  };
  const std::size_t n = text.size();
  return {
      {"intact", text},
      {"its other line end", other_eol},
      {"first byte changed", changed(0)},
      {"a byte inside changed", changed(n / 3)},
      {"last byte changed", changed(n - 1)},
      {"cut by a byte", text.substr(0, n - 1)},
      {"cut in the middle", text.substr(0, n / 2 + 5)},
      {"one byte more", text + "7"},
      {"two copies", text + text},
      {"empty", ""},
      {"not text", std::string(5000, '\0')},
  };
}

// The pieces a stream hands over: one size, or the whole at once.
constexpr std::size_t piece_sizes[] = {1, 7, 4096, 100000, std::size_t{1} << 30};

void check_instance(Type type, int N, int tt) {
  const Expected e{type, N, tt, static_cast<std::uint32_t>(N)};
  const std::string name = "the file";
  const std::string text = test::instance_text(type, N, tt);
  const SeriesText g(type, N, e.seed, Eol::crlf);
  const InstanceText it = g.text(tt);
  for (const Content& c : spoiled(text, test::instance_text(type, N, tt, Eol::lf))) {
    // What verify() says of the content read whole is the oracle.
    Stream whole(c.bytes);
    const Verdict expected = verify(whole, e, 1);
    for (std::size_t piece : piece_sizes) {
      SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
      TextMatcher m(it);
      std::size_t fed = 0;
      while (fed < c.bytes.size()) {
        const std::size_t k = std::min(piece, c.bytes.size() - fed);
        const std::size_t same = m.feed(c.bytes.data() + fed, k);
        fed += same;
        if (same < k) break;
      }
      ASSERT_EQ(m.matched(), fed);
      // What the check took is the text's, as text_then makes it again.
      ASSERT_EQ(c.bytes.compare(0, fed, text, 0, fed), 0);
      ASSERT_EQ(m.whole(), c.bytes == text);
      const Verdict v =
          m.whole() ? one_copy(g)
                    : verify_source(
                          text_then(it, m.matched(), std::make_unique<Stream>(c.bytes.substr(fed))),
                          name, e, 1);
      EXPECT_EQ(v.kind, expected.kind);
      EXPECT_EQ(v.line, expected.line);
      EXPECT_EQ(v.copies, expected.copies);
      EXPECT_EQ(v.message, expected.message);
    }
  }
}

// Type II, N = 7: a text of one chunk of pairs; type I, N = 300: the pairs in several chunks.
TEST(VerifyPieces, SayWhatVerifySaysOfTheContentWhole) {
  check_instance(Type::II, 7, 2);
  check_instance(Type::I, 300, 1);
}

TEST(VerifyPieces, LineEndOfTheHead) {
  const struct {
    std::string head;
    Eol eol;
  } cases[] = {
      {"7\r\n1 2", Eol::crlf},
      {"7\n1 2", Eol::lf},
      {"\n", Eol::lf},
      {"", Eol::crlf},
      {"7", Eol::crlf},
      {std::string(eol_probe - 1, 'x') + "\n", Eol::lf},
      // A line end past the bytes looked at does not count.
      {std::string(eol_probe, 'x') + "\n", Eol::crlf},
  };
  for (const auto& c : cases) EXPECT_EQ(eol_of_head(c.head), c.eol) << c.head.size();
}

}  // namespace
}  // namespace instgen::tool
