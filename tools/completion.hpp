#pragma once
// Shell completion for `instgen`, made from the parser itself: its subcommands, their options,
// which take a value, and the names a value may be (value_names), so that the scripts for the
// shells never fall out of step with the command. The build writes them and installs them.

#include <CLI/CLI.hpp>
#include <string>
#include <string_view>

namespace instgen::tool {

struct CompletionShell {
  std::string_view name;
  std::string (*script)(const CLI::App& app);
};
std::string bash_completion(const CLI::App& app);
std::string zsh_completion(const CLI::App& app);
std::string fish_completion(const CLI::App& app);
inline constexpr CompletionShell completion_shells[] = {
    {"bash", bash_completion},
    {"zsh", zsh_completion},
    {"fish", fish_completion},
};

}  // namespace instgen::tool
