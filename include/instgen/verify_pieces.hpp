#pragma once
// Advanced: verifying content that is handed over in pieces by a caller that cannot wait
// inside a read for the next one (an event loop; the WebAssembly module, which JavaScript
// feeds a chunk at a time). Nearly every file is one copy of its instance's text, which is
// told here as the pieces come. Of any other, verify itself reads on from where the pieces
// stopped being the text, the part already taken made again from the text, so that the
// verdict is the one verify_source() gives of the same content read whole.

#include <cstddef>
#include <instgen/export.hpp>
#include <instgen/source.hpp>
#include <instgen/verify.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace instgen {

// The bytes at the start of a file that tell verify its line end: that of the first line
// ending within them, CR LF when none does.
inline constexpr std::size_t line_end_probe = 4096;

class INSTGEN_API PiecewiseCheck {
 public:
  // Content to be verified against e. `head` is its first bytes (line_end_probe of them, or
  // all of it when it is shorter), which tell its line end unless e gives it.
  PiecewiseCheck(const Expected& e, std::string_view head);
  ~PiecewiseCheck();
  PiecewiseCheck(const PiecewiseCheck&) = delete;
  PiecewiseCheck& operator=(const PiecewiseCheck&) = delete;

  // Takes the next n bytes of the content; returns how many of them are the text's: all n
  // while the content is still one copy of it. Once fewer, nothing more is taken, and the
  // content from there on is for rest().
  std::size_t feed(const char* data, std::size_t n);
  // At the content's end: its verdict when all of it was taken and it is one copy of the text.
  std::optional<Verdict> one_copy() const;
  // The verdict on the content: the bytes taken, then what `rest` reads (the content from
  // where feed() stopped taking it), as verify_source(…, name, e, 1) gives it. Reads as
  // verify_source does.
  Verdict rest(std::unique_ptr<ByteSource> rest, const std::string& name) const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace instgen
