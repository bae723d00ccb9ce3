// instgen generate: writes the files of a selection.
#include <algorithm>
#include <instgen/codecs.hpp>
#include <memory>

#include "platform/command.hpp"
#include "platform/threads.hpp"
#include "tools/commands.hpp"
#include "tools/generate.hpp"
#include "tools/output_options.hpp"
#include "tools/selection.hpp"
#include "tools/space.hpp"

namespace instgen::tool {

namespace {

struct GenerateArgs {
  SelectionArgs selection;
  OutputArgs output;
  bool progress = false, no_progress = false;
  unsigned jobs = 1;
};

int run_generate(const GenerateArgs& a) {
  GenerateOptions o;
  o.selection = a.selection.get();
  o.output = a.output.get();
  o.selection.eol = o.output.eol;
  o.jobs = a.jobs;
  const OutputOptions& out = o.output;
  // A bar drawn on the terminal that shows the instance text would be drawn into it.
  o.progress =
      (a.progress || !a.no_progress) && is_terminal(2) && !(out.to_stdout() && same_terminal(1, 2));
  if (!out.to_stdout() && out.compression == Compression::none && !out.force)
    check_free_space(out.out, o.selection, out.append,
                     split_jobs(std::max(1u, o.jobs), file_count(o.selection)).files);
  generate_files(o);
  return 0;
}

}  // namespace

Command setup_generate(CLI::App& app) {
  auto a = std::make_shared<GenerateArgs>();
  CLI::App* sub =
      app.add_subcommand("generate", "write instance files (overwriting them unless --append)");
  a->selection.add(sub, false);
  a->output.add(sub, true);
  add_jobs(sub, a->jobs);
  sub->add_flag("--progress", a->progress,
                "draw a progress bar on stderr when it is a terminal (the default), unless that "
                "terminal shows the output (-o -)");
  sub->add_flag("--no-progress", a->no_progress, "no progress bar");
  return {sub, [a] { return run_generate(*a); }};
}

}  // namespace instgen::tool
