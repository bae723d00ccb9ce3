// instgen completion SHELL: the completion script for bash, zsh or fish, made from this
// parser (the build installs the three). Left out of the help: a user meets the installed
// scripts, not the subcommand.
#include <cstdio>
#include <memory>

#include "tools/commands.hpp"
#include "tools/completion.hpp"
#include "tools/report.hpp"

namespace instgen::tool {

Command setup_completion(CLI::App& app) {
  auto shell = std::make_shared<int>(0);
  std::vector<std::pair<std::string, int>> shells;
  std::vector<std::string> names;
  for (const CompletionShell& s : completion_shells) {
    shells.emplace_back(s.name, static_cast<int>(shells.size()));
    names.emplace_back(s.name);
  }
  CLI::App* sub = app.add_subcommand("completion", "print the shell completion script");
  sub->group("");
  sub->add_option("shell", *shell, listed(names, " or "))
      ->transform(name_choice(shells))
      ->type_name(listed(names, "|", "|"))
      ->required();
  return {sub, [&app, shell] {
            const std::string text = completion_shells[*shell].script(app);
            check_report(std::fputs(text.c_str(), stdout));
            return report_status(0, failed);
          }};
}

}  // namespace instgen::tool
