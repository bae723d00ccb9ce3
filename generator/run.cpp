#include "generator/run.hpp"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <instgen/text.hpp>

#include "generator/text.hpp"
#include "platform/sink.hpp"
#include "platform/os.hpp"
#include "platform/threads.hpp"

namespace instgen {

std::string file_name(Type type, int N, int tt) {
  std::string name(type_info(type).tag);
  name += '_';
  name += std::to_string(N);
  name += '_';
  name += std::to_string(tt);
  name += ".txt";
  return name;
}

namespace {

// The room to reserve for an instance file of g: its size with every value field at its
// narrowest ("%5.2lf" writes at least five characters), found without drawing (sizing by
// drawing costs half as much as formatting). Never more than the file holds, so no
// reservation is left past its end; short of it by the values wider than five characters
// (none in type III, a few KB in I and II, 1.6 % in IV), which are booked as they are written.
std::uint64_t reservation(const SeriesText& g) {
  const auto digits = [](std::uint64_t v) {
    std::uint64_t d = 1;
    for (; v >= 10; v /= 10) ++d;
    return d;
  };
  constexpr std::uint64_t narrowest_field = 5;
  constexpr std::uint64_t pair_blanks = 6;  // "i   j   value"
  const auto N = static_cast<std::uint64_t>(g.items());
  const std::uint64_t end = eol_text(g.eol()).size();
  // Item i heads its weight line and N - i pair lines, and ends i - 1 pair lines.
  std::uint64_t bytes = digits(N) + end;
  for (std::uint64_t i = 1; i <= N; ++i)
    bytes += digits(i) * N + weight_gap(g.type()).size() + narrowest_field + end;
  return bytes + pair_count(g.items()) * (pair_blanks + narrowest_field + end);
}

}  // namespace

void Outputing(const SeriesText& g, int tt, unsigned threads) {
  FileSink fp(file_name(g.type(), g.items(), tt), OpenMode::append);
  try {
    if (const auto at = fp.position()) reserve_space(fp.fd(), *at, reservation(g));
    write_text(g.text(tt), fp, threads);
    fp.finish();
  } catch (const IoError& e) {
    throw fp.undo_append(e);
  } catch (...) {
    fp.undo_append();
    throw;
  }
}

int run_program(std::string_view program, Type type, int N) noexcept {
  const auto say = [&](const char* what) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(), what);
  };
  // One message per instance that failed; the instances run at once may fail together (a
  // full disk), and each of their files must be named.
  std::vector<std::string> failures(canonical_instances);
  try {
    ignore_file_size_signal();
    // The store holds O(N): text tables and, per file being written, about a MiB of text; the
    // pair values are drawn as they are written, never held, so no allocation can fail for
    // lack of memory at these sizes.
    const SeriesText g(type, N, static_cast<std::uint32_t>(N));
    // Formatting one file outruns the kernel's copy into the page cache, so the cores are
    // best spent writing several instances at once, each on one thread.
    for_each_parallel(1, canonical_instances, default_threads(), [&](int tt) {
      try {
        Outputing(g, tt, 0);
      } catch (const std::exception& e) {
        failures[static_cast<std::size_t>(tt - 1)] = e.what();
        throw;
      } catch (...) {
        failures[static_cast<std::size_t>(tt - 1)] = "unknown failure";
        throw;
      }
    });
    return 0;
  } catch (const std::exception& e) {
    bool named = false;
    for (const std::string& f : failures) {
      if (f.empty()) continue;
      say(f.c_str());
      named = true;
    }
    if (!named) say(e.what());
  } catch (...) {
    say("unknown failure");
  }
  return 1;
}

}  // namespace instgen
