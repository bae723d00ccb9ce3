// The parser's errors in the tool's words, for what the command's own subcommands do not have
// today (a required argument or option) but a new one may declare.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/usage.hpp"

namespace {

using instgen::tool::usage_message;

// Builds a fresh app for each call, so no value or parse state carries over between cases. Gives
// the text usage_message makes of a ParseError, or "parsed" when nothing is thrown.
std::string message_for(const std::vector<std::string>& args) {
  CLI::App app{"test", "instgen"};
  app.require_subcommand(0, 1);
  std::string file, seed;
  CLI::App* stats = app.add_subcommand("stats", "a subcommand with a required argument");
  stats->add_option("file", file, "the file")->required();
  CLI::App* seeded = app.add_subcommand("seeded", "a subcommand with a required option");
  seeded->add_option("--seed", seed, "the seed")->required();
  // The first word fills the program name's place in argv, which CLI11 does not parse as an
  // argument.
  std::vector<std::string> words{"instgen"};
  words.insert(words.end(), args.begin(), args.end());
  // These pointers reach into the strings of words, so words must be complete by now: a later
  // insert could move the strings and leave argv dangling.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& e) {
    return usage_message(e, app, static_cast<int>(argv.size()), argv.data());
  }
  return "parsed";
}

TEST(Usage, RequiredArgumentsAndOptionsInTheToolsVoice) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"stats"}, "stats: give FILE (see instgen help stats)"},
      {{"seeded"}, "seeded: give --seed (see instgen help seeded)"},
      {{"seeded", "--seed", "3"}, "parsed"},
      {{"stats", "a", "b"}, "stats: unexpected argument 'b' (see instgen help stats)"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    const std::string m = message_for(args);
    EXPECT_EQ(m, message);
    // CLI11's own text for a missing argument says "is required"; finding that word would mean it
    // leaked through.
    EXPECT_EQ(m.find("required"), std::string::npos);
  }
}

}  // namespace
