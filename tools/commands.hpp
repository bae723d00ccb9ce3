#pragma once
// The subcommands of `instgen`, from their table (tools/commands.def). Each file cmd_NAME.cpp
// holds one: its options, a setup_NAME that declares them on the parser, and a run that does
// the work once they are parsed.

#include "tools/options.hpp"

namespace instgen::tool {

#define INSTGEN_SUBCOMMAND(name) Command setup_##name(CLI::App& app);
#define INSTGEN_HIDDEN_SUBCOMMAND INSTGEN_SUBCOMMAND
#include "tools/commands.def"
#undef INSTGEN_HIDDEN_SUBCOMMAND
#undef INSTGEN_SUBCOMMAND

// Every subcommand's setup, in the table's order.
inline constexpr Command (*const subcommand_setups[])(CLI::App&) = {
#define INSTGEN_SUBCOMMAND(name) &setup_##name,
#define INSTGEN_HIDDEN_SUBCOMMAND INSTGEN_SUBCOMMAND
#include "tools/commands.def"
#undef INSTGEN_HIDDEN_SUBCOMMAND
#undef INSTGEN_SUBCOMMAND
};

}  // namespace instgen::tool
