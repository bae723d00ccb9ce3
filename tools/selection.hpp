#pragma once
// Which instance files a command works on, and the lists the command line gives them in:
// "3000,5000", "1-3,7" (types are names the parser maps itself). A selection of any size is
// walked, never held: instance numbers stay ranges, files are made one at a time, and the
// text tables of a (type, N) live only while its files are being worked on.

#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <instgen/names.hpp>
#include <instgen/type.hpp>

#include <instgen/text.hpp>

namespace instgen::tool {

// A malformed option value; what() says which value and why, without the option's name.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Instance numbers as sorted, disjoint, non-adjacent ranges: "1-1000000" is one pair, and
// iterating gives the numbers in increasing order.
class InstanceSet {
 public:
  struct Range {
    int first, last;
    friend bool operator==(const Range&, const Range&) = default;
  };
  InstanceSet() = default;
  // Any ranges (first <= last), in any order, overlapping or not.
  explicit InstanceSet(std::vector<Range> ranges);
  // 1 to canonical_instances.
  static InstanceSet canonical() { return InstanceSet({{1, canonical_instances}}); }

  const std::vector<Range>& ranges() const { return ranges_; }
  std::uint64_t size() const;
  bool empty() const { return ranges_.empty(); }
  friend bool operator==(const InstanceSet&, const InstanceSet&) = default;

  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = int;
    using difference_type = std::ptrdiff_t;
    using pointer = const int*;
    using reference = int;
    iterator() = default;
    int operator*() const { return tt_; }
    iterator& operator++();
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.r_ == b.r_ && a.tt_ == b.tt_; }

   private:
    friend class InstanceSet;
    iterator(const std::vector<Range>* ranges, std::size_t r) : rs_(ranges), r_(r), tt_(r < ranges->size() ? (*ranges)[r].first : 0) {}
    const std::vector<Range>* rs_ = nullptr;
    std::size_t r_ = 0;
    int tt_ = 0;
  };
  iterator begin() const { return {&ranges_, 0}; }
  iterator end() const { return {&ranges_, ranges_.size()}; }

 private:
  std::vector<Range> ranges_;
};

// An option's value as a message shows it: in single quotes, as it was given.
std::string in_quotes(std::string_view value);

// Each N in [min_n, max_n], in the order given, without repeats.
std::vector<int> parse_sizes(std::string_view list);
// Numbers and ranges a-b, each in [1, max_instance].
InstanceSet parse_instances(std::string_view list);
std::uint32_t parse_seed(std::string_view s);

// Every type, N and instance number of the lists; by default the canonical set.
struct Selection {
  std::vector<Type> types{std::begin(all_types), std::end(all_types)};
  std::vector<int> sizes{std::begin(canonical_sizes), std::end(canonical_sizes)};
  InstanceSet instances = InstanceSet::canonical();
  std::optional<std::uint32_t> seed;  // N when unset
  Eol eol = Eol::crlf;

  std::uint32_t seed_for(int N) const { return seed ? *seed : static_cast<std::uint32_t>(N); }
};

// Number of files of a selection.
std::uint64_t file_count(const Selection& s);
// Calls f with each file of the selection, by type, then N, then instance.
void for_each_file(const Selection& s, Compression c, const std::function<void(const InstanceName&)>& f);
// Whether a file (in any compression) is one of the selection's.
bool selects(const Selection& s, const InstanceName& n);

// A file of a selection with the text of its (type, N), shared with the other files of it.
struct SelectedFile {
  std::uint64_t index;  // its place in the selection, from 0
  InstanceName name;
  std::shared_ptr<const SeriesText> series;
  InstanceText text() const { return series->text(name.tt); }
};

// The files of a selection handed out one at a time, in order, to any number of threads.
// The text tables of a (type, N) are made when its first file is handed out and freed when
// the last file holding them is dropped.
class FileQueue {
 public:
  FileQueue(const Selection& s, Compression c);
  // The next file; nothing once all have been handed out. Safe to call from several threads.
  std::optional<SelectedFile> next();

 private:
  const Selection& s_;
  Compression c_;
  std::mutex mu_;
  std::size_t type_ = 0, size_ = 0;
  InstanceSet::iterator tt_;
  std::uint64_t index_ = 0;
  std::shared_ptr<const SeriesText> series_;
};

// Calls f with each file of the selection on up to `threads` threads at once, the files
// started in order. After a call throws no further file is started; once the running calls
// have ended, the exception of the earliest failing file is rethrown.
void for_each_file_parallel(const Selection& s, Compression c, unsigned threads,
                            const std::function<void(const SelectedFile&)>& f);

}  // namespace instgen::tool
