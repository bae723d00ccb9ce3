// instgen: the instances of the eight generator programs, any of them, anywhere, checked.
// The entry: declares the subcommands (tools/cmd_*.cpp), parses the command line, runs the
// one given and turns what it throws into a message and an exit status.
#include <CLI/CLI.hpp>
#include <exception>
#include <instgen/version.hpp>
#include <new>
#include <string>
#include <vector>

#include "platform/sink.hpp"
#include "tools/commands.hpp"

namespace {

using namespace instgen::tool;

// A parse error in the tool's words. The parser's own messages name its internals ("At Most 1
// required but received 2"); what the user needs is the argument at fault and what to do.
std::string usage_message(const CLI::ParseError& e, const CLI::App& app, int argc, char** argv) {
  const auto parsed = app.get_subcommands();
  const CLI::App* sub = parsed.empty() ? nullptr : parsed.back();
  const std::string where = sub ? sub->get_name() + ": " : "";
  const std::string see = " (see instgen help" + (sub ? " " + sub->get_name() : "") + ")";
  const std::string what = e.what();
  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
    const auto extras = app.remaining(true);
    const std::string x = extras.empty() ? "" : extras.front();
    // Each option belongs to a subcommand: one of its options given before it is refused,
    // with the order that works.
    const std::string name = x.substr(0, x.find('='));
    if (x.starts_with("-") && sub && sub->get_option_no_throw(name) != nullptr) {
      for (int i = 1; i < argc && argv[i] != sub->get_name(); ++i) {
        if (argv[i] == x)
          return "options go after the subcommand: instgen " + sub->get_name() + " " + name +
                 " ..." + see;
      }
    }
    if (x.starts_with("-")) {
      const std::string hint =
          sub && sub->get_name() == "verify" ? "; a file so named is given as ./" + x : "";
      return where + "unknown option " + x + hint + see;
    }
    if (!sub) return "'" + x + "' is not a subcommand (" + subcommand_names(app) + ")";
    return where + "unexpected argument '" + x + "'" + see;
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr && what.starts_with("-")) {
    const std::string option = what.substr(0, what.find(':'));
    if (what.find(" missing") != std::string::npos) return option + " needs a value" + see;
    return option + ": " + what.substr(what.find(':') + 2) + see;
  }
  // A value the parser could not convert is one our checks do not see: a flag given a value.
  const std::string unconverted = "Could not convert: ";
  if (dynamic_cast<const CLI::ConversionError*>(&e) != nullptr && what.starts_with(unconverted)) {
    const std::string rest = what.substr(unconverted.size());
    const auto eq = rest.find(" = ");
    if (eq != std::string::npos)
      return rest.substr(0, eq) + ": '" + rest.substr(eq + 3) + "' is not a value it takes" + see;
  }
  // The messages of the tool's own checks: "--jobs: 0 is out of range 1..1024".
  return what;
}

int run(int argc, char** argv) {
  CLI::App app{"instgen " + std::string(instgen::version) +
                   ": writes, checks and lists the instance files of the eight generator programs.",
               "instgen"};
  app.set_version_flag("-V,--version", std::string("instgen ") + instgen::version);
  app.require_subcommand(0, 1);
  // A single-valued option given twice keeps the last, as most commands do.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  std::vector<Command> commands;
  for (const auto setup : subcommand_setups) commands.push_back(setup(app));

  // The help and the version are reports too: one that could not be written fails.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return report_status(app.exit(e), failed);
  } catch (const CLI::CallForAllHelp& e) {
    return report_status(app.exit(e), failed);
  } catch (const CLI::CallForVersion& e) {
    return report_status(app.exit(e), failed);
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
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    return error(e.what(), failed);
  }
}
