// instgen: the instances of the eight generator programs, any of them, anywhere, checked.
// The entry: declares the subcommands (tools/cmd_*.cpp), parses the command line, runs the
// one given and turns what it throws into a message and an exit status.
#include <CLI/CLI.hpp>
#include <exception>
#include <new>
#include <string>

#include <instgen/version.hpp>

#include "generator/sink.hpp"
#include "tools/commands.hpp"

namespace {

using namespace instgen::tool;

int run(int argc, char** argv) {
  CLI::App app{"instgen " + std::string(instgen::version) +
               ": writes, checks and lists the instance files of the eight generator programs."};
  app.set_version_flag("--version", std::string("instgen ") + instgen::version);
  app.require_subcommand(1, 1);
  const Command commands[] = {setup_generate(app), setup_verify(app), setup_list(app)};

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
    for (const Command& c : commands) {
      if (c.app->parsed()) return c.run();
    }
  } catch (const UsageError& e) {
    return error(e.what(), usage);
  } catch (const instgen::IoError& e) {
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
