// instgen generate: writes the files of a selection.
#include <memory>

#include "lib/compress.hpp"
#include "tools/commands.hpp"
#include "tools/generate.hpp"
#include "tools/output.hpp"
#include "tools/platform.hpp"

namespace instgen::tool {

namespace {

struct GenerateArgs {
  SelectionArgs selection;
  std::string out = ".";
  bool append = false, progress = true;
  Compression compression = Compression::none;
  int level = 0;
  unsigned jobs = 1;
};

int run_generate(const GenerateArgs& a) {
  GenerateOptions o;
  o.selection = a.selection.get();
  o.out = a.out;
  o.append = a.append;
  o.compression = a.compression;
  o.level = a.level;
  if (!compression_available(o.compression))
    throw UsageError("--compress zst: this instgen was built without zstd (use gz)");
  if (o.compression == Compression::gz && o.level > 9) throw UsageError("--level: gzip levels are 1..9");
  o.jobs = a.jobs;
  o.progress = a.progress && is_terminal(2);
  if (o.append && o.out == "-") throw UsageError("--append has no meaning with --out -");
  install_signal_cleanup();
  generate_files(o);
  return 0;
}

}  // namespace

Command setup_generate(CLI::App& app) {
  auto a = std::make_shared<GenerateArgs>();
  CLI::App* sub = app.add_subcommand("generate", "write instance files (overwriting them unless --append)");
  a->selection.add(sub, true);
  sub->add_option("--out", a->out, "directory to write to, or - for standard output (one instance)")
      ->capture_default_str();
  sub->add_flag("--append", a->append, "append to existing files, as the programs do, instead of replacing them");
  sub->add_option("--compress", a->compression, "none, zst or gz (adds .zst or .gz to the names)")
      ->transform(compression_choice())
      ->default_str(std::string(compression_name(a->compression).name));
  sub->add_option("--level", a->level, "compression level (default: zstd 3, gzip 6)")->check(CLI::Range(1, 19));
  add_jobs(sub, a->jobs);
  sub->add_flag("--progress,!--no-progress", a->progress, "progress bar on stderr when it is a terminal (default: on)");
  return {sub, [a] { return run_generate(*a); }};
}

}  // namespace instgen::tool
