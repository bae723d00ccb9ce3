#include "lib/verify_pieces.hpp"

#include <algorithm>
#include <cstring>
#include <instgen/type.hpp>

namespace instgen {

namespace {

class TextThen : public ByteSource {
 public:
  TextThen(const InstanceText& text, std::uint64_t bytes, std::unique_ptr<ByteSource> rest)
      : text_(text), chunk_(text.largest_capacity()), bytes_(bytes), rest_(std::move(rest)) {}

  std::size_t read(char* buf, std::size_t n) override {
    if (served_ == bytes_) return rest_->read(buf, n);
    while (at_ == len_) {
      len_ = text_.format(next_++, chunk_.data());
      at_ = 0;
    }
    const auto k =
        static_cast<std::size_t>(std::min<std::uint64_t>({n, len_ - at_, bytes_ - served_}));
    std::memcpy(buf, chunk_.data() + at_, k);
    at_ += k;
    served_ += k;
    return k;
  }
  bool cut_short() const override { return rest_->cut_short(); }

 private:
  InstanceText text_;
  std::vector<char> chunk_;
  std::size_t next_ = 0, len_ = 0, at_ = 0;
  std::uint64_t bytes_, served_ = 0;
  std::unique_ptr<ByteSource> rest_;
};

}  // namespace

Verdict one_copy(const SeriesText& g) {
  Verdict v;
  v.copies = 1;
  v.kind = Verdict::ok;
  v.message = "OK";
  // The line after the last, where the comparison that says where a file differs ends.
  v.line = line_count(g.items()) + 1;
  return v;
}

TextMatcher::TextMatcher(const InstanceText& text) : text_(text), chunk_(text.largest_capacity()) {}

std::size_t TextMatcher::feed(const char* data, std::size_t n) {
  std::size_t same = 0;
  while (matching_ && same < n) {
    if (at_ == len_) {
      if (next_ == text_.chunks()) {
        matching_ = false;  // content past the end of the text
        break;
      }
      len_ = text_.format(next_++, chunk_.data());
      at_ = 0;
      continue;
    }
    const std::size_t k = std::min(n - same, len_ - at_);
    if (std::memcmp(chunk_.data() + at_, data + same, k) != 0) {
      matching_ = false;
      break;
    }
    at_ += k;
    same += k;
  }
  matched_ += same;
  return same;
}

bool TextMatcher::whole() const { return matching_ && at_ == len_ && next_ == text_.chunks(); }

struct PiecewiseCheck::State {
  Expected e;
  SeriesText series;
  InstanceText text;
  TextMatcher matcher;
  State(const Expected& x, Eol eol)
      : e(x), series(x.type, x.N, x.seed, eol), text(series.text(x.tt)), matcher(text) {}
};

PiecewiseCheck::PiecewiseCheck(const Expected& e, std::string_view head)
    : s_(std::make_unique<State>(e, e.eol ? *e.eol : eol_of_head(head))) {}

PiecewiseCheck::~PiecewiseCheck() = default;

std::size_t PiecewiseCheck::feed(const char* data, std::size_t n) {
  return s_->matcher.feed(data, n);
}

std::optional<Verdict> PiecewiseCheck::one_copy() const {
  if (!s_->matcher.whole()) return std::nullopt;
  return instgen::one_copy(s_->series);
}

Verdict PiecewiseCheck::rest(std::unique_ptr<ByteSource> rest, const std::string& name) const {
  return verify_source(text_then(s_->text, s_->matcher.matched(), std::move(rest)), name, s_->e, 1);
}

std::unique_ptr<ByteSource> text_then(const InstanceText& text, std::uint64_t bytes,
                                      std::unique_ptr<ByteSource> rest) {
  return std::make_unique<TextThen>(text, bytes, std::move(rest));
}

}  // namespace instgen
