// instgen: the instances of the eight generator programs, any of them, anywhere, checked.
// Parses the command line and calls the library; all the work is in tools/lib.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "generator/parallel.hpp"
#include "generator/sink.hpp"
#include <instgen/instance.hpp>
#include <instgen/version.hpp>
#include "tools/generate.hpp"
#include "tools/listing.hpp"
#include "tools/output.hpp"
#include "tools/selection.hpp"
#include "lib/verify.hpp"

namespace {

using namespace instgen;
using namespace instgen::tool;

// Exit statuses: 0 success, 1 a failure or a file that does not verify, 2 bad usage or a
// file that cannot be read.
constexpr int failed = 1, usage = 2;

int error(const std::string& what, int status) {
  std::fprintf(stderr, "instgen: %s\n", what.c_str());
  return status;
}

// An option's value, parsed with a message that names the option.
template <class F>
auto parsed(const char* option, const std::string& value, F&& parse) {
  try {
    return parse(value);
  } catch (const UsageError& e) {
    throw UsageError(std::string(option) + ": " + e.what());
  }
}

// The canonical set as the options write it: "I,II,III,IV", "3000,5000", "1-10".
std::string canonical_types() {
  std::string s;
  for (Type t : all_types) s += (s.empty() ? "" : ",") + std::string(type_tag(t));
  return s;
}
std::string canonical_sizes_list() {
  std::string s;
  for (int N : canonical_sizes) s += (s.empty() ? "" : ",") + std::to_string(N);
  return s;
}

struct SelectionArgs {
  std::string types = canonical_types(), sizes = canonical_sizes_list(),
              instances = "1-" + std::to_string(canonical_instances), seed, eol = "crlf";

  void add(CLI::App* app, bool with_eol) {
    app->add_option("--type", types, "instance types, e.g. I,III")->capture_default_str();
    app->add_option("--n", sizes, "numbers of items, each " + std::to_string(min_n) + ".." + std::to_string(max_n) +
                                      " (canonical: " + canonical_sizes_list() + ")")
        ->capture_default_str();
    app->add_option("--instances", instances, "instance numbers and ranges, e.g. 1-3,7")->capture_default_str();
    app->add_option("--seed", seed, "seed of the random stream (default: N); names then carry _sSEED");
    if (with_eol) app->add_option("--eol", eol, "line end: crlf (as the programs write) or lf")->capture_default_str();
  }

  Selection get() const {
    Selection s;
    s.types = parsed("--type", types, parse_types);
    s.sizes = parsed("--n", sizes, parse_sizes);
    s.instances = parsed("--instances", instances, parse_instances);
    if (!seed.empty()) s.seed = parsed("--seed", seed, parse_seed);
    if (eol == "crlf") s.eol = Eol::crlf;
    else if (eol == "lf") s.eol = Eol::lf;
    else throw UsageError("--eol: '" + eol + "' is neither crlf nor lf");
    return s;
  }
};

Compression compression_of(const std::string& s) {
  if (s == "none") return Compression::none;
  if (s == "zst") return Compression::zst;
  if (s == "gz") return Compression::gz;
  throw UsageError("--compress: '" + s + "' is not one of none, zst, gz");
}

int run(int argc, char** argv) {
  CLI::App app{"instgen " + std::string(instgen::version) +
               ": writes, checks and lists the instance files of the eight generator programs."};
  app.set_version_flag("--version", std::string("instgen ") + instgen::version);
  app.require_subcommand(1, 1);

  unsigned jobs = default_threads();
  const std::string jobs_help = "worker threads (default: one per core, here " + std::to_string(jobs) + ")";

  // generate
  CLI::App* gen = app.add_subcommand("generate", "write instance files (overwriting them unless --append)");
  SelectionArgs gen_sel;
  gen_sel.add(gen, true);
  std::string out = ".", compress = "none";
  bool append = false, progress = true;
  int level = 0;
  gen->add_option("--out", out, "directory to write to, or - for standard output (one instance)")
      ->capture_default_str();
  gen->add_flag("--append", append, "append to existing files, as the programs do, instead of replacing them");
  gen->add_option("--compress", compress, "none, zst or gz (adds .zst or .gz to the names)")->capture_default_str();
  gen->add_option("--level", level, "compression level (default: zstd 3, gzip 6)")->check(CLI::Range(1, 19));
  gen->add_option("--jobs", jobs, jobs_help)->check(CLI::Range(1, 1024));
  gen->add_flag("--progress,!--no-progress", progress, "progress bar on stderr when it is a terminal (default: on)");

  // verify
  CLI::App* ver = app.add_subcommand("verify", "check files against the instances their names stand for");
  std::vector<std::string> files;
  std::string v_type, v_n, v_tt, v_seed;
  ver->add_option("files", files, "instance files (plain, .zst or .gz; CR LF or LF)")->required();
  ver->add_option("--type", v_type, "instance type, instead of the one in the name");
  ver->add_option("--n", v_n, "number of items, instead of the one in the name");
  ver->add_option("--instance", v_tt, "instance number, instead of the one in the name");
  ver->add_option("--seed", v_seed, "seed, instead of the one in the name (default: N)");
  ver->add_option("--jobs", jobs, jobs_help)->check(CLI::Range(1, 1024));

  // list
  CLI::App* lst = app.add_subcommand("list", "list the files of a selection (default: the canonical 80)");
  SelectionArgs lst_sel;
  lst_sel.add(lst, true);
  lst->add_option("--jobs", jobs, jobs_help)->check(CLI::Range(1, 1024));

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return error(std::string(e.what()) + " (see instgen --help)", usage);
  }

  try {
    if (gen->parsed()) {
      GenerateOptions o;
      o.selection = gen_sel.get();
      o.out = out;
      o.append = append;
      o.compression = compression_of(compress);
      o.level = level;
      if (o.compression == Compression::gz && level > 9) throw UsageError("--level: gzip levels are 1..9");
      o.jobs = jobs;
      o.progress = progress && ::isatty(2) == 1;
      if (o.append && o.out == "-") throw UsageError("--append has no meaning with --out -");
      install_signal_cleanup();
      generate_files(o);
      return 0;
    }
    if (ver->parsed()) {
      Overrides over;
      if (!v_type.empty()) {
        const auto t = parsed("--type", v_type, parse_types);
        if (t.size() != 1) throw UsageError("--type: give one type");
        over.type = t[0];
      }
      if (!v_n.empty()) {
        const auto n = parsed("--n", v_n, parse_sizes);
        if (n.size() != 1) throw UsageError("--n: give one number of items");
        over.N = n[0];
      }
      if (!v_tt.empty()) {
        const auto tt = parsed("--instance", v_tt, parse_instances);
        if (tt.size() != 1) throw UsageError("--instance: give one instance number");
        over.tt = tt[0];
      }
      if (!v_seed.empty()) over.seed = parsed("--seed", v_seed, parse_seed);
      std::vector<std::optional<Expected>> expected;
      for (const std::string& f : files) expected.push_back(expected_for(f, over));
      int status = 0;
      verify_files(files, expected, jobs, [&](std::size_t i, const Verdict& v) {
        if (v.kind == Verdict::unreadable) {
          std::fflush(stdout);
          std::fprintf(stderr, "instgen: %s: %s\n", files[i].c_str(), v.message.c_str());
        } else {
          std::printf("%s: %s\n", files[i].c_str(), v.message.c_str());
          std::fflush(stdout);
        }
        const int s = v.kind == Verdict::ok ? 0 : v.kind == Verdict::unreadable ? usage : failed;
        status = std::max(status, s);
      });
      // A verdict that never reached its reader must not pass for "all OK".
      if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        return error(std::string("<stdout>: ") + std::strerror(errno), usage);
      }
      return status;
    }
    if (lst->parsed()) {
      print_listing(stdout, list_files(lst_sel.get(), jobs));
      if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        return error(std::string("<stdout>: ") + std::strerror(errno), failed);
      }
      return 0;
    }
  } catch (const UsageError& e) {
    return error(e.what(), usage);
  } catch (const IoError& e) {
    return error(e.what(), failed);
  } catch (const std::bad_alloc&) {
    return error("out of memory", failed);
  } catch (const std::exception& e) {
    return error(e.what(), failed);
  }
  return usage;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    return error(e.what(), failed);
  }
}
