// instgen list: the files of a selection with their exact sizes.
#include <memory>

#include "tools/commands.hpp"
#include "tools/listing.hpp"

namespace instgen::tool {

namespace {

struct ListArgs {
  SelectionArgs selection;
  unsigned jobs = 1;
};

int run_list(const ListArgs& a) {
  print_listing(stdout, a.selection.get(), a.jobs);
  return report_status(0, failed);
}

}  // namespace

Command setup_list(CLI::App& app) {
  auto a = std::make_shared<ListArgs>();
  CLI::App* sub = app.add_subcommand("list", "list the files of a selection (default: the canonical 80)");
  a->selection.add(sub, true);
  add_jobs(sub, a->jobs);
  return {sub, [a] { return run_list(*a); }};
}

}  // namespace instgen::tool
