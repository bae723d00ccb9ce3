#pragma once
// The bytes of one instance file, formatted in independent chunks (InstanceText, in
// <instgen/text.hpp>), from the tables of texts made here.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <instgen/text.hpp>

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

// Item number j followed by the three blanks that part it from the next field of a pair line,
// at most eight bytes (j <= max_n), without a terminator; returns the length.
std::size_t pair_item_text(int j, char* out);

// Text of every value a pair rule can give, and of every item number, made once per
// (type, N, line end) by the same field routine that writes weights.
class LineTables {
 public:
  struct Piece {
    char text[8];
    std::uint8_t len;
  };
  LineTables(Type type, int N, Eol eol);

  const TypeInfo& type() const { return *type_; }
  int items() const { return N_; }
  Eol eol() const { return eol_; }
  // Field and line end of a pair, by its key (types/types.hpp).
  //
  // A key is one draw (its low 15 bits) and a few bits above it, its high part (type I and
  // II: the sign draw's). Draws whose fields agree for every high part form one class, so a
  // key's field is fields()[class_of_draw()[draw] * highs + high]: a 64 KB table and a table
  // of texts small enough to stay in the first-level cache (type I and II: about 1,000
  // classes, 2,000 texts), where a table by code would be read at random from half a MiB.
  static constexpr int draw_bits = 15;
  const Piece& field_of_key(std::uint32_t key) const { return fields_[field_index(key, class_of_draw_.data(), highs_)]; }
  // The same from the class table, which a hot loop holds in a local, for a type of `highs`
  // high parts (T::pair_keys >> draw_bits): given as a constant, a power of two, the
  // multiply is a shift.
  static std::uint32_t field_index(std::uint32_t key, const std::uint16_t* class_of_draw, std::uint32_t highs) {
    return class_of_draw[key & draw_mask] * highs + (key >> draw_bits);
  }
  const Piece* fields() const { return fields_.data(); }
  const std::uint16_t* class_of_draw() const { return class_of_draw_.data(); }
  // Item number j (1-based) followed by the three blanks of a pair line.
  const Piece& item(int j) const { return item_[static_cast<std::size_t>(j)]; }

 private:
  const TypeInfo* type_;
  int N_;
  Eol eol_;
  static constexpr std::uint32_t draw_mask = (1u << draw_bits) - 1;
  std::vector<Piece> fields_;  // by class, then high part
  std::uint32_t highs_ = 0;
  std::vector<std::uint16_t> class_of_draw_;
  std::vector<Piece> item_;
};

}  // namespace instgen
