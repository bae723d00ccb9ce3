#include "tools/selection.hpp"

#include <algorithm>
#include <charconv>
#include <string>

#include "platform/threads.hpp"

namespace instgen::tool {

namespace {

std::vector<std::string_view> split(std::string_view list) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto comma = list.find(',');
    parts.push_back(list.substr(0, comma));
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return parts;
}

// A decimal number in [lo, hi]; `what` names it in the message.
std::uint64_t number(std::string_view s, std::uint64_t lo, std::uint64_t hi, const char* what) {
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  const bool digits = !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits || end != s.data() + s.size())
    throw UsageError(in_quotes(s) + (what[0] == 'i' ? " is not an " : " is not a ") + what);
  if (ec == std::errc::result_out_of_range || v < lo || v > hi)
    throw UsageError(std::string(what) + " " + std::string(s) + " is out of range " + std::to_string(lo) + ".." +
                     std::to_string(hi));
  return v;
}

}  // namespace

std::string in_quotes(std::string_view value) { return std::string("'").append(value).append("'"); }

std::vector<int> parse_sizes(std::string_view list) {
  std::vector<int> out;
  std::vector<bool> seen(static_cast<std::size_t>(max_n) + 1);
  for (std::string_view p : split(list)) {
    const int n = static_cast<int>(number(p, min_n, max_n, "number of items"));
    if (!seen[static_cast<std::size_t>(n)]) out.push_back(n);
    seen[static_cast<std::size_t>(n)] = true;
  }
  return out;
}

InstanceSet parse_instances(std::string_view list) {
  std::vector<InstanceSet::Range> ranges;
  for (std::string_view p : split(list)) {
    const auto dash = p.find('-');
    const int a = static_cast<int>(number(p.substr(0, dash), 1, max_instance, "instance number"));
    int b = a;
    if (dash != std::string_view::npos) {
      b = static_cast<int>(number(p.substr(dash + 1), 1, max_instance, "instance number"));
      if (b < a) throw UsageError("range " + in_quotes(p) + " runs backwards");
    }
    ranges.push_back({a, b});
  }
  return InstanceSet(std::move(ranges));
}

std::uint32_t parse_seed(std::string_view s) {
  return static_cast<std::uint32_t>(number(s, 0, 0xFFFFFFFFu, "seed"));
}

InstanceSet::InstanceSet(std::vector<Range> ranges) {
  std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.first < b.first; });
  for (const Range& r : ranges) {
    // Overlapping or touching ranges join, so that each number is visited once.
    if (!ranges_.empty() && r.first <= ranges_.back().last + 1) {
      ranges_.back().last = std::max(ranges_.back().last, r.last);
    } else {
      ranges_.push_back(r);
    }
  }
}

std::uint64_t InstanceSet::size() const {
  std::uint64_t n = 0;
  for (const Range& r : ranges_) n += static_cast<std::uint64_t>(r.last - r.first) + 1;
  return n;
}

InstanceSet::iterator& InstanceSet::iterator::operator++() {
  if (tt_ < (*rs_)[r_].last) {
    ++tt_;
  } else {
    ++r_;
    tt_ = r_ < rs_->size() ? (*rs_)[r_].first : 0;
  }
  return *this;
}

std::uint64_t file_count(const Selection& s) {
  return static_cast<std::uint64_t>(s.types.size()) * s.sizes.size() * s.instances.size();
}

bool selects(const Selection& s, const InstanceName& n) {
  const auto& r = s.instances.ranges();
  const auto it =
      std::upper_bound(r.begin(), r.end(), n.tt, [](int tt, const InstanceSet::Range& x) { return tt < x.first; });
  return std::find(s.types.begin(), s.types.end(), n.type) != s.types.end() &&
         std::find(s.sizes.begin(), s.sizes.end(), n.N) != s.sizes.end() && n.seed == s.seed_for(n.N) &&
         it != r.begin() && n.tt <= std::prev(it)->last;
}

void for_each_file(const Selection& s, Compression c, const std::function<void(const InstanceName&)>& f) {
  for (Type t : s.types) {
    for (int N : s.sizes) {
      for (int tt : s.instances) f({t, N, tt, s.seed_for(N), c});
    }
  }
}

FileQueue::FileQueue(const Selection& s, Compression c) : s_(s), c_(c), tt_(s.instances.begin()) {}

std::optional<SelectedFile> FileQueue::next() {
  std::lock_guard lock(mu_);
  if (type_ >= s_.types.size() || s_.sizes.empty() || s_.instances.empty()) return std::nullopt;
  const Type t = s_.types[type_];
  const int N = s_.sizes[size_];
  if (!series_) series_ = std::make_shared<const SeriesText>(t, N, s_.seed_for(N), s_.eol);
  SelectedFile f{index_, {t, N, *tt_, s_.seed_for(N), c_}, series_};
  ++index_;
  if (++tt_ == s_.instances.end()) {
    // The queue lets go of these tables; the files handed out keep them while they need them.
    series_.reset();
    tt_ = s_.instances.begin();
    if (++size_ == s_.sizes.size()) {
      size_ = 0;
      ++type_;
    }
  }
  return f;
}

void for_each_file_parallel(const Selection& s, Compression c, unsigned threads,
                            const std::function<void(const SelectedFile&)>& f) {
  FileQueue queue(s, c);
  ordered_parallel(threads, 0, [&] { return queue.next(); }, [&](const SelectedFile& file) { f(file); });
}

}  // namespace instgen::tool
