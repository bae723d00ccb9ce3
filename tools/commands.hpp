#pragma once
// The subcommands of `instgen`. Each file cmd_NAME.cpp holds one: its options, a setup_NAME
// that declares them on the parser, and a run_NAME that does the work once they are parsed.

#include "tools/options.hpp"

namespace instgen::tool {

Command setup_generate(CLI::App& app);
Command setup_verify(CLI::App& app);
Command setup_list(CLI::App& app);
// `instgen help [SUBCOMMAND]`: the help of the command or of one subcommand.
Command setup_help(CLI::App& app);

}  // namespace instgen::tool
