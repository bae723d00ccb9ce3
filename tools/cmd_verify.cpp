// instgen verify: checks files against the instances their names stand for, and folders
// against the files of a selection.
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <instgen/type.hpp>
#include <instgen/verify.hpp>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "platform/os.hpp"
#include "platform/sink.hpp"
#include "tools/commands.hpp"
#include "tools/json.hpp"
#include "tools/report.hpp"

namespace instgen::tool {

namespace {

struct VerifyArgs {
  std::vector<std::string> paths;
  SelectionArgs selection;
  unsigned jobs = 1;
  bool quiet = false;  // the status alone, as cmp -s
  bool exact = false;  // CR LF required, as the checksums of the programs' files tell
  ReportFormat format = ReportFormat::text;
};

// What a file is checked against when its name does not say: each field given must be one.
Overrides overrides_of(const VerifyArgs& a) {
  const SelectionArgs& s = a.selection;
  const Selection sel = s.get();
  const auto one = [](const auto& values, const char* option, const char* what) {
    if (values.size() != 1)
      throw UsageError(std::string(option) + ": give one " + what + " to check a file against");
    return *values.begin();
  };
  Overrides over;
  if (s.type_opt->count() > 0) over.type = one(sel.types, "--type", "type");
  if (s.n_opt->count() > 0) over.N = one(sel.sizes, "--n", "number of items");
  if (s.instances_opt->count() > 0) over.tt = one(sel.instances, "--instance", "instance number");
  if (s.seed_opt->count() > 0) over.seed = sel.seed;
  return over;
}

// Why a file has nothing to be checked against.
std::string unknown_instance(const std::string& path, const Overrides& over) {
  const auto name = parse_instance_name(path);
  if (name && !over.N && (name->N < min_n || name->N > max_n))
    return "N " + std::to_string(name->N) + " is out of range " + std::to_string(min_n) + ".." +
           std::to_string(max_n) + "; give --n";
  return "not an instance name; give --type, --n and --instance";
}

// A line of the report, in the order printed: a file to check, or a line known beforehand
// (a missing file, one not checked, a folder's summary).
struct Row {
  std::optional<std::size_t> check;  // index into the files checked
  std::string path, message;         // for the others
  enum Count { none, missing, irregular, summary } count = none;
  std::size_t folder = 0;  // for missing files and summaries: which folder
};

// The names of the results in JSON: a verdict's kind, and the rows known beforehand.
constexpr const char* kind_names[] = {"ok", "differs", "truncated", "repeated", "unreadable"};
static_assert(std::size(kind_names) == Verdict::unreadable + 1, "a name for every kind");
constexpr const char* unfinished_name = "unfinished_append";
const char* result_name(Row::Count c) {
  return c == Row::missing ? "missing" : c == Row::irregular ? "not_regular" : "not_checked";
}
bool is_unfinished(const Verdict& v) {
  return v.kind == Verdict::differs && v.message.starts_with(unfinished_append_text);
}

// The files of a selection that a folder holds, in any of their forms, with a row each (and
// one for each missing file), then those that look like instance files but lie outside the
// selection.
void add_folder(const std::string& dir, const Selection& sel, std::size_t folder,
                std::vector<Row>& rows, std::vector<std::string>& paths,
                std::vector<std::optional<Expected>>& expected,
                std::vector<std::size_t>& folder_of) {
  std::set<std::string> present;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    present.insert(it->path().filename().string());
  }
  if (ec) throw IoError(dir, ec.message());

  for_each_file(sel, Compression::none, [&](const InstanceName& n) {
    bool found = false;
    for (const Codec& c : codecs()) {
      InstanceName form = n;
      form.compression = c.method;
      const std::string name = instance_file_name(form);
      if (!present.contains(name)) continue;
      found = true;
      // Opening a FIFO would wait for a writer, a device would be read without end: in a
      // folder, only regular files are checked (links followed).
      std::error_code kind_ec;
      const auto kind = std::filesystem::status(join_path(dir, name), kind_ec).type();
      if (!kind_ec && kind != std::filesystem::file_type::regular) {
        rows.push_back(
            {std::nullopt, join_path(dir, name), "not a regular file", Row::irregular, folder});
        continue;
      }
      rows.push_back({paths.size(), {}, {}, Row::none, folder});
      paths.push_back(join_path(dir, name));
      expected.push_back(Expected{n.type, n.N, n.tt, n.seed});
      folder_of.push_back(folder);
    }
    if (!found)
      rows.push_back(
          {std::nullopt, join_path(dir, instance_file_name(n)), "missing", Row::missing, folder});
  });
  for (const std::string& name : present) {
    // Checked above: the selection's files under the names it gives them.
    const auto n = parse_instance_name(name);
    if (n && !(selects(sel, *n) && instance_file_name(*n) == name))
      rows.push_back({std::nullopt, join_path(dir, name), "not checked", Row::none, folder});
  }
  rows.push_back({std::nullopt, dir, {}, Row::summary, folder});
}

// "80 files: 78 OK, 1 differs, 1 missing".
struct Tally {
  std::size_t files = 0, missing = 0, unfinished = 0, irregular = 0;
  std::array<std::size_t, Verdict::unreadable + 1> of_kind{};

  void add(const Verdict& v) {
    ++files;
    // Told apart from other differences: the next run mends it.
    if (is_unfinished(v))
      ++unfinished;
    else
      ++of_kind[v.kind];
  }
  // The same counts under the names of the results.
  std::string json(const std::string& folder) const {
    JsonObject o;
    o.add("folder", folder).add("files", files);
    for (std::size_t k = 0; k < std::size(kind_names); ++k) {
      o.add(kind_names[k], of_kind[k]);
      if (k == Verdict::differs) o.add(unfinished_name, unfinished);
    }
    o.add(result_name(Row::missing), missing).add(result_name(Row::irregular), irregular);
    return o.text();
  }
  std::string line() const {
    std::string s = std::to_string(files) + (files == 1 ? " file: " : " files: ") +
                    std::to_string(of_kind[Verdict::ok]) + " OK";
    const struct {
      std::size_t k;
      const char *one, *many;
    } parts[] = {{of_kind[Verdict::differs], "differs", "differ"},
                 {unfinished, "unfinished append", "unfinished appends"},
                 {of_kind[Verdict::truncated], "truncated", "truncated"},
                 {of_kind[Verdict::repeated], "holds copies", "hold copies"},
                 {missing, "missing", "missing"},
                 {irregular, "not a regular file", "not regular files"},
                 {of_kind[Verdict::unreadable], "unreadable", "unreadable"}};
    for (const auto& p : parts) {
      if (p.k > 0) s += ", " + std::to_string(p.k) + " " + (p.k == 1 ? p.one : p.many);
    }
    return s;
  }
};

int run_verify(const VerifyArgs& a) {
  if (a.paths.empty()) throw UsageError("verify: give the files or folders to check");
  if (std::count(a.paths.begin(), a.paths.end(), "-") > 1)
    throw UsageError("verify: standard input (-) can be read only once");

  std::vector<Row> rows;
  std::vector<std::string> paths;
  std::vector<std::optional<Expected>> expected;
  std::vector<std::size_t> folder_of;  // of each file checked; 0 for a file named on its own
  std::optional<Overrides> over;
  std::optional<Selection> sel;
  std::size_t folders = 0;
  bool unreadable_folder = false;
  for (const std::string& p : a.paths) {
    std::error_code ec;
    if (p != "-" && std::filesystem::is_directory(p, ec)) {
      if (!sel) sel = a.selection.get();
      try {
        add_folder(p, *sel, folders + 1, rows, paths, expected, folder_of);
        ++folders;
      } catch (const IoError& e) {
        // A folder that cannot be read is reported as an unreadable file is; the rest are
        // checked all the same.
        std::fprintf(stderr, "instgen: %s\n", e.what());
        unreadable_folder = true;
      }
      continue;
    }
    if (!over) over = overrides_of(a);
    rows.push_back({paths.size(), {}, {}, Row::none, 0});
    paths.push_back(p);
    expected.push_back(expected_for(p, *over));
    folder_of.push_back(0);
  }

  if (a.exact) {
    for (std::optional<Expected>& e : expected) {
      if (e) e->eol = Eol::crlf;
    }
  }

  int status = unreadable_folder ? usage : 0;
  std::vector<Tally> tallies(folders + 1);
  std::size_t next = 0;  // the first row not yet printed
  const bool json = a.format == ReportFormat::json && !a.quiet;
  bool first = true;
  // One line of the report: "PATH: MESSAGE", or its JSON object.
  const auto put = [&](const std::string& path, const char* result, const std::string& message) {
    if (json) {
      const JsonObject o =
          JsonObject().add("path", path).add("result", result).add("message", message);
      check_report(std::fputs(json_row(o.text(), std::exchange(first, false)).c_str(), stdout));
    } else {
      check_report(std::printf("%s: %s\n", path.c_str(), message.c_str()));
    }
  };
  const auto print = [&](const Row& r) {
    if (r.count == Row::missing || r.count == Row::irregular) {
      ++tallies[r.folder].files;
      ++(r.count == Row::missing ? tallies[r.folder].missing : tallies[r.folder].irregular);
      status = std::max(status, failed);
    }
    if (a.quiet) return;
    if (r.count != Row::summary)
      put(r.path, result_name(r.count), r.message);
    else if (json)
      check_report(std::fputs(
          json_row(tallies[r.folder].json(r.path), std::exchange(first, false)).c_str(), stdout));
    else
      check_report(std::printf("%s\n", tallies[r.folder].line().c_str()));
  };
  // Rows known beforehand go out as soon as every check before them has been reported.
  const auto print_known = [&] {
    for (; next < rows.size() && !rows[next].check; ++next) print(rows[next]);
    check_report(std::fflush(stdout));
  };
  try {
    if (json) check_report(std::fputs(std::string(json_head).c_str(), stdout));
    print_known();
    verify_files(paths, expected, a.jobs, [&](std::size_t i, Verdict v) {
      // A file that is not there is reported with the reason the library gives.
      if (!expected[i] && v.error == 0) v.message = unknown_instance(paths[i], *over);
      if (v.kind == Verdict::unreadable) {
        check_report(std::fflush(stdout));
        std::fprintf(stderr, "instgen: %s: %s\n", paths[i].c_str(), v.message.c_str());
      }
      // Standard error names an unreadable file; JSON holds every file.
      if ((v.kind != Verdict::unreadable || json) && !a.quiet)
        put(paths[i], is_unfinished(v) ? unfinished_name : kind_names[v.kind], v.message);
      tallies[folder_of[i]].add(v);
      const int s = v.kind == Verdict::ok ? 0 : v.kind == Verdict::unreadable ? usage : failed;
      status = std::max(status, s);
      ++next;
      print_known();
    });
    print_known();
    if (json) check_report(std::fputs(std::string(json_tail).c_str(), stdout));
  } catch (const WriteError& e) {
    // A verdict that never reached its reader is no verdict: the same status as a file that
    // could not be read.
    return error(e.what(), usage);
  }
  return report_status(status, usage);
}

}  // namespace

Command setup_verify(CLI::App& app) {
  auto a = std::make_shared<VerifyArgs>();
  CLI::App* sub = app.add_subcommand("verify",
                                     "check files against the instances their names stand for, and "
                                     "folders against the files of a selection");
  sub->add_option("paths", a->paths,
                  "instance files (" + readable_forms() + "; " + readable_line_ends() +
                      "; - for standard input) and folders; a folder is checked for every file "
                      "of the selection (by default the canonical " +
                      std::to_string(canonical_file_count) + ")")
      ->type_name("FILE|DIR|-");
  a->selection.add(sub, false, true);
  for (CLI::Option* o : {a->selection.type_opt, a->selection.n_opt, a->selection.instances_opt,
                         a->selection.seed_opt}) {
    o->description(o->get_description() + "; for a file, one value that overrides its name");
  }
  add_report_format(sub, a->format, "a line per file, and a summary per folder");
  add_jobs(sub, a->jobs);
  sub->add_flag(
      "--exact", a->exact,
      "byte for byte as the programs write it, CR LF line ends included (what sha256sum -c "
      "says of the content); without it, LF line ends are taken as well");
  sub->add_flag("-q,--quiet", a->quiet,
                "print nothing on standard output: the exit status alone tells (files that cannot "
                "be read are still named on standard error)");
  return {sub, [a] { return run_verify(*a); }};
}

}  // namespace instgen::tool
