#pragma once
// The bytes of one instance file, formatted in independent chunks (InstanceText, in
// <instgen/text.hpp>), from the tables of texts made here.

#include <cstddef>
#include <cstdint>
#include <instgen/text.hpp>
#include <string_view>
#include <vector>

#include "generator/format.hpp"
#include "generator/random.hpp"
#include "types/types.hpp"

namespace instgen {

// Draws of the pair pass and of one whole instance.
std::uint64_t pair_pass_draws(const TypeInfo& t, int N);
std::uint64_t instance_draws(const TypeInfo& t, int N);
// The stream at the start of instance tt (from 1) and at the start of its weight pass: every
// instance continues where the one before it stopped, and its weights follow all its pairs.
Random instance_start(const TypeInfo& t, int N, std::uint32_t seed, int tt);
Random weight_pass_start(const TypeInfo& t, int N, std::uint32_t seed, int tt);

// The text written to `sink` in order by this thread, as write_text() does without threads:
// into a regular file through a ring mapped twice where the system has one and
// `ring_allowed`, else through a plain buffer (the two are tested against each other).
void write_on_this_thread(const InstanceText& text, Sink& sink, bool ring_allowed = true);

// The text written to `sink` in order by this thread, in whole units, while one more thread
// formats it ahead into a ring mapped twice: one regular file written alone with a core to
// spare. False, nothing written, where the sink knows no position in a file, the text is
// too short to share, or the system gives no such ring or no thread.
bool write_formatted_ahead(const InstanceText& text, Sink& sink);

// Item number j followed by a pair line's gap (LineLayout::pair_gap), without a terminator;
// returns the length.
std::size_t pair_item_text(int j, std::string_view gap, char* out);

// Digits of the widest item number.
inline constexpr std::size_t max_item_digits = [] {
  std::size_t d = 1;
  for (int v = max_n; v >= 10; v /= 10) ++d;
  return d;
}();
// The longest line end, CR LF.
inline constexpr std::size_t longest_eol = 2;

// The words the tables keep a type's texts in (see LineTables): eight bytes where the longest
// text fits, as it does for most layouts and keeps a store one move, sixteen otherwise.
template <class T>
struct TextWords {
  static constexpr std::size_t of(std::size_t longest) { return longest <= 8 ? 8 : 16; }
  // A pair field with its line end, and an item number with the gap after it.
  static constexpr std::size_t field = of(T::layout.pair_field + longest_eol);
  static constexpr std::size_t item = of(max_item_digits + T::layout.pair_gap.size());
  static_assert(
      T::layout.pair_field + longest_eol <= 16 && max_item_digits + T::layout.pair_gap.size() <= 16,
      "a type's pair field with its line end, and an item with its gap, fit sixteen bytes");
};

// Text of every value a pair rule can give, and of every item number, made once per
// (type, N, line end) by the same field routine that writes weights.
//
// A text is kept as one word (TextWords: 8 or 16 bytes, chosen per type at compile time)
// holding its bytes in memory order (zero-padded), its length in a table of its own: the hot
// loop stores a whole word wherever the text goes and advances by the length, and a word is
// never read as a number, so the bytes are the same on either byte order. The fields' lengths
// are kept once for every offset a field can have on its line (the two item texts before
// it), so that a line's length is one read.
class LineTables {
 public:
  LineTables(Type type, int N, Eol eol);

  const TypeInfo& type() const { return *type_; }
  int items() const { return N_; }
  Eol eol() const { return eol_; }
  // Field and line end of a pair, by its key (types/types.hpp).
  //
  // A key is one draw (its low 15 bits) and a few bits above it, its high part (type I and
  // II: the sign draw's). Draws whose fields agree for every high part form one class, so the
  // texts are kept by class, then high part, and a draw's entry in slot_of_draw() is where
  // its class starts (the class times the number of high parts): a key's text is the one at
  // slot_of_draw()[draw] + high. A 64 KB table and texts small enough to stay in the
  // first-level cache (type I and II: about 1,000 classes, 2,000 texts), where a table by
  // code would be read at random from half a MiB.
  static constexpr int draw_bits = 15;
  static std::uint32_t slot(std::uint32_t key, const std::uint16_t* slot_of_draw) {
    return slot_of_draw[key & draw_mask] + (key >> draw_bits);
  }
  std::string_view field_of_key(std::uint32_t key) const {
    const std::uint32_t s = slot(key, slot_of_draw_.data());
    return {reinterpret_cast<const char*>(field_words_.data() + s * (field_word_ / 8)),
            line_lengths(0)[s]};
  }
  // Slot s's field: the TextWords<type>::field bytes from field_words() + s * field / 8.
  const std::uint64_t* field_words() const { return field_words_.data(); }
  // By slot: the length of a line whose field starts `field_at` bytes into it (at most
  // max_field_at(), two item words), to the end of its line end.
  std::size_t max_field_at() const { return 2 * item_word_; }
  const std::uint8_t* line_lengths(std::size_t field_at) const {
    return line_lengths_.data() + field_at * slots_;
  }
  const std::uint16_t* slot_of_draw() const { return slot_of_draw_.data(); }
  // Item number j (1-based) followed by the gap of a pair line: the TextWords<type>::item
  // bytes from item_words() + j * item / 8.
  const std::uint64_t* item_words() const { return item_words_.data(); }
  std::size_t item_length(int j) const { return item_lengths_[static_cast<std::size_t>(j)]; }
  // The most a pair line's stores reach past its start: two item words and a field word.
  std::size_t max_pair_line() const { return 2 * item_word_ + field_word_; }

 private:
  // The field texts' tables of type Ty (all but the item numbers').
  template <class Ty>
  void make_field_tables(Eol eol);

  const TypeInfo* type_;
  int N_;
  Eol eol_;
  static constexpr std::uint32_t draw_mask = (1u << draw_bits) - 1;
  std::size_t field_word_ = 8, item_word_ = 8, slots_ = 0;  // TextWords of the type
  std::vector<std::uint64_t> field_words_;                  // by class, then high part
  std::vector<std::uint8_t> line_lengths_;                  // by field offset, then slot
  std::vector<std::uint16_t> slot_of_draw_;
  std::vector<std::uint64_t> item_words_;  // by item number, from 1
  std::vector<std::uint8_t> item_lengths_;
};

}  // namespace instgen
