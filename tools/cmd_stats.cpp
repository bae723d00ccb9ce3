// instgen stats: the figures of each instance of a selection, drawn from the generator without
// writing a file, or of the files and folders given, read as load() reads them.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <instgen/codecs.hpp>
#include <instgen/instance.hpp>
#include <instgen/source.hpp>
#include <instgen/stats.hpp>
#include <instgen/type.hpp>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/os.hpp"
#include "platform/threads.hpp"
#include "tools/commands.hpp"
#include "tools/stats_table.hpp"

namespace instgen::tool {

namespace {

// Prints a row of figures for each instance, taken from one of two sources. Without paths,
// run_stats has report_selection draw the instances on several threads; with paths, it expands
// folders through files_in and loads the files one after another. Both feed a Report, which prints
// the head when constructed, so it is made only after the usage checks, and the tail when end() is
// called. A file that fails to load costs its row and changes the exit status, but does not stop
// the run.
struct StatsArgs {
  std::vector<std::string> paths;
  SelectionArgs selection;
  StatsFormat format = StatsFormat::table;
  unsigned jobs = 1;
};

// Writes the rows as they come, between the format's head and tail.
class Report {
 public:
  explicit Report(StatsFormat f) : f_(f) { std::fputs(stats_head(f_).c_str(), stdout); }
  void row(const std::string& name, const Stats& s) {
    // first_ is true for the first call alone, which lets stats_row tell the opening row from
    // those that follow.
    std::fputs(stats_row(f_, name, s, first_).c_str(), stdout);
    first_ = false;
  }
  void end() { std::fputs(stats_tail(f_).c_str(), stdout); }

 private:
  StatsFormat f_;
  bool first_ = true;
};

// The selection's instances, each drawn on one of `jobs` threads, the rows in order.
void report_selection(const Selection& sel, unsigned jobs, Report& report) {
  std::vector<InstanceName> names;
  std::size_t t = 0, n = 0;
  auto tt = sel.instances.begin();
  // Counts like an odometer: instances turn fastest, then sizes, then types. Types A, B with sizes
  // 50, 100 and instances 1, 2 give A 50 1, A 50 2, A 100 1, A 100 2, B 50 1 and so on.
  auto next = [&]() -> std::optional<InstanceName> {
    // The empty lists must be caught before sizes[n] and *tt are read. After the last instance t
    // stays at the end, so further calls return nothing too.
    if (t >= sel.types.size() || sel.sizes.empty() || sel.instances.empty()) return std::nullopt;
    const int N = sel.sizes[n];
    InstanceName name{sel.types[t], N, *tt, sel.seed_for(N), Compression::none};
    if (++tt == sel.instances.end()) {
      tt = sel.instances.begin();
      if (++n == sel.sizes.size()) {
        n = 0;
        ++t;
      }
    }
    return name;
  };
  auto work = [](const InstanceName& f) {
    // The name travels with its figures, because emit needs it to label the row.
    return std::make_pair(f, stats(f.type, f.N, f.tt, f.seed));
  };
  auto emit = [&](const std::pair<InstanceName, Stats>& r) {
    report.row(instance_file_name(r.first), r.second);
  };
  const unsigned threads = std::max(1u, jobs);
  // The window bounds the results waiting for their turn to print: 10 for 4 threads. The cast
  // comes before the + 1, so the sum cannot wrap in unsigned.
  ordered_parallel(threads, 2 * (static_cast<std::size_t>(threads) + 1), next, work, emit);
}

// The selection's files a folder holds, in any of their forms; none is an error.
std::vector<std::string> files_in(const std::string& dir, const Selection& sel) {
  std::vector<std::string> found;
  // Paths come in the selection's order, not the folder's. An instance present both plain and
  // compressed is found twice and gets two rows.
  for_each_file(sel, Compression::none, [&](const InstanceName& name) {
    for (const Codec& c : codecs()) {
      InstanceName form = name;
      form.compression = c.method;
      const std::string path = join_path(dir, instance_file_name(form));
      std::error_code ec;
      // A path that cannot be examined counts as absent; links to regular files are followed.
      if (std::filesystem::is_regular_file(path, ec)) found.push_back(path);
    }
  });
  return found;
}

int run_stats(const StatsArgs& a) {
  if (std::count(a.paths.begin(), a.paths.end(), "-") > 1)
    throw UsageError("stats: standard input (-) can be read only once");
  // Parsed before anything is printed, so that bad usage prints nothing on stdout.
  const Selection sel = a.selection.get();
  if (a.paths.empty()) {
    Report report(a.format);
    report_selection(sel, a.jobs, report);
    report.end();
    return report_status(0, failed);
  }

  std::vector<std::string> files;
  int status = 0;
  Report report(a.format);
  for (const std::string& p : a.paths) {
    std::error_code ec;
    if (p == "-" || !std::filesystem::is_directory(p, ec)) {
      files.push_back(p);
      continue;
    }
    const std::vector<std::string> in = files_in(p, sel);
    if (in.empty()) {
      std::fflush(stdout);
      error(p + ": holds no file of the selection", failed);
      status = failed;
    }
    files.insert(files.end(), in.begin(), in.end());
  }
  for (const std::string& path : files) {
    // A file that cannot be read is named on stderr; the others are still reported.
    std::string why;
    try {
      std::unique_ptr<ByteSource> src = open_source(path);
      const Stats s = stats(load(*src, path, a.jobs));
      report.row(path, s);
      continue;
    } catch (const LoadError& e) {
      why = e.what();
    } catch (const IoError& e) {
      why = e.what();
    } catch (const std::invalid_argument& e) {
      why = path + ": " + e.what();
    } catch (const std::bad_alloc&) {
      why = path + ": out of memory";
    }
    std::fflush(stdout);
    error(why, failed);
    status = failed;
  }
  report.end();
  return report_status(status, failed);
}

}  // namespace

Command setup_stats(CLI::App& app) {
  auto a = std::make_shared<StatsArgs>();
  CLI::App* sub = app.add_subcommand(
      "stats", "the figures of each instance of a selection (default: the canonical " +
                   std::to_string(canonical_file_count) + "), or of files and folders");
  sub->add_option("paths", a->paths,
                  "instance files (" + readable_forms() +
                      "; - for standard input) and folders, read instead of the generator; a "
                      "folder gives the files of the selection it holds")
      ->type_name("FILE|DIR|-");
  a->selection.add(sub, false);
  std::vector<std::pair<std::string, int>> formats;
  std::vector<std::string> names, shown;
  for (const StatsFormatName& f : stats_format_names) {
    formats.emplace_back(f.name, static_cast<int>(f.format));
    names.emplace_back(f.name);
    std::string note(f.note);
    if (f.format == a->format) note += (note.empty() ? "" : ", ") + std::string("the default");
    shown.push_back(std::string(f.name) + (note.empty() ? "" : " (" + note + ")"));
  }
  sub->add_option("--format", a->format,
                  listed(shown, " or ") + "; means and standard deviations with " +
                      std::to_string(stats_decimals) + " decimals")
      ->transform(name_choice(formats))
      ->type_name(listed(names, "|", "|"));
  add_jobs(sub, a->jobs);
  return {sub, [a] { return run_stats(*a); }};
}

}  // namespace instgen::tool
