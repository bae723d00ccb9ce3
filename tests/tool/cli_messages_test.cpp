// What instgen says: the help and the version, every bad input as one line in the tool's words
// with its status, short options, and reports that cannot be written.
#include <gtest/gtest.h>

#include <span>

#include "helpers.hpp"
#include "tools/stats_table.hpp"

namespace instgen {
namespace {

namespace fs = std::filesystem;
using namespace test;

TEST_F(Cli, HelpAndVersion) {
  std::vector<std::vector<std::string>> asked{{"--help"}};
  for (const std::string& sub : subcommands()) asked.push_back({sub, "--help"});
  for (const std::vector<std::string>& a : asked) {
    const Result r = run(a);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--"), std::string::npos);
  }
  const Result v = run({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_TRUE(v.out.starts_with("instgen 0.")) << v.out;
}

// The help's lists are the tables': a codec, a line end or a stats format left out of one
// (a list typed by hand) is missed here.
TEST_F(Cli, HelpNamesEveryEntryOfItsTables) {
  const auto help = [&](const char* sub) { return run({"help", sub}).out; };
  const std::string generate = help("generate"), verify = help("verify"), stats = help("stats"),
                    list = help("list");
  for (const Codec& c : codecs()) {
    SCOPED_TRACE(std::string(c.name));
    EXPECT_NE(generate.find(std::string(short_name(c))), std::string::npos) << generate;
    if (c.suffix.empty()) continue;
    for (const std::string* h : {&generate, &verify, &stats})
      EXPECT_NE(h->find(std::string(c.suffix)), std::string::npos) << *h;
  }
  for (const EolName& e : eol_names) {
    for (const std::string* h : {&generate, &list})
      EXPECT_NE(h->find(std::string(e.name)), std::string::npos) << *h;
  }
  // A format is named in --format's value and again in its description.
  for (const tool::StatsFormatName& f : tool::stats_format_names) {
    std::size_t seen = 0;
    for (std::size_t at = stats.find(f.name); at != std::string::npos;
         at = stats.find(f.name, at + 1))
      ++seen;
    EXPECT_GE(seen, 2u) << f.name << "\n" << stats;
  }
}

// Every bad input is one line in the tool's words, naming what is wrong and what it takes, with
// status 2 for bad usage and 1 for a file that cannot be written; nothing is written.
TEST_F(Cli, BadInputGivesOneLineInTheToolsVoice) {
  fs::create_directory(dir / "I_5_2.txt");
  test::write_file(dir / "plain", "x");
  const std::string types = " (" + accepted_types() + ")";
  const std::pair<std::vector<std::string>, std::string> usage_errors[] = {
      {{}, "give a subcommand: " + subcommand_list() + " (see instgen help)"},
      {{"bogus"}, "'bogus' is not a subcommand (" + subcommand_list() + ")"},
      {{"--bogus"}, "unknown option --bogus (see instgen help)"},
      {{"generate", "--bogus"}, "generate: unknown option --bogus (see instgen help generate)"},
      {{"list", "extra"}, "list: unexpected argument 'extra' (see instgen help list)"},
      {{"list", "--type", "I", "II"}, "list: unexpected argument 'II' (see instgen help list)"},
      {{"verify"}, "verify: give the files or folders to check"},
      {{"verify", "-I_3000_2.txt"},
       "verify: unknown option -I_3000_2.txt; a file so named is given as ./-I_3000_2.txt (see "
       "instgen help verify)"},
      {{"verify", "-", "-"}, "verify: standard input (-) can be read only once"},
      {{"verify", "--type", "I", "--type", "II", "x.txt"},
       "--type: give one type to check a file against"},
      {{"verify", "--n", "9,10", "x.txt"}, "--n: give one number of items to check a file against"},
      {{"verify", "-i", "1-2", "x.txt"},
       "--instance: give one instance number to check a file against"},
      {{"verify", "--type", "not-a-type", "x.txt"},
       "--type: 'not-a-type' is not an instance type (" + accepted_types() + ")"},
      {{"generate", "--jobs", "0"}, "--jobs: 0 is out of range 1..1024"},
      {{"list", "-j", "x"}, "--jobs: 'x' is not a number"},
      {{"generate", "--level", "12"}, "--level needs --compress " + leveled_codec_list()},
      {{"generate", "--compress", "none", "--level", "3"},
       "--level needs --compress " + leveled_codec_list()},
      {{"generate", "--compress", "gz", "--level", "12"}, "--level: gzip levels are 1..9"},
      {{"generate", "--compress", "gz", "--level", "0"}, "--level: gzip levels are 1..9"},
      {{"generate", "--compress", "zst", "--level", "20"}, "--level: zstd levels are 1..19"},
      {{"generate", "--compress", "zst", "--level", "x"}, "--level: 'x' is not a number"},
      {{"generate", "--compress", "zst", "--level", "3abc"}, "--level: '3abc' is not a number"},
      {{"generate", "--out"}, "--out needs a value (see instgen help generate)"},
      {{"generate", "--append=x"},
       "--append: 'x' is not a value it takes (see instgen help generate)"},
      {{"generate", "-o", ""}, "--out: give a directory, or - for standard output"},
      {{"generate", "--type", "i"},
       "--type: 'i' is not an instance type (" + accepted_types() + ")"},
      {{"generate", "-t", ""}, "--type: '' is not an instance type (" + accepted_types() + ")"},
      {{"generate", "--eol", "cr"}, "--eol: 'cr' is neither crlf nor lf"},
      {{"generate", "--compress", "1"}, "--compress: '1' is not one of " + codec_list()},
      {{"generate", "-n", ""}, "--n: '' is not a number of items"},
      {{"generate", "-n", "5", "-n", "1"}, "--n: number of items 1 is out of range 2..99999"},
      {{"generate", "-s", "x"}, "--seed: 'x' is not a seed"},
      {{"list", "-i", "2-1"}, "--instances: range '2-1' runs backwards"},
      {{"help", "bogus"}, "help: 'bogus' is not a subcommand (" + subcommand_list() + ")"},
      // An option of the subcommand given before it, and one it does not have.
      {{"-q", "verify", "x.txt"},
       "options go after the subcommand: instgen verify -q ... (see instgen help verify)"},
      {{"--type=I", "list"},
       "options go after the subcommand: instgen list --type ... (see instgen help list)"},
      {{"-t", "I", "list"},
       "options go after the subcommand: instgen list -t ... (see instgen help list)"},
      {{"-q", "list"}, "list: unknown option -q (see instgen help list)"},
      {{"generate", "--type", "not-a-type"},
       "--type: 'not-a-type' is not an instance type" + types},
      {{"list", "--type", "not-a-type"}, "--type: 'not-a-type' is not an instance type" + types},
      {{"generate", "--type", "I II"}, "--type: 'I II' is not an instance type" + types},
      {{"generate", "--n", "1"}, "--n: number of items 1 is out of range 2..99999"},
      {{"generate", "--n", "1000000000000"},
       "--n: number of items 1000000000000 is out of range 2..99999"},
      {{"verify", "--n", "1", "I_5_1.txt"}, "--n: number of items 1 is out of range 2..99999"},
      {{"generate", "--n", "abc"}, "--n: 'abc' is not a number of items"},
      {{"generate", "--instances", "0"},
       "--instances: instance number 0 is out of range 1.." + std::to_string(max_instance)},
      {{"generate", "--instances", "3-1"}, "--instances: range '3-1' runs backwards"},
      {{"generate", "--seed", "-1"}, "--seed: '-1' is not a seed"},
      {{"generate", "--compress", "bz2"}, "--compress: 'bz2' is not one of " + codec_list()},
      {{"generate", "--n", "5", "--out", "-"},
       "--out - writes one instance, but " +
           std::to_string(std::size(all_types) * canonical_instances) + " are selected"},
      {{"generate", "--n", "5", "--out", "-", "--type", "I", "--instances", "1", "--append"},
       "--append has no meaning with --out -"},
      {{"stats", "--format", "xml"}, "--format: 'xml' is not one of table, csv, json, markdown"},
      {{"stats", "-", "-"}, "stats: standard input (-) can be read only once"},
      {{"stats", "--eol", "lf"}, "stats: unknown option --eol (see instgen help stats)"},
      {{"stats", "-n", "1"}, "--n: number of items 1 is out of range 2..99999"},
      {{"frobnicate"}, "'frobnicate' is not a subcommand (" + subcommand_list() + ")"},
  };
  const std::pair<std::vector<std::string>, std::string> write_errors[] = {
      {{"generate", "--n", "5", "--out", "plain"}, "plain: Not a directory"},
      {{"generate", "--n", "5", "--out", "plain/sub"}, "plain/sub: Not a directory"},
      {{"generate", "--type", "I", "--n", "5", "--instances", "1-3"}, "I_5_2.txt: Is a directory"},
  };
  using Cases = std::span<const std::pair<std::vector<std::string>, std::string>>;
  for (const auto& [cases, status] :
       {std::pair<Cases, int>{usage_errors, 2}, std::pair<Cases, int>{write_errors, 1}}) {
    for (const auto& [args, message] : cases) {
      SCOPED_TRACE(testing::PrintToString(args));
      const Result r = run(args);
      EXPECT_EQ(r.status, status);
      EXPECT_EQ(r.err, "instgen: " + message + "\n");
      EXPECT_EQ(r.out, "");
    }
  }
  // The directory in the way of I_5_2.txt stopped the run before it wrote anything.
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"I_5_2.txt", "plain"}));
}

TEST_F(Cli, ShortOptionsAndHelp) {
  ASSERT_EQ(
      run({"generate", "-t", "II", "-n", "7", "-i", "2", "-s", "5", "-o", "out", "-j", "2"}).status,
      0);
  EXPECT_EQ(test::read_file(dir / "out" / "II_7_2_s5.txt"), test::instance_text(Type::II, 7, 2, 5));
  // A list option given twice adds up; a single value given twice keeps the last.
  ASSERT_EQ(
      run({"generate", "-t", "I", "-t", "IV", "-n", "3", "-i", "1", "-o", "a", "-o", "b"}).status,
      0);
  EXPECT_EQ(names_in(dir / "b"), (std::set<std::string>{"I_3_1.txt", "IV_3_1.txt"}));
  EXPECT_FALSE(fs::exists(dir / "a"));

  for (const std::string& sub : subcommands()) {
    const Result help = run({"help", sub}), flag = run({sub, "--help"}), h = run({sub, "-h"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.find("Usage: instgen " + sub) != std::string::npos) << help.out;
    EXPECT_EQ(help.out, flag.out);
    EXPECT_EQ(help.out, h.out);
  }
  const Result top = run({"help"});
  EXPECT_EQ(top.status, 0);
  EXPECT_EQ(top.out, run({"--help"}).out);
  EXPECT_EQ(run({"-V"}).out, run({"--version"}).out);
  // The help says what the options really do.
  const std::string gen = run({"help", "generate"}).out;
  EXPECT_NE(gen.find("zst 1..19 (default 3), gz 1..9 (default 6)"), std::string::npos) << gen;
  EXPECT_NE(gen.find("--no-progress"), std::string::npos);
  EXPECT_EQ(gen.find("{false}"), std::string::npos) << gen;
  EXPECT_EQ(gen.find("[1 - "), std::string::npos) << gen;
}

// Every report that cannot be written fails, the help and the version included, as
// coreutils' commands do.
TEST_F(Cli, AReportThatCannotBeWrittenFails) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                               {"-h"},
                                               {"--version"},
                                               {"help"},
                                               {"help", "list"},
                                               {"generate", "--help"},
                                               {"list", "-t", "I", "-n", "5"},
                                               {"stats", "-t", "I", "-n", "5"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const pid_t pid = spawn(args, dir.path(), "/dev/full", logs / "err");
    EXPECT_EQ(wait_status(pid), 1);
    EXPECT_EQ(test::read_file(logs / "err"), "instgen: write error: No space left on device\n");
  }
}

}  // namespace
}  // namespace instgen
