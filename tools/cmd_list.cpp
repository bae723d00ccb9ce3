// instgen list: the files of a selection with their exact sizes, or their SHA-256 sums.
#include <instgen/type.hpp>
#include <memory>
#include <string>

#include "tools/checksums.hpp"
#include "tools/commands.hpp"
#include "tools/listing.hpp"

namespace instgen::tool {

namespace {

struct ListArgs {
  SelectionArgs selection;
  bool sha256 = false;
  ReportFormat format = ReportFormat::text;
  unsigned jobs = 1;
};

int run_list(const ListArgs& a) {
  if (a.sha256) {
    print_checksums(stdout, a.selection.get(), a.jobs, a.format);
  } else {
    print_listing(stdout, a.selection.get(), a.jobs, a.format);
  }
  return report_status(0, failed);
}

}  // namespace

Command setup_list(CLI::App& app) {
  auto a = std::make_shared<ListArgs>();
  CLI::App* sub =
      app.add_subcommand("list", "list the files of a selection (default: the canonical " +
                                     std::to_string(canonical_file_count) + ")");
  a->selection.add(sub, true);
  sub->add_flag("--sha256", a->sha256,
                "print SHA-256 sums as sha256sum -c reads them (the canonical files' from a table, "
                "others computed)");
  add_report_format(sub, a->format, "a table and a total, or with --sha256 sha256sum's lines");
  add_jobs(sub, a->jobs);
  return {sub, [a] { return run_list(*a); }};
}

}  // namespace instgen::tool
