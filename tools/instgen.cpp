// instgen: the instances of the generator programs, any of them, anywhere, checked.
// The entry: declares the subcommands (tools/cmd_*.cpp), parses the command line, runs the
// one given and turns what it throws into a message and an exit status.
#include <CLI/CLI.hpp>
#include <exception>
#include <instgen/version.hpp>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os.hpp"
#include "platform/sink.hpp"
#include "tools/commands.hpp"
#include "tools/report.hpp"
#include "tools/usage.hpp"

namespace {

using namespace instgen::tool;

// The help and the version are reports too: one that could not be written fails. They are
// written here, where the write is checked, rather than by the parser.
int print_exit(const CLI::App& app, const CLI::Error& e) {
  std::ostringstream text;
  const int status = app.exit(e, text);
  try {
    check_report(std::fputs(text.str().c_str(), stdout));
  } catch (const WriteError& w) {
    return error(w.what(), failed);
  }
  return report_status(status, failed);
}

int run(int argc, char** argv) {
  CLI::App app{"instgen " + std::string(instgen::version) +
                   ": the instance files of the generator programs, any of them, anywhere, "
                   "checked.",
               "instgen"};
  app.set_version_flag("-V,--version", std::string("instgen ") + instgen::version);
  app.require_subcommand(0, 1);
  // A single-valued option given twice keeps the last, as most commands do.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  std::vector<Command> commands;
  for (const auto setup : subcommand_setups) commands.push_back(setup(app));

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return print_exit(app, e);
  } catch (const CLI::CallForAllHelp& e) {
    return print_exit(app, e);
  } catch (const CLI::CallForVersion& e) {
    return print_exit(app, e);
  } catch (const CLI::ParseError& e) {
    return error(usage_message(e, app, argc, argv), usage);
  }

  try {
    for (const Command& c : commands) {
      if (c.app->parsed()) return c.run();
    }
    return error("give a subcommand: " + subcommand_names(app) + " (see instgen help)", usage);
  } catch (const UsageError& e) {
    return error(e.what(), usage);
  } catch (const instgen::IoError& e) {
    return error(e.what(), failed);
  } catch (const std::bad_alloc&) {
    return error("out of memory", failed);
  } catch (const std::exception& e) {
    return error(e.what(), failed);
  }
}

}  // namespace

int main(int argc, char** argv) {
  instgen::open_standard_descriptors();
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    return error(e.what(), failed);
  }
}
