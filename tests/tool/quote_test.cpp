// File bytes shown in messages: escaped to one printable line, and clipped.
#include "lib/quote.hpp"

#include <gtest/gtest.h>

#include <instgen/verify.hpp>
#include <optional>
#include <string>

#include "helpers.hpp"

namespace instgen {
namespace {

TEST(Quote, ClipsAndEscapesFileBytes) {
  struct Case {
    std::string bytes;
    std::size_t max;
    std::string want;
  };
  const Case cases[] = {
      {"", 10, R"("")"},
      {"abc", 3, R"("abc")"},  // exactly as long as allowed: not clipped
      {"abcd", 3, R"("abc...")"},
      {"abc", 0, R"("...")"},
      {"a\r\nb", 10, R"("a\r\nb")"},
      // The clip counts the file's bytes, not the escapes they become.
      {"\r\n\r", 2, R"("\r\n...")"},
      {"\x01\x02", 1, R"("\x01...")"},
      {"say \"hi\" \\", 20, R"("say \"hi\" \\")"},
      {std::string("\x00\x1f\x7f\x80\xff", 5), 10, R"("\x00\x1f\x7f\x80\xff")"},
      {" ~", 5, R"(" ~")"},
      {"\t", 5, R"("\x09")"},
  };
  for (const Case& c : cases) EXPECT_EQ(quoted(c.bytes, c.max), c.want) << c.want;
}

// An independent reading of the quoted form: the bytes back, without the clip mark when
// `clipped`; nothing when the text is not one printable quoted line.
std::optional<std::string> unquote(const std::string& q, bool clipped) {
  if (q.size() < 2 || q.front() != '"' || q.back() != '"') return std::nullopt;
  for (char c : q) {
    if (c < 0x20 || c > 0x7e) return std::nullopt;
  }
  std::string body = q.substr(1, q.size() - 2);
  if (clipped) {
    if (!body.ends_with("...")) return std::nullopt;
    body.resize(body.size() - 3);
  }
  std::string bytes;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '"') return std::nullopt;
    if (body[i] != '\\') {
      bytes += body[i];
      continue;
    }
    if (++i == body.size()) return std::nullopt;
    switch (body[i]) {
      case 'r':
        bytes += '\r';
        break;
      case 'n':
        bytes += '\n';
        break;
      case '"':
      case '\\':
        bytes += body[i];
        break;
      case 'x':
        if (i + 2 >= body.size()) return std::nullopt;
        bytes += static_cast<char>(std::stoi(body.substr(i + 1, 2), nullptr, 16));
        i += 2;
        break;
      default:
        return std::nullopt;
    }
  }
  return bytes;
}

// Every byte, alone and among others, at every clip length: one printable line that reads
// back as the bytes kept, marked as clipped exactly when some were left out.
TEST(Quote, EveryByteReadsBackAtEveryClip) {
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(unquote(quoted(one, 1), false), one) << "byte " << b << ": " << quoted(one, 1);
  }
  // Ends in a byte that is escaped, so that an unclipped text never ends in the clip mark.
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (std::size_t max = 0; max <= all.size() + 1; ++max) {
    const std::string q = quoted(all, max);
    const bool clipped = all.size() > max;
    EXPECT_EQ(q.ends_with("...\""), clipped) << max;
    EXPECT_EQ(unquote(q, clipped), all.substr(0, max)) << max << ": " << q;
  }
}

// How much of a line the messages show: a load error 40 bytes, a verify report 96.
TEST(Quote, MessagesClipLongLines) {
  const std::string line(300, 'x');
  try {
    auto src = memory_source(line + "\n");
    load(*src, "case.txt");
    ADD_FAILURE() << "loaded";
  } catch (const LoadError& e) {
    EXPECT_NE(std::string(e.what()).find("found \"" + std::string(40, 'x') + "...\""),
              std::string::npos)
        << e.what();
  }
  auto src = memory_source(line + "\r\n");
  const Verdict v = verify(*src, Expected{Type::II, 7, 2, 7}, 0);
  EXPECT_EQ(v.message,
            "differs at line 1: expected \"7\", found \"" + std::string(96, 'x') + "...\"");
}

}  // namespace
}  // namespace instgen
