#pragma once
// The parser's errors in the tool's words.

#include <CLI/CLI.hpp>
#include <string>

namespace instgen::tool {

// A parse error of `app` as one line for the user: the argument at fault and what to do, never
// the parser's own wording ("At Most 1 required but received 2", "file is required"). argc
// and argv are the command line the parser was given.
std::string usage_message(const CLI::ParseError& e, const CLI::App& app, int argc, char** argv);

}  // namespace instgen::tool
