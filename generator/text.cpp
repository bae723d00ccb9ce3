#include "generator/text.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace instgen {

namespace {

// Pairs per chunk: about a quarter of a MiB of text, a write's worth, so that a chunk goes to
// the kernel while this core's cache still holds it, and the chunks in flight stay a small
// part of the memory budget.
constexpr std::uint64_t chunk_pairs = 12 * 1024;

// A text's bytes, zero-padded, as a key: W / 8 words.
template <std::size_t W>
using TextKey = std::array<std::uint64_t, W / 8>;
struct TextKeyHash {
  template <std::size_t n>
  std::size_t operator()(const std::array<std::uint64_t, n>& k) const {
    std::size_t h = 0;
    for (std::uint64_t w : k) h = h * 0x9E3779B97F4A7C15ull ^ std::hash<std::uint64_t>{}(w);
    return h;
  }
};

// Numbers values in the order they first come, from 0; a value equal to the one before it is
// numbered without a lookup, as runs of equal values are the common case. The values are
// kept in one array and looked up by open addressing: no allocation for each value, which
// for the few thousand a table has would cost more than numbering them (and make the
// allocator hot enough for WebAssembly to compile it again, optimised, in a new process).
template <class Key, class Hash = std::hash<Key>>
class FirstSeen {
 public:
  explicit FirstSeen(const char* too_many) : too_many_(too_many), slots_(1024, empty) {}
  struct Number {
    std::uint16_t n;
    bool added;  // the value's first time
  };
  Number number(const Key& v) {
    if (!values_.empty() && v == last_) return {last_n_, false};
    std::size_t i = slot_of(v);
    for (; slots_[i] != empty; i = (i + 1) & (slots_.size() - 1)) {
      if (values_[slots_[i]] == v) return remember(v, slots_[i], false);
    }
    if (values_.size() > UINT16_MAX) throw std::logic_error(too_many_);
    const auto n = static_cast<std::uint16_t>(values_.size());
    values_.push_back(v);
    slots_[i] = n;
    // At most half full, so that a lookup ends at an empty slot within a few steps.
    if (2 * values_.size() > slots_.size()) grow();
    return remember(v, n, true);
  }

 private:
  static constexpr std::uint32_t empty = UINT32_MAX;
  // The hash's bits mixed (a hash may be the value itself), the top ones taken.
  std::size_t slot_of(const Key& v) const {
    const std::uint64_t h = static_cast<std::uint64_t>(Hash{}(v)) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h >> (64 - std::countr_zero(slots_.size())));
  }
  void grow() {
    slots_.assign(2 * slots_.size(), empty);
    for (std::uint32_t n = 0; n < values_.size(); ++n) {
      std::size_t i = slot_of(values_[n]);
      while (slots_[i] != empty) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = n;
    }
  }
  Number remember(const Key& v, std::uint32_t n, bool added) {
    last_ = v;
    last_n_ = static_cast<std::uint16_t>(n);
    return {last_n_, added};
  }

  const char* too_many_;
  std::vector<Key> values_;           // by number
  std::vector<std::uint32_t> slots_;  // numbers by hash, a power of two of them
  Key last_{};
  std::uint16_t last_n_ = 0;
};

// A text of up to sixteen bytes as the tables are made; they keep its bytes as a word.
struct Piece {
  char text[16];
  std::uint8_t len;
};

Piece make_piece(const char* s, std::size_t n) {
  Piece p{};
  if (n > sizeof p.text) throw std::logic_error("line piece longer than sixteen bytes");
  std::memcpy(p.text, s, n);
  p.len = static_cast<std::uint8_t>(n);
  return p;
}

// The steps that make a type's tables are kept out of line (here, below and
// LineTables::make_field_tables): inlined into the constructor's visit of every type, they
// would make one function that a JIT compiles whole (WebAssembly compiles each function as it
// becomes hot), where only one type's steps run.

// A run of codes of one text: from `first` to the next run's first.
struct TextRun {
  std::uint32_t first;
  Piece text;
};

// The runs of codes [block, block + count), their texts the field of value(code) and `end`.
// The value is monotone in the code over the block, so the codes between two of one text have
// that text too: a run (tens of codes, its length mostly the one before's) is found by a few
// fields, where formatting every code took most of what the tables cost. One function for
// every type, out of line: JITs compile it once.
[[gnu::noinline]] void text_runs(double (*value)(std::uint32_t), std::uint32_t block,
                                 std::uint32_t count, std::string_view end,
                                 std::vector<TextRun>& runs) {
  const auto text_of = [&](std::uint32_t code) {
    char field[max_field + 2];
    const std::size_t n = legacy_field(value(code), field);
    std::memcpy(field + n, end.data(), end.size());
    return make_piece(field, n + end.size());
  };
  // Pieces are zero-padded.
  const auto same = [](const Piece& a, const Piece& b) {
    return a.len == b.len && std::memcmp(a.text, b.text, sizeof a.text) == 0;
  };
  const std::uint32_t block_end = block + count;
  std::uint32_t guess = 1;  // the run before's length
  Piece t = text_of(block);
  for (std::uint32_t first = block; first < block_end;) {
    // The run is [first, last): `last` is the first code known to differ (or the block's end),
    // `known` the last known to have t. The guess first: the code before the end it gives has
    // t and the one there differs; then steps doubled from what is known, then halved.
    std::uint32_t known = first, last = block_end;
    Piece next{};  // the text at `last`, once found
    const auto probe = [&](std::uint32_t code) {
      const Piece u = text_of(code);
      if (same(u, t)) {
        known = code;
      } else {
        last = code;
        next = u;
      }
    };
    if (first + guess < block_end) {
      if (guess > 1) probe(first + guess - 1);
      if (known == first + guess - 1) probe(first + guess);
    }
    for (std::uint32_t step = 1; last == block_end && known + step < block_end; step *= 2)
      probe(known + step);
    while (last - known > 1) probe(known + (last - known) / 2);
    runs.push_back({first, t});
    guess = last - first;
    first = last;
    t = next;
  }
}

// Each text once (few codes take many keys, neighbouring codes mostly one text), and each
// code's text by its number among them.
struct DistinctTexts {
  std::vector<Piece> texts;
  std::vector<std::uint16_t> text_of_code;
};

template <class Ty>
[[gnu::noinline]] DistinctTexts distinct_texts(std::string_view end) {
  static_assert(Ty::pair_codes % Ty::pair_monotone_codes == 0);
  std::vector<TextRun> runs;
  for (std::uint32_t block = 0; block < Ty::pair_codes; block += Ty::pair_monotone_codes)
    text_runs(&Ty::pair_value, block, Ty::pair_monotone_codes, end, runs);
  // A field with its line end fits its word and holds no NUL, so the bytes, zero-padded,
  // tell texts apart.
  constexpr std::size_t W = TextWords<Ty>::field;
  FirstSeen<TextKey<W>, TextKeyHash> text_number("more than 65,536 distinct pair fields");
  DistinctTexts d;
  d.text_of_code.resize(Ty::pair_codes);
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const Piece& piece = runs[r].text;
    if (piece.len > W)
      throw std::logic_error("a pair field of type " + std::string(Ty::tag) +
                             " is wider than its layout says");
    TextKey<W> bytes{};
    std::memcpy(bytes.data(), piece.text, piece.len);
    const auto t = text_number.number(bytes);
    if (t.added) d.texts.push_back(piece);
    const std::uint32_t last = r + 1 < runs.size() ? runs[r + 1].first : Ty::pair_codes;
    std::fill(d.text_of_code.begin() + runs[r].first, d.text_of_code.begin() + last, t.n);
  }
  return d;
}

// A draw's class (neighbouring draws mostly one): the texts it gives under every high part,
// 16 bits each, and each draw's class by its number.
struct DrawClasses {
  std::vector<std::uint64_t> texts;
  std::vector<std::uint16_t> class_of_draw;
};

template <class Ty>
[[gnu::noinline]] DrawClasses draw_classes(const std::vector<std::uint16_t>& text_of_code) {
  constexpr std::uint32_t draws = 1u << LineTables::draw_bits, highs = Ty::pair_keys / draws;
  static_assert(highs <= 4);
  FirstSeen<std::uint64_t> class_number("more than 65,536 classes of pair fields");
  DrawClasses c;
  c.class_of_draw.resize(draws);
  std::uint64_t before = 0;  // the draw before's texts, and its class
  std::uint16_t before_class = 0;
  for (std::uint32_t d = 0; d < draws; ++d) {
    std::uint64_t all = 0;
    for (std::uint32_t h = 0; h < highs; ++h)
      all |= std::uint64_t{text_of_code[Ty::code_of_key(h * draws + d)]} << (16 * h);
    if (d == 0 || all != before) {
      const auto n = class_number.number(all);
      if (n.added) c.texts.push_back(all);
      before = all;
      before_class = n.n;
    }
    c.class_of_draw[d] = before_class;
  }
  return c;
}

// Out of line, one function a type: a JIT compiles only the type being written.
template <class T>
[[gnu::noinline]] std::size_t format_rows(const LineTables& t, Random r, int first, int last,
                                          char* out) {
  const int N = t.items();
  // Words of the item and field texts, in bytes and in 64-bit units.
  constexpr std::size_t IW = TextWords<T>::item, FW = TextWords<T>::field;
  constexpr std::size_t iw = IW / 8, fw = FW / 8;
  // The tables' addresses, held here: the text's stores might alias the tables' own fields,
  // which would then be read again for every line.
  const std::uint64_t* const items = t.item_words();
  const std::uint64_t* const fields = t.field_words();
  const std::uint16_t* const slot_of = t.slot_of_draw();
  static_assert(T::pair_keys % (1u << LineTables::draw_bits) == 0);
  // Lines a step. In WebAssembly two: there V8 keeps four lines' values in registers less
  // well, and four lines a step formatted I_5000_1's text in 0.091 s against 0.061 s with two.
#ifdef __wasm__
  constexpr int step = 2;
#else
  constexpr int step = 4;
#endif
  constexpr Random::Jump step_lines = Random::jump_of(step * T::pair_draws);
  char* p = out;
  for (int i = first; i < last; ++i) {
    std::uint64_t row[iw];
    std::memcpy(row, items + static_cast<std::size_t>(i + 1) * iw, IW);
    const std::size_t row_len = t.item_length(i + 1);
    for (int j = i + 1; j < N;) {
      // The columns up to the first with one more digit: their texts have one length, so a
      // line's three pieces land at fixed offsets from its start.
      int more_digits = 10;
      while (more_digits <= j + 1) more_digits *= 10;
      const int end = std::min(N, more_digits - 1);
      assert(t.item_length(end) == t.item_length(j + 1) &&
             (end == N || t.item_length(end + 1) != t.item_length(end)));
      const std::size_t field_at = row_len + t.item_length(j + 1);
      assert(field_at <= t.max_field_at());
      const std::uint8_t* const line_len = t.line_lengths(field_at);
      // Whole-word copies, each overwriting what the one before wrote past its piece; the
      // pointer advances by the real length, so the last may run past the line into the
      // slack that capacity() reserves.
      const auto line = [&](int col, std::uint32_t s) {
        std::memcpy(p, row, IW);
        std::memcpy(p + row_len, items + static_cast<std::size_t>(col + 1) * iw, IW);
        std::memcpy(p + field_at, fields + std::size_t{s} * fw, FW);
        p += line_len[s];
      };
      // Lines a few at a time: the stream jumps all their draws at once, so the next step
      // waits on one multiply-add, and each line's draws on the line's before it, off that
      // chain (a fifth more lines a second than one line a step; more lines, too few
      // registers).
      for (; j + step <= end; j += step) {
        Random next = r;
        std::uint32_t s[step];
        for (int k = 0; k < step; ++k) s[k] = LineTables::slot(T::draw_pair_key(next), slot_of);
        r.jump(step_lines);
        for (int k = 0; k < step; ++k) line(j + k, s[k]);
      }
      for (; j < end; ++j) line(j, LineTables::slot(T::draw_pair_key(r), slot_of));
    }
  }
  return static_cast<std::size_t>(p - out);
}

template <class T>
std::uint64_t pair_text_size(const LineTables& t, Random r) {
  const int N = t.items();
  std::uint64_t n = 0;
  for (int i = 0; i + 1 < N; ++i) {
    n += static_cast<std::uint64_t>(t.item_length(i + 1)) * static_cast<std::uint64_t>(N - 1 - i);
    for (int j = i + 1; j < N; ++j)
      n += t.item_length(j + 1) + t.field_of_key(T::draw_pair_key(r)).size();
  }
  return n;
}

}  // namespace

std::size_t pair_item_text(int j, std::string_view gap, char* out) {
  const std::size_t n = format_uint(static_cast<unsigned>(j), out);
  std::memcpy(out + n, gap.data(), gap.size());
  return n + gap.size();
}

std::uint64_t pair_pass_draws(const TypeInfo& t, int N) {
  return pair_count(N) * static_cast<std::uint64_t>(t.pair_draws);
}

std::uint64_t instance_draws(const TypeInfo& t, int N) {
  return pair_pass_draws(t, N) +
         static_cast<std::uint64_t>(N) * static_cast<std::uint64_t>(t.weight_draws);
}

Random instance_start(const TypeInfo& t, int N, std::uint32_t seed, int tt) {
  Random r(seed);
  r.discard(static_cast<std::uint64_t>(tt - 1) * instance_draws(t, N));
  return r;
}

Random weight_pass_start(const TypeInfo& t, int N, std::uint32_t seed, int tt) {
  Random r = instance_start(t, N, seed, tt);
  r.discard(pair_pass_draws(t, N));
  return r;
}

// A piece's bytes, zero-padded, are copied into a word's memory whole: copied out with
// memcpy they are the text again on either byte order.
template <class Ty>
[[gnu::noinline]] void LineTables::make_field_tables(Eol eol) {
  field_word_ = TextWords<Ty>::field;
  item_word_ = TextWords<Ty>::item;
  const DistinctTexts d = distinct_texts<Ty>(eol_text(eol));
  const DrawClasses classes = draw_classes<Ty>(d.text_of_code);
  constexpr std::uint32_t highs = Ty::pair_keys >> draw_bits;
  slots_ = classes.texts.size() * highs;
  if (slots_ > std::size_t{UINT16_MAX} + 1)
    throw std::logic_error("more than 65,536 pair fields by class");
  field_words_.resize(slots_ * (field_word_ / 8));
  line_lengths_.resize((max_field_at() + 1) * slots_);
  for (std::size_t c = 0; c < classes.texts.size(); ++c) {
    for (std::uint32_t h = 0; h < highs; ++h) {
      const Piece& f = d.texts[(classes.texts[c] >> (16 * h)) & 0xFFFF];
      const std::size_t s = c * highs + h;
      std::memcpy(field_words_.data() + s * (field_word_ / 8), f.text, field_word_);
      line_lengths_[s] = f.len;
    }
  }
  // Each field offset's lengths are the ones before, one longer: whole rows at a time.
  for (std::size_t at = 1; at <= max_field_at(); ++at) {
    const std::uint8_t* before = line_lengths_.data() + (at - 1) * slots_;
    std::uint8_t* row = line_lengths_.data() + at * slots_;
    for (std::size_t s = 0; s < slots_; ++s) row[s] = static_cast<std::uint8_t>(before[s] + 1);
  }
  slot_of_draw_.resize(classes.class_of_draw.size());
  for (std::size_t k = 0; k < slot_of_draw_.size(); ++k)
    slot_of_draw_[k] = static_cast<std::uint16_t>(classes.class_of_draw[k] * highs);
}

LineTables::LineTables(Type type, int N, Eol eol) : type_(&type_info(type)), N_(N), eol_(eol) {
  if (N < min_n || N > max_n) throw std::invalid_argument("number of items out of range");
  if (eol_text(eol).size() > longest_eol)
    throw std::logic_error("line end longer than the tables take");
  visit_type(type, [&](auto T) { make_field_tables<decltype(T)>(eol); });
  char buf[16];
  const std::string_view gap = type_->layout.pair_gap;
  item_words_.assign((static_cast<std::size_t>(N) + 1) * (item_word_ / 8), 0);
  item_lengths_.assign(static_cast<std::size_t>(N) + 1, 0);
  for (int j = 1; j <= N; ++j) {
    const Piece item = make_piece(buf, pair_item_text(j, gap, buf));
    std::memcpy(item_words_.data() + static_cast<std::size_t>(j) * (item_word_ / 8), item.text,
                item_word_);
    item_lengths_[static_cast<std::size_t>(j)] = item.len;
  }
}

std::string_view weight_gap(Type t) { return type_info(t).layout.weight_gap; }

std::uint64_t narrowest_text_size(Type type, int N, Eol eol) {
  const auto digits = [](std::uint64_t v) {
    std::uint64_t d = 1;
    for (; v >= 10; v /= 10) ++d;
    return d;
  };
  const LineLayout& layout = type_info(type).layout;
  const std::uint64_t pair_blanks = 2 * layout.pair_gap.size();
  const auto n = static_cast<std::uint64_t>(N);
  const std::uint64_t end = eol_text(eol).size();
  const std::uint64_t gap = layout.weight_gap.size();
  // Item i heads its weight line and N - i pair lines, and ends i - 1 pair lines.
  std::uint64_t bytes = digits(n) + end;
  for (std::uint64_t i = 1; i <= n; ++i) bytes += digits(i) * n + gap + narrowest_field + end;
  return bytes + pair_count(N) * (pair_blanks + narrowest_field + end);
}

SeriesText::SeriesText(Type type, int N, std::uint32_t seed, Eol eol)
    : tables_(std::make_shared<const LineTables>(type, N, eol)),
      type_(type),
      N_(N),
      seed_(seed),
      eol_(eol) {}

InstanceText::InstanceText(const LineTables& tables, std::uint32_t seed, int tt)
    : t_(tables), seed_(seed), tt_(tt) {
  if (tt < 1) throw std::invalid_argument("instance numbers start at 1");
  start_ = static_cast<std::uint64_t>(tt - 1) * instance_draws(t_.type(), t_.items());
  const int N = t_.items();
  row_start_.push_back(0);
  std::uint64_t in_chunk = 0;
  int first = 0;
  for (int i = 0; i + 1 < N; ++i) {
    in_chunk += static_cast<std::uint64_t>(N - 1 - i);
    if (in_chunk >= chunk_pairs || i + 2 == N) {
      row_start_.push_back(first);
      first = i + 1;
      in_chunk = 0;
    }
  }
}

Random InstanceText::instance_stream() const {
  return instance_start(t_.type(), t_.items(), seed_, tt_);
}

Random InstanceText::weight_stream() const {
  return weight_pass_start(t_.type(), t_.items(), seed_, tt_);
}

Random InstanceText::row_stream(int i) const {
  Random r(seed_);
  r.discard(start_ +
            pairs_before_row(t_.items(), i) * static_cast<std::uint64_t>(t_.type().pair_draws));
  return r;
}

std::size_t InstanceText::capacity(std::size_t c) const {
  const int N = t_.items();
  if (c == 0) {
    // Header, then per item: number, gap, field, line end.
    return 8 + static_cast<std::size_t>(N) *
                   (max_item_digits + t_.type().layout.weight_gap.size() + max_field + longest_eol);
  }
  const int first = row_start_[c];
  const int last = c + 1 < row_start_.size() ? row_start_[c + 1] : N - 1;
  const std::uint64_t pairs = pairs_before_row(N, last) - pairs_before_row(N, first);
  return static_cast<std::size_t>(pairs) * t_.max_pair_line() + 8;
}

std::size_t InstanceText::largest_capacity() const {
  std::size_t largest = 0;
  for (std::size_t c = 0; c < chunks(); ++c) largest = std::max(largest, capacity(c));
  return largest;
}

std::size_t InstanceText::format(std::size_t c, char* out) const {
  const int N = t_.items();
  const TypeInfo& type = t_.type();
  const std::string_view end = eol_text(t_.eol());
  if (c == 0) {
    char* p = out;
    p += format_uint(static_cast<unsigned>(N), p);
    std::memcpy(p, end.data(), end.size());
    p += end.size();
    Random r = weight_stream();
    visit_type(type.id, [&](auto T) {
      using Ty = decltype(T);
      for (int i = 0; i < N; ++i) {
        const double w = Ty::weight_value(Ty::draw_weight(r));
        p += format_uint(static_cast<unsigned>(i + 1), p);
        std::memcpy(p, type.layout.weight_gap.data(), type.layout.weight_gap.size());
        p += type.layout.weight_gap.size();
        p += legacy_field(w, p);
        std::memcpy(p, end.data(), end.size());
        p += end.size();
      }
    });
    return static_cast<std::size_t>(p - out);
  }
  const int first = row_start_[c];
  const int last = c + 1 < row_start_.size() ? row_start_[c + 1] : N - 1;
  return visit_type(type.id, [&](auto T) {
    return format_rows<decltype(T)>(t_, row_stream(first), first, last, out);
  });
}

std::uint64_t InstanceText::size() const {
  const int N = t_.items();
  const TypeInfo& type = t_.type();
  const std::size_t end = eol_text(t_.eol()).size();
  std::uint64_t n = 0;
  char buf[max_field];
  n += format_uint(static_cast<unsigned>(N), buf) + end;
  Random r = weight_stream();
  visit_type(type.id, [&](auto T) {
    using Ty = decltype(T);
    for (int i = 0; i < N; ++i) {
      n += format_uint(static_cast<unsigned>(i + 1), buf) + type.layout.weight_gap.size() +
           legacy_field(Ty::weight_value(Ty::draw_weight(r)), buf) + end;
    }
    n += pair_text_size<Ty>(t_, instance_stream());
  });
  return n;
}

}  // namespace instgen
