// instgen verify as a user runs it: its statuses, quiet, folders against a selection and
// standard input.
#include <gtest/gtest.h>

#include <sstream>

#include "helpers.hpp"

namespace instgen {
namespace {

namespace fs = std::filesystem;
using namespace test;

TEST_F(Cli, VerifyStatuses) {
  const std::string t = test::instance_text(Type::I, 9, 4);
  test::write_file(dir / "I_9_4.txt", t);
  std::string spoiled = t;
  spoiled[spoiled.size() - 3] = spoiled[spoiled.size() - 3] == '1' ? '2' : '1';
  test::write_file(dir / "bad", "");
  fs::create_directory(dir / "d");
  test::write_file(dir / "d" / "I_9_4.txt", spoiled);
  test::write_file(dir / "download.txt", t);
  test::write_file(dir / "I_100000_4.txt", t);
  test::write_file(dir / "I_1_4.txt", t);
  fs::create_directory(dir / "lf");
  test::write_file(dir / "lf" / "I_9_4.txt", test::instance_text(Type::I, 9, 4, Eol::lf));

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  const Case cases[] = {
      {{"verify", "I_9_4.txt"}, 0, "I_9_4.txt: OK\n"},
      {{"verify", "I_9_4.txt", "d/I_9_4.txt"}, 1, "I_9_4.txt: OK\nd/I_9_4.txt: differs at line 46"},
      {{"verify", "--type", "I", "--n", "9", "--instance", "4", "download.txt"},
       0,
       "download.txt: OK\n"},
      {{"verify", "--instance", "5", "I_9_4.txt"}, 1, "I_9_4.txt: differs at line 2"},
      {{"verify", "download.txt"}, 2, ""},
      {{"verify", "I_9_4.txt", "II_9_4.txt"}, 2, "I_9_4.txt: OK\n"},
      // Names whose N the generator does not make; the files after them are still checked.
      {{"verify", "I_100000_4.txt", "I_1_4.txt", "I_9_4.txt"}, 2, "I_9_4.txt: OK\n"},
      // LF line ends are taken unless the bytes must be the programs' own.
      {{"verify", "lf/I_9_4.txt"}, 0, "lf/I_9_4.txt: OK\n"},
      {{"verify", "--exact", "I_9_4.txt", "lf/I_9_4.txt"},
       1,
       "I_9_4.txt: OK\nlf/I_9_4.txt: differs at line 1: expected \"9\\r\\n\", found \"9\\n\"\n"},
      {{"verify", "--exact", "-t", "I", "-n", "9", "-i", "4", "lf"},
       1,
       "lf/I_9_4.txt: differs at line 1: expected \"9\\r\\n\", found \"9\\n\"\n1 file: 0 OK, 1 "
       "differs\n"},
  };
  for (const Case& c : cases) {
    const Result r = run(c.args);
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_TRUE(r.out.starts_with(c.out)) << r.out;
  }
  EXPECT_EQ(run({"verify", "download.txt"}).err,
            "instgen: download.txt: not an instance name; give --type, --n and --instance\n");
  EXPECT_EQ(run({"verify", "II_9_4.txt"}).err, "instgen: II_9_4.txt: No such file or directory\n");
  // Missing before anything else, even under a name that stands for no instance.
  EXPECT_EQ(run({"verify", "nope.txt"}).err, "instgen: nope.txt: No such file or directory\n");
  EXPECT_EQ(run({"verify", "I_100000_4.txt"}).err,
            "instgen: I_100000_4.txt: N 100000 is out of range 2..99999; give --n\n");
  EXPECT_EQ(run({"verify", "I_1_4.txt"}).err,
            "instgen: I_1_4.txt: N 1 is out of range 2..99999; give --n\n");
}

// -q: the same statuses as the report, with nothing on standard output; a file that cannot be
// read is still named on standard error.
TEST_F(Cli, QuietVerifyGivesTheStatusAlone) {
  const std::string t = test::instance_text(Type::IV, 6, 2);
  test::write_file(dir / "IV_6_2.txt", t);
  test::write_file(dir / "IV_6_1.txt", t);
  fs::create_directory(dir / "d");
  test::write_file(dir / "d" / "IV_6_2.txt", t);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"IV_6_2.txt"}, 0, ""},
      {{"IV_6_1.txt"}, 1, ""},
      {{"IV_6_2.txt", "IV_6_1.txt"}, 1, ""},
      {{"d", "-t", "IV", "-n", "6", "-i", "2"}, 0, ""},
      {{"d", "-t", "IV", "-n", "6", "-i", "1-2"}, 1, ""},  // one missing
      {{"IV_6_3.txt", "IV_6_1.txt"}, 2, "instgen: IV_6_3.txt: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    for (const char* flag : {"-q", "--quiet"}) {
      std::vector<std::string> args{"verify", flag};
      args.insert(args.end(), c.args.begin(), c.args.end());
      SCOPED_TRACE(testing::PrintToString(args));
      const Result quiet = run(args);
      EXPECT_EQ(quiet.status, c.status) << quiet.err;
      EXPECT_EQ(quiet.out, "");
      EXPECT_EQ(quiet.err, c.err);
      // The same status as the report's.
      args.erase(args.begin() + 1);
      const Result loud = run(args);
      EXPECT_EQ(loud.status, c.status);
      EXPECT_NE(loud.out, "");
    }
  }
}

TEST_F(Cli, VerifiesAFolderAgainstASelection) {
  const std::vector<std::string> sel{"-t", "I,IV", "-n", "5", "-i", "1-3"};
  auto gen = std::vector<std::string>{"generate", "-o", "d"};
  gen.insert(gen.end(), sel.begin(), sel.end());
  ASSERT_EQ(run(gen).status, 0);
  auto ver = std::vector<std::string>{"verify", "d"};
  ver.insert(ver.end(), sel.begin(), sel.end());
  Result r = run(ver);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "d/I_5_1.txt: OK\nd/I_5_2.txt: OK\nd/I_5_3.txt: OK\nd/IV_5_1.txt: OK\nd/IV_5_2.txt: "
            "OK\nd/IV_5_3.txt: OK\n"
            "6 files: 6 OK\n");

  // One in another form, one missing, one changed, one doubled, and files outside the selection.
  fs::remove(dir / "d" / "IV_5_2.txt");
  ASSERT_EQ(
      run({"generate", "-t", "IV", "-n", "5", "-i", "2", "--compress", "zst", "-o", "d"}).status,
      0);
  fs::remove(dir / "d" / "I_5_3.txt");
  std::string t = test::instance_text(Type::I, 5, 2);
  t[t.size() - 3] = t[t.size() - 3] == '1' ? '2' : '1';
  test::write_file(dir / "d" / "I_5_2.txt", t);
  test::write_file(dir / "d" / "IV_5_3.txt",
                   test::instance_text(Type::IV, 5, 3) + test::instance_text(Type::IV, 5, 3));
  test::write_file(dir / "d" / "I_5_9.txt", "");
  test::write_file(dir / "d" / "I_5_1_s5.txt", "");  // the seed spelled out: not the name checked
  test::write_file(dir / "d" / "II_5_1.txt.gz", "");
  test::write_file(dir / "d" / "notes.txt", "");
  r = run(ver);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  const std::string want[] = {"d/I_5_1.txt: OK",
                              "d/I_5_2.txt: differs at line 16",
                              "d/I_5_3.txt: missing",
                              "d/IV_5_1.txt: OK",
                              "d/IV_5_2.txt.zst: OK",
                              "d/IV_5_3.txt: holds 2 copies",
                              "d/II_5_1.txt.gz: not checked",
                              "d/I_5_1_s5.txt: not checked",
                              "d/I_5_9.txt: not checked",
                              "6 files: 3 OK, 1 differs, 1 holds copies, 1 missing"};
  std::istringstream lines(r.out);
  std::string line;
  for (const std::string& w : want) {
    ASSERT_TRUE(std::getline(lines, line)) << r.out;
    EXPECT_TRUE(line.starts_with(w)) << line << " / " << w;
  }
  EXPECT_FALSE(std::getline(lines, line)) << line;

  // Folders and files together, each folder with its summary; by default the canonical set.
  fs::create_directory(dir / "empty");
  r = run({"verify", "d/I_5_1.txt", "empty"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.starts_with("d/I_5_1.txt: OK\nempty/I_3000_1.txt: missing\n")) << r.out;
  EXPECT_TRUE(r.out.ends_with("empty/" + last_canonical_file() + ": missing\n" + canonical_count +
                              " files: 0 OK, " + canonical_count + " missing\n"))
      << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), canonical_file_count + 2);
}

// Standard input is read once, against the instance the options name.
TEST_F(Cli, VerifiesStandardInput) {
  const pid_t pid = fork();
  if (pid == 0) {
    test::write_file(logs / "in", test::instance_text(Type::III, 6, 2));
    if (freopen((logs / "in").c_str(), "r", stdin) == nullptr) _exit(126);
    execl(INSTGEN_BIN, INSTGEN_BIN, "verify", "-t", "III", "-n", "6", "--instance", "2", "-",
          (char*)nullptr);
    _exit(127);
  }
  EXPECT_EQ(wait_status(pid), 0);
}

}  // namespace
}  // namespace instgen
