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

std::string Outputing(const SeriesText& g, int tt, unsigned threads) {
  FileSink fp(file_name(g.type(), g.items(), tt), OpenMode::append);
  try {
    if (const auto at = fp.position()) reserve_space(fp.fd(), *at, narrowest_text_size(g.type(), g.items(), g.eol()));
    write_text(g.text(tt), fp, threads);
    fp.finish();
    return fp.cut_back_notice();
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
    install_append_undo();
    // The store holds O(N): text tables and, per file being written, about a MiB of text; the
    // pair values are drawn as they are written, never held, so no allocation can fail for
    // lack of memory at these sizes.
    const SeriesText g(type, N, static_cast<std::uint32_t>(N));
    // Formatting one file outruns the kernel's copy into the page cache, so the cores are
    // best spent writing several instances at once, each on one thread.
    for_each_parallel(1, canonical_instances, default_threads(), [&](int tt) {
      try {
        // A file an earlier run left half appended to was cut back first; the user is told,
        // the run goes on.
        const std::string note = Outputing(g, tt, 0);
        if (!note.empty()) say(note.c_str());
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
