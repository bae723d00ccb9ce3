#pragma once
// The layout of a type's lines, declared once with the type (its member `layout`): what the
// writer's tables, the library's writer, the loader's fast path, the plain writers of the
// benchmarks and tests, and the sizes found without drawing all read.
//
//   weight line:  item  weight_gap  field  line end
//   pair line:    item  pair_gap  item  pair_gap  field  line end
//
// A field is the "%5.2lf" text of the value, padded to five characters on its own. The widest
// pair field the type's rules give is declared here too (the rules test checks it against
// every code): the writer's tables keep a pair field with its line end as one word, of a size
// chosen from it at compile time, and the loader's fast path reads fields up to the widest of
// all types.

#include <cstddef>
#include <string_view>

namespace instgen {

struct LineLayout {
  std::string_view pair_gap;    // after each of the two items of a pair line
  std::string_view weight_gap;  // between the item and the weight of a weight line
  std::size_t pair_field;       // the widest field a pair value of the type's rules takes
};

}  // namespace instgen
