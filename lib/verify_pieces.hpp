#pragma once
// The parts of PiecewiseCheck (<instgen/verify_pieces.hpp>), and what it shares with verify().
// verify() is made of two checks: whether the content is exactly one copy of the text, which
// nearly every file is, and, where it is not, the comparison that says what differs and
// where. For content in pieces the first is made as they come (TextMatcher); where it fails,
// verify() itself is given the content again, the part already checked made again from the
// text (text_then), so that it sees the same bytes and says what it says of them.

#include <cstddef>
#include <cstdint>
#include <instgen/source.hpp>
#include <instgen/text.hpp>
#include <instgen/verify.hpp>
#include <instgen/verify_pieces.hpp>
#include <memory>
#include <string_view>
#include <vector>

namespace instgen {

// The line end of content that begins with `head` (its first line_end_probe bytes, or all of
// it).
Eol eol_of_head(std::string_view head);

// The verdict on content that is exactly one copy of the text of g's instance.
Verdict one_copy(const SeriesText& g);

// Whether the content fed to it is exactly the text.
class TextMatcher {
 public:
  explicit TextMatcher(const InstanceText& text);
  // Compares the next n bytes of the content with the text: how many of them are known to be
  // the text's, all n as long as they are. Once fewer, the content is not the text, and
  // nothing more is compared.
  std::size_t feed(const char* data, std::size_t n);
  // The content fed so far is the whole text and nothing more.
  bool whole() const;
  // Bytes of content known to be the text's.
  std::uint64_t matched() const { return matched_; }

 private:
  InstanceText text_;
  std::vector<char> chunk_;  // the text's chunk being compared
  std::size_t next_ = 0;     // the chunk after it
  std::size_t len_ = 0, at_ = 0;
  std::uint64_t matched_ = 0;
  bool matching_ = true;
};

// The first `bytes` bytes of the text, then what `rest` reads: content that began with them
// and goes on where `rest` starts.
std::unique_ptr<ByteSource> text_then(const InstanceText& text, std::uint64_t bytes,
                                      std::unique_ptr<ByteSource> rest);

}  // namespace instgen
