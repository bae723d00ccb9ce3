// Verifying content handed over in pieces (PiecewiseCheck) says what verify() says of the
// same content read whole: the check of one copy as the pieces come, and where it fails,
// verify() on the part taken made again from the text followed by the rest.
#include "lib/verify_pieces.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <instgen/verify.hpp>
#include <instgen/verify_pieces.hpp>
#include <memory>
#include <optional>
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

void check_instance(Type type, int N, int tt, std::optional<Eol> eol) {
  Expected e{type, N, tt, static_cast<std::uint32_t>(N)};
  e.eol = eol;
  const std::string name = "the file";
  const std::string text = test::instance_text(type, N, tt);
  for (const Content& c : spoiled(text, test::instance_text(type, N, tt, Eol::lf))) {
    // What verify() says of the content read whole is the oracle.
    Stream whole(c.bytes);
    const Verdict expected = verify(whole, e, 1);
    for (std::size_t piece : piece_sizes) {
      SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece) +
                   (eol ? ", line end given" : ""));
      const std::string_view head = std::string_view(c.bytes).substr(0, line_end_probe);
      PiecewiseCheck check(e, head);
      // The text in the line end the check takes, given or the head's.
      const std::string own = test::instance_text(type, N, tt, eol ? *eol : eol_of_head(head));
      std::size_t fed = 0;
      while (fed < c.bytes.size()) {
        const std::size_t k = std::min(piece, c.bytes.size() - fed);
        const std::size_t same = check.feed(c.bytes.data() + fed, k);
        fed += same;
        if (same < k) break;
      }
      // What the check took is the text's, as rest() makes it again.
      ASSERT_EQ(c.bytes.compare(0, fed, own, 0, fed), 0);
      const std::optional<Verdict> once = check.one_copy();
      ASSERT_EQ(once.has_value(), c.bytes == own);
      const Verdict v =
          once ? *once : check.rest(std::make_unique<Stream>(c.bytes.substr(fed)), name);
      EXPECT_EQ(v.kind, expected.kind);
      EXPECT_EQ(v.line, expected.line);
      EXPECT_EQ(v.copies, expected.copies);
      EXPECT_EQ(v.message, expected.message);
    }
  }
}

// Type II, N = 7: a text of one chunk of pairs; type I, N = 300: the pairs in several chunks.
TEST(VerifyPieces, SayWhatVerifySaysOfTheContentWhole) {
  for (const std::optional<Eol> eol : {std::optional<Eol>{}, std::optional<Eol>{Eol::crlf}}) {
    check_instance(Type::II, 7, 2, eol);
    check_instance(Type::I, 300, 1, eol);
  }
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
      {std::string(line_end_probe - 1, 'x') + "\n", Eol::lf},
      // A line end past the bytes looked at does not count.
      {std::string(line_end_probe, 'x') + "\n", Eol::crlf},
  };
  for (const auto& c : cases) EXPECT_EQ(eol_of_head(c.head), c.eol) << c.head.size();
}

}  // namespace
}  // namespace instgen::tool
