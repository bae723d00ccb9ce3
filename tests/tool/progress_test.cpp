// The progress line: redrawn in place, with the erase-to-end code only where the terminal
// takes codes (TERM other than dumb); on a dumb terminal a shorter line is covered with blanks.
#include "tools/progress.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace instgen::tool {
namespace {

// What the display writes for a run of `total` bytes done in two steps, under TERM = `term`.
std::string drawn(std::optional<std::string> term, std::uint64_t total) {
  const char* old = std::getenv("TERM");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  if (term)
    setenv("TERM", term->c_str(), 1);
  else
    unsetenv("TERM");
  std::FILE* f = std::tmpfile();
  {
    Progress p(f, total, true);
    p.add(total / 2);
    p.add(total - total / 2);
    p.finish();
  }
  if (saved)
    setenv("TERM", saved->c_str(), 1);
  else
    unsetenv("TERM");
  std::string text(static_cast<std::size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  const std::size_t n = std::fread(text.data(), 1, text.size(), f);
  std::fclose(f);
  text.resize(n);
  return text;
}

TEST(Progress, EscapeCodesOnlyWhereTheTerminalTakesThem) {
  const struct {
    std::optional<std::string> term;
    bool codes;
  } cases[] = {{"xterm-256color", true}, {"linux", true}, {std::nullopt, true}, {"dumb", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term.value_or("(unset)"));
    const std::string text = drawn(c.term, 5'000'000);
    EXPECT_EQ(text.find('\x1b') != std::string::npos, c.codes) << text;
    EXPECT_TRUE(text.starts_with("\r[")) << text;
    EXPECT_TRUE(text.ends_with("\n")) << text;
    EXPECT_NE(text.find("100% 5.00 MB / 5.00 MB"), std::string::npos) << text;
  }
}

// Without the code, each line is at least as wide as the one before it, so that nothing of a
// longer line is left showing: the first line ("0 B / 5.00 MB", "--:--") is the longest here.
TEST(Progress, ADumbTerminalGetsBlanksOverALongerLine) {
  const std::string text = drawn("dumb", 5'000'000);
  std::size_t widest = 0;
  for (std::size_t p = 0; p < text.size();) {
    const std::size_t end = text.find_first_of("\r\n", p + 1);
    const std::size_t w = (end == std::string::npos ? text.size() : end) - p - (text[p] == '\r');
    EXPECT_GE(w, widest) << text;
    widest = std::max(widest, w);
    if (end == std::string::npos || text[end] == '\n') break;
    p = end;
  }
  EXPECT_GT(widest, 50u);
}

}  // namespace
}  // namespace instgen::tool
