#include "lib/load.hpp"

#include <charconv>
#include <cmath>

#include "generator/sink.hpp"
#include <instgen/names.hpp>
#include "lib/quote.hpp"
#include "lib/source.hpp"

namespace instgen {

namespace {

// Fields of one line, separated by blanks.
class Fields {
 public:
  explicit Fields(std::string_view s) : s_(s) {}
  bool blank() const { return s_.empty() || s_.front() == ' ' || s_.front() == '\t'; }
  void skip_blanks() {
    while (!s_.empty() && (s_.front() == ' ' || s_.front() == '\t')) s_.remove_prefix(1);
  }
  std::string_view field() {
    skip_blanks();
    std::size_t n = 0;
    while (n < s_.size() && s_[n] != ' ' && s_[n] != '\t') ++n;
    const std::string_view f = s_.substr(0, n);
    s_.remove_prefix(n);
    return f;
  }
  bool done() {
    skip_blanks();
    return s_.empty();
  }

 private:
  std::string_view s_;
};

bool to_int(std::string_view f, long long& v) {
  if (f.empty() || f.front() == '+' || f.front() == '-') return false;
  const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
  return ec == std::errc() && end == f.data() + f.size();
}

bool to_double(std::string_view f, double& v) {
  if (f.empty()) return false;
  const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), v, std::chars_format::fixed);
  return ec == std::errc() && end == f.data() + f.size() && std::isfinite(v);
}

std::string shown(std::string_view f) { return quoted(f, 40); }

class Loader {
 public:
  Loader(const std::string& path, ByteSource& src) : path_(path), in_(src) {}

  Instance run() {
    const auto name = parse_instance_name(path_);
    const std::string_view header = line("the number of items");
    Fields f(header);
    long long n = 0;
    const std::string_view nf = f.field();
    if (!to_int(nf, n) || !f.done()) fail("expected the number of items, found " + shown(header));
    if (n < min_n || n > max_n)
      fail("number of items " + std::string(nf) + " is out of range " + std::to_string(min_n) + ".." +
           std::to_string(max_n));
    const int N = static_cast<int>(n);
    if (name && name->N != N)
      fail("the header gives " + std::to_string(N) + " items but the file name says " + std::to_string(name->N));

    std::vector<double> w;
    w.reserve(static_cast<std::size_t>(N));
    for (int i = 1; i <= N; ++i) w.push_back(value_line(i, 0));
    // Grown as lines arrive rather than sized from the header, so a short file that claims a
    // huge N costs no memory.
    std::vector<double> d;
    for (int i = 1; i < N; ++i) {
      for (int j = i + 1; j <= N; ++j) d.push_back(value_line(i, j));
    }
    std::string_view extra;
    if (next(extra)) fail("unexpected line after the last pair line: " + shown(extra));
    return Instance(std::move(w), std::move(d));
  }

 private:
  [[noreturn]] void fail(const std::string& why) const { throw LoadError(path_, line_no_, why); }

  bool next(std::string_view& s) {
    try {
      if (!in_.next(s)) return false;
    } catch (const DataError& e) {
      ++line_no_;
      fail(e.what());
    }
    ++line_no_;
    if (s.ends_with('\n')) {
      s.remove_suffix(1);
      if (s.ends_with('\r')) s.remove_suffix(1);
    } else if (s.size() >= LineReader::max_line) {
      fail("line too long");
    } else {
      // Every line the generator writes ends in a line end; a file without one was cut.
      fail("the file ends inside this line: " + shown(s));
    }
    return true;
  }

  static std::string describe(int i, int j) {
    if (j == 0) return "the weight line of item " + std::to_string(i);
    return "the pair line of items " + std::to_string(i) + " and " + std::to_string(j);
  }

  std::string_view line(const char* what) {
    std::string_view s;
    if (!next(s)) {
      ++line_no_;
      fail(std::string("file ends early: expected ") + what);
    }
    return s;
  }

  // A weight line (j = 0) or a pair line: its item numbers, then the value.
  double value_line(int i, int j) {
    std::string_view s;
    if (!next(s)) {
      ++line_no_;
      fail("file ends early: expected " + describe(i, j));
    }
    Fields g(s);
    long long v = 0;
    double x = 0;
    if (!to_int(g.field(), v) || v != i || (j != 0 && (!to_int(g.field(), v) || v != j)) ||
        !to_double(g.field(), x) || !g.done())
      fail("expected " + describe(i, j) + ", found " + shown(s));
    return x;
  }

  const std::string& path_;
  LineReader in_;
  std::uint64_t line_no_ = 0;
};

}  // namespace

namespace {

[[noreturn]] void io_failed(const std::string& path, const IoError& e) {
  throw LoadError(path, 0, e.reason());
}

}  // namespace

Instance load(ByteSource& src, const std::string& path) {
  try {
    Loader l(path, src);
    Instance inst = l.run();
    if (src.cut_short()) throw LoadError(path, 0, "the compressed stream ends early");
    return inst;
  } catch (const IoError& e) {
    io_failed(path, e);
  } catch (const DataError& e) {
    throw LoadError(path, 0, e.what());
  }
}

Instance load(const std::string& path) {
  std::unique_ptr<ByteSource> src;
  try {
    src = open_source(path);
  } catch (const IoError& e) {
    io_failed(path, e);
  }
  return load(*src, path);
}

}  // namespace instgen
