#include "generator/run.hpp"

#include <atomic>
#include <cstdio>
#include <exception>
#include <instgen/text.hpp>
#include <string>
#include <vector>

#include "generator/text.hpp"
#include "platform/os.hpp"
#include "platform/sink.hpp"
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

// Where a program's file stands, for the line an interruption prints.
enum FileState : int {
  untouched,  // not begun, or not yet open: the file holds what it held
  appending,  // open, its append entered among those a signal undoes; or complete, not yet told
  complete,   // its new instance is in it
  failing,    // its append failed, and is cut back by its own thread
};

// The program's files as a signal handler reads them: characters and atomics, filled in before
// the handler is installed. The one mutable global of the programs, as a handler has no other
// way to reach what it reports.
constexpr std::size_t max_name = 32;
struct RunFiles {
  char program[max_name];
  char names[canonical_instances][max_name];
  std::atomic<int> state[canonical_instances];
  std::atomic<bool> cut_back[canonical_instances];
  bool told;  // whether the line is printed: every name fits
};
constinit RunFiles run_files{};

bool same_text(const char* a, const char* b) noexcept {
  while (*a != '\0' && *a == *b) ++a, ++b;
  return *a == *b;
}

void mark_cut_back(const char* path) noexcept {
  for (int i = 0; i < canonical_instances; ++i)
    if (same_text(path, run_files.names[i])) run_files.cut_back[i].store(true);
}

// 0 complete, 1 cut back, 2 not started. A file open for appending that the handler did not cut
// back had its append completed (it leaves the handler's table only then); one the handler cut
// back was cut back whatever its thread had got to.
int group_of(int i) noexcept {
  if (run_files.cut_back[i].load()) return 1;
  switch (static_cast<FileState>(run_files.state[i].load())) {
    case appending:
    case complete:
      return 0;
    case failing:
      return 1;
    case untouched:
      return 2;
  }
  return 2;
}

void report_interruption() noexcept {
  undo_interrupted_appends(mark_cut_back);
  if (!run_files.told) return;
  char line[max_name * (canonical_instances + 1) + 128];
  std::size_t n = 0;
  const auto add = [&](const char* s) noexcept {
    while (*s != '\0' && n < sizeof line - 1) line[n++] = *s++;
  };
  add(run_files.program);
  add(": interrupted");
  static constexpr const char* labels[] = {"complete", "cut back", "not started"};
  for (int group = 0; group < 3; ++group) {
    bool first = true;
    for (int i = 0; i < canonical_instances; ++i) {
      if (group_of(i) != group) continue;
      add(first ? "; " : ", ");
      if (first) {
        add(labels[group]);
        add(": ");
      }
      add(run_files.names[i]);
      first = false;
    }
  }
  line[n++] = '\n';
  write_in_handler(2, line, n);
}

// Names the program and its files for report_interruption, before any file is opened.
void prepare_report(std::string_view program, Type type, int N) {
  bool fit = program.size() < max_name;
  if (fit) program.copy(run_files.program, program.size());
  for (int tt = 1; tt <= canonical_instances; ++tt) {
    const std::string name = file_name(type, N, tt);
    fit = fit && name.size() < max_name;
    if (fit) name.copy(run_files.names[tt - 1], name.size());
  }
  run_files.told = fit;
}

// Outputing, telling `state` when the file is open for appending and when its append fails.
std::string append_instance(const SeriesText& g, int tt, unsigned threads,
                            std::atomic<int>* state) {
  WriteOptions options;
  options.on_wait = [](const std::string& notice) {
    if (run_files.program[0] != '\0') std::fprintf(stderr, "%s: ", run_files.program);
    std::fprintf(stderr, "%s\n", notice.c_str());
  };
  FileSink fp(file_name(g.type(), g.items(), tt), OpenMode::append, options);
  if (state != nullptr) state->store(appending);
  try {
    if (const auto at = fp.position())
      reserve_space(fp.fd(), *at, narrowest_text_size(g.type(), g.items(), g.eol()));
    write_text(g.text(tt), fp, threads);
    fp.finish();
    return fp.cut_back_notice();
  } catch (const IoError& e) {
    if (state != nullptr) state->store(failing);
    throw fp.undo_append(e);
  } catch (...) {
    if (state != nullptr) state->store(failing);
    fp.undo_append();
    throw;
  }
}

}  // namespace

std::string Outputing(const SeriesText& g, int tt, unsigned threads) {
  return append_instance(g, tt, threads, nullptr);
}

int run_program(std::string_view program, Type type, int N) noexcept {
  const auto say = [&](const char* what) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(), what);
  };
  // One message per instance that failed; the instances run at once may fail together (a
  // full disk), and each of their files must be named.
  std::vector<std::string> failures(canonical_instances);
  open_standard_descriptors();
  try {
    ignore_file_size_signal();
    prepare_report(program, type, N);
    on_terminating_signals(report_interruption);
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
        std::atomic<int>& state = run_files.state[tt - 1];
        const std::string note = append_instance(g, tt, 0, &state);
        state.store(complete);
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
