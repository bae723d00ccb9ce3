// instgen help [SUBCOMMAND]: the same text as --help, for those who type it this way.
#include <cstdio>
#include <memory>

#include "tools/commands.hpp"
#include "tools/report.hpp"

namespace instgen::tool {

Command setup_help(CLI::App& app) {
  auto topic = std::make_shared<std::string>();
  CLI::App* sub = app.add_subcommand("help", "print this help, or a subcommand's");
  sub->add_option("subcommand", *topic, "one of " + subcommand_names(app))->type_name("SUBCOMMAND");
  return {sub, [&app, topic] {
            std::string text =
                app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
            if (!topic->empty()) {
              const auto subs =
                  app.get_subcommands([&](const CLI::App* s) { return s->get_name() == *topic; });
              if (subs.empty())
                throw UsageError("help: '" + *topic + "' is not a subcommand (" +
                                 subcommand_names(app) + ")");
              // Named after the command, as `instgen SUBCOMMAND --help` shows it.
              text = subs.front()->help(app.get_name());
            }
            check_report(std::fputs(text.c_str(), stdout));
            return report_status(0, failed);
          }};
}

}  // namespace instgen::tool
