// The instgen command as a user runs it: a table of selections, replacing and appending,
// standard output, compression, bad input, verify's statuses, list and interruption.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <set>
#include <span>
#include <sstream>
#include <thread>

#include <instgen/canonical.hpp>
#include <instgen/stats.hpp>

#include "helpers.hpp"
#include "tools/stats_table.hpp"

#ifndef INSTGEN_BIN
#error "INSTGEN_BIN must name the instgen executable"
#endif

namespace instgen {
namespace {

namespace fs = std::filesystem;

// What a finished run left behind. Both streams come from files read after the child has ended,
// not from pipes, so a child that prints a lot cannot block on a test that is waiting for its
// exit.
struct Result {
  int status;  // exit status, or 128 + signal
  std::string out, err;
};

// Starts the tool and returns at once, so a test can signal it or look at its files while it runs;
// each pid must then go to wait_status to be reaped. The out and err paths are opened after the
// chdir, so relative ones would resolve against cwd. Setup trouble ends the child with 126 and a
// failed exec with 127, apart from the 0, 1 and 2 the tests expect of the tool.
pid_t spawn(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& out, const fs::path& err,
            rlim_t max_file_size = RLIM_INFINITY) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    // Mode "w" empties the target, so the same two log files can serve run after run without old
    // text showing up in a later result.
    FILE* o = freopen(out.c_str(), "w", stdout);
    FILE* e = freopen(err.c_str(), "w", stderr);
    if (o == nullptr || e == nullptr) _exit(126);
    std::vector<char*> argv;
    std::string bin = INSTGEN_BIN;
    argv.push_back(bin.data());
    // execv wants pointers to non-const char but does not change the strings. The pointers borrow
    // from bin and args, which both live until the process image is replaced.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Soft and hard limit are set alike, and both survive execv. The limit covers whatever the
    // tool writes to regular files, its redirected streams included. With the default of
    // RLIM_INFINITY, an unprivileged child under a finite hard limit cannot raise it and ends with
    // 126.
    const rlimit fsize{max_file_size, max_file_size};
    if (setrlimit(RLIMIT_FSIZE, &fsize) != 0) _exit(126);
    execv(bin.c_str(), argv.data());
    // Reached only when execv failed. _exit skips the exit handlers and the stdio buffers copied
    // from the test process, which exit would run and flush a second time in the child.
    _exit(127);
  }
  return pid;
}

// The types as the tool names them to a user, from the table: "I, II, III or IV".
std::string accepted_types() {
  std::string s;
  for (std::size_t i = 0; i < std::size(all_types); ++i) {
    // The separator goes before each name: nothing before the first, " or " before the last, a
    // comma before those between. The test for the first comes before the test for the last, so a
    // table of one type would give its bare name.
    s += i == 0 ? "" : i + 1 == std::size(all_types) ? " or " : ", ";
    s += type_tag(all_types[i]);
  }
  return s;
}

// The last file of the canonical set, and how many files it has.
std::string last_canonical_file() {
  // The last size, type and instance number together name the last file, because the set is listed
  // in that order of growth. The seed is N itself, which keeps a seed suffix out of the name, as
  // in I_6_2.txt against III_6_1_s42.txt.
  const int N = canonical_sizes[std::size(canonical_sizes) - 1];
  return instance_file_name({all_types[std::size(all_types) - 1], N, canonical_instances, static_cast<std::uint32_t>(N)});
}
const std::string canonical_count = std::to_string(canonical_file_count);

// Blocks until the child ends and reaps it. A death by signal is folded into the number as shells
// do, so SIGTERM, signal 15, gives 143; an exit with status 143 would look the same.
int wait_status(pid_t pid) {
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// Each test gets its own pair of new directories. Most tests call run, which spawns, waits and
// reads the logs back in one go; those that need another stdout, a size limit or a live process
// call spawn and wait_status themselves and read the logs directly.
class Cli : public ::testing::Test {
 protected:
  // An empty cwd stands for the test's own directory, which is why error messages and reports in
  // the tests carry bare file names. Every run overwrites the same two logs, so the texts are
  // copied into the Result before another run can start.
  Result run(const std::vector<std::string>& args, const fs::path& cwd = {}) {
    const pid_t pid = spawn(args, cwd.empty() ? dir.path() : cwd, logs / "out", logs / "err");
    const int st = wait_status(pid);
    return {st, test::read_file(logs / "out"), test::read_file(logs / "err")};
  }
  // Names in a directory, temporary files included.
  static std::set<std::string> names_in(const fs::path& d) {
    std::set<std::string> s;
    for (const auto& e : fs::directory_iterator(d)) s.insert(e.path().filename().string());
    return s;
  }
  // Reads through open_source until a read gives 0, so a plain, zst or gz output can be compared
  // with the same plain text. Only the k bytes just read are appended, since the rest of buf may
  // hold bytes of an earlier read.
  static std::string decoded(const fs::path& p) {
    auto src = open_source(p.string());
    std::string out, buf(1 << 16, '\0');
    while (const std::size_t k = src->read(buf.data(), buf.size())) out.append(buf.data(), k);
    return out;
  }
  // The logs live outside dir, so that names_in(dir.path()) shows just what the test and the tool
  // put there and an empty directory really compares as empty.
  test::TempDir dir, logs;
};

TEST_F(Cli, SelectionsWriteExactlyTheirFiles) {
  struct Case {
    std::vector<std::string> args;
    // name -> (type, N, tt, seed, eol)
    std::vector<std::tuple<std::string, Type, int, int, std::uint32_t, Eol>> files;
  };
  // Lists multiply: IV,II with sizes 3,4 and instance 2 gives 2 x 2 x 1 = 4 files. Without --seed
  // the seed is N, and a seed enters the name only when it differs from N: --seed 42 at N = 6
  // gives III_6_1_s42.txt, while --seed 6 leaves I_6_2.txt.
  const Case cases[] = {
      {{"--type", "I", "--n", "5", "--instances", "1-3"},
       {{"I_5_1.txt", Type::I, 5, 1, 5, Eol::crlf},
        {"I_5_2.txt", Type::I, 5, 2, 5, Eol::crlf},
        {"I_5_3.txt", Type::I, 5, 3, 5, Eol::crlf}}},
      {{"--type", "IV,II", "--n", "3,4", "--instances", "2"},
       {{"II_3_2.txt", Type::II, 3, 2, 3, Eol::crlf},
        {"II_4_2.txt", Type::II, 4, 2, 4, Eol::crlf},
        {"IV_3_2.txt", Type::IV, 3, 2, 3, Eol::crlf},
        {"IV_4_2.txt", Type::IV, 4, 2, 4, Eol::crlf}}},
      {{"--type", "III", "--n", "6", "--instances", "1", "--seed", "42"},
       {{"III_6_1_s42.txt", Type::III, 6, 1, 42, Eol::crlf}}},
      {{"--type", "I", "--n", "6", "--instances", "2", "--seed", "6"}, {{"I_6_2.txt", Type::I, 6, 2, 6, Eol::crlf}}},
      {{"--type", "IV", "--n", "9", "--instances", "10", "--eol", "lf", "--jobs", "1"},
       {{"IV_9_10.txt", Type::IV, 9, 10, 9, Eol::lf}}},
      {{"--type", "II", "--n", "300", "--instances", "4,12", "--compress", "zst"},
       {{"II_300_4.txt.zst", Type::II, 300, 4, 300, Eol::crlf}, {"II_300_12.txt.zst", Type::II, 300, 12, 300, Eol::crlf}}},
      {{"--type", "III", "--n", "300", "--instances", "1", "--compress", "gz", "--jobs", "4"},
       {{"III_300_1.txt.gz", Type::III, 300, 1, 300, Eol::crlf}}},
      // A type named twice, in one list or in two options, is written once.
      {{"--type", "IV,I,IV", "--n", "3", "--instances", "1"},
       {{"IV_3_1.txt", Type::IV, 3, 1, 3, Eol::crlf}, {"I_3_1.txt", Type::I, 3, 1, 3, Eol::crlf}}},
      {{"--type", "II", "--type", "III,II", "--n", "3", "--instances", "1"},
       {{"II_3_1.txt", Type::II, 3, 1, 3, Eol::crlf}, {"III_3_1.txt", Type::III, 3, 1, 3, Eol::crlf}}},
  };
  for (const Case& c : cases) {
    // A new directory per case, since the names are compared as a whole set below and files of an
    // earlier case would count as extra.
    test::TempDir out;
    std::vector<std::string> args{"generate", "--out", out.path().string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = run(args);
    SCOPED_TRACE(testing::PrintToString(c.args));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");  // no progress bar when stderr is not a terminal
    std::set<std::string> want;
    for (const auto& [name, type, N, tt, seed, eol] : c.files) {
      want.insert(name);
      EXPECT_EQ(decoded(out / name), test::instance_text(type, N, tt, seed, eol)) << name;
    }
    // Equality of the sets also catches what the loop above cannot see: a file nobody asked for or
    // a temporary left behind.
    EXPECT_EQ(names_in(out.path()), want);
  }
}

TEST_F(Cli, ReplacesByDefaultAndAppendsOnRequest) {
  const std::vector<std::string> gen{"generate", "--type", "II", "--n", "8", "--instances", "3"};
  const std::string t = test::instance_text(Type::II, 8, 3);
  // The old content is longer than the new text, so a run that wrote over the start of the file
  // without dropping the rest would leave a tail and fail the comparison.
  test::write_file(dir / "II_8_3.txt", "an older, longer file\r\n" + t);
  ASSERT_EQ(run(gen).status, 0);
  ASSERT_EQ(run(gen).status, 0);
  EXPECT_EQ(test::read_file(dir / "II_8_3.txt"), t);
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"II_8_3.txt"});

  auto append = gen;
  append.push_back("--append");
  ASSERT_EQ(run(append).status, 0);
  EXPECT_EQ(test::read_file(dir / "II_8_3.txt"), t + t);

  // Compressed appends are frames one after another, and verify sees the doubling.
  append.insert(append.end(), {"--compress", "zst"});
  // The first of these runs creates II_8_3.txt.zst and the second adds a frame to it. The plain
  // file is not touched, because the suffix makes another name, so it keeps the two copies from
  // the append before.
  ASSERT_EQ(run(append).status, 0);
  ASSERT_EQ(run(append).status, 0);
  const Result v = run({"verify", "II_8_3.txt.zst", "II_8_3.txt"});
  EXPECT_EQ(v.status, 1);
  EXPECT_EQ(v.out, "II_8_3.txt.zst: holds 2 copies\nII_8_3.txt: holds 2 copies\n");
}

TEST_F(Cli, ReplacingKeepsALinkAndWritesTheFileItNames) {
  fs::create_directory(dir / "real");
  test::write_file(dir / "real" / "I_4_1.txt", "old\r\n");
  fs::create_symlink("real/I_4_1.txt", dir / "I_4_1.txt");
  // Renaming a finished temporary onto the link's own name would turn the link into a regular file
  // and leave the old text in real/. The checks below want the link kept, its target replaced, and
  // no temporary left beside the target.
  ASSERT_EQ(run({"generate", "--type", "I", "--n", "4", "--instances", "1"}).status, 0);
  EXPECT_TRUE(fs::is_symlink(dir / "I_4_1.txt"));
  EXPECT_EQ(test::read_file(dir / "real" / "I_4_1.txt"), test::instance_text(Type::I, 4, 1));
  EXPECT_EQ(names_in(dir / "real"), std::set<std::string>{"I_4_1.txt"});
}

TEST_F(Cli, ALinkToAMissingFileIsKept) {
  fs::create_directory(dir / "real");
  // Two dangling links that must end differently: the first points into a directory that exists,
  // so its file can be created there; the second points into one that does not, so it fails. The
  // error names the link as the user knows it, and the failure of instance 3 does not undo
  // instance 2.
  fs::create_symlink("real/I_4_2.txt", dir / "I_4_2.txt");
  fs::create_symlink("nowhere/I_4_3.txt", dir / "I_4_3.txt");
  const Result r = run({"generate", "--type", "I", "--n", "4", "--instances", "2-3"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "instgen: I_4_3.txt: No such file or directory\n");
  EXPECT_TRUE(fs::is_symlink(dir / "I_4_2.txt"));
  EXPECT_EQ(test::read_file(dir / "real" / "I_4_2.txt"), test::instance_text(Type::I, 4, 2));
  EXPECT_TRUE(fs::is_symlink(dir / "I_4_3.txt"));
  EXPECT_EQ(names_in(dir / "real"), std::set<std::string>{"I_4_2.txt"});
}

TEST_F(Cli, ReplacingKeepsThePermissions) {
  // A newly created file gets its mode through the umask, so the old mode has to be carried over
  // on purpose. The value 0664 shows this under the common umask 022, which would turn it into
  // 0644.
  for (const auto perms : {fs::perms(0600), fs::perms(0640), fs::perms(0664)}) {
    test::write_file(dir / "III_4_2.txt", "old\r\n");
    fs::permissions(dir / "III_4_2.txt", perms);
    ASSERT_EQ(run({"generate", "--type", "III", "--n", "4", "--instances", "2"}).status, 0);
    EXPECT_EQ(test::read_file(dir / "III_4_2.txt"), test::instance_text(Type::III, 4, 2));
    EXPECT_EQ(fs::status(dir / "III_4_2.txt").permissions(), perms);
  }
}

TEST_F(Cli, StandardOutputTakesOneInstance) {
  Result r = run({"generate", "--type", "III", "--n", "12", "--instances", "5", "--out", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, test::instance_text(Type::III, 12, 5));
  EXPECT_TRUE(names_in(dir.path()).empty());

  r = run({"generate", "--type", "III", "--n", "12", "--instances", "5", "--out", "-", "--compress", "gz"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The captured bytes are gzip data, which memory_source unpacks. One read is expected to bring
  // the whole text: N = 12 has 1 + 12 + 66 = 79 lines, far below the buffer of 1 MiB.
  auto src = memory_source(r.out);
  std::string text(1 << 20, '\0');
  text.resize(src->read(text.data(), text.size()));
  EXPECT_EQ(text, test::instance_text(Type::III, 12, 5));
}

TEST_F(Cli, VerifyStatuses) {
  const std::string t = test::instance_text(Type::I, 9, 4);
  test::write_file(dir / "I_9_4.txt", t);
  std::string spoiled = t;
  spoiled[spoiled.size() - 3] = spoiled[spoiled.size() - 3] == '1' ? '2' : '1';
  test::write_file(dir / "bad" , "");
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
  EXPECT_EQ(run({"verify", "I_100000_4.txt"}).err, "instgen: I_100000_4.txt: N 100000 is out of range 2..99999; give --n\n");
  EXPECT_EQ(run({"verify", "I_1_4.txt"}).err, "instgen: I_1_4.txt: N 1 is out of range 2..99999; give --n\n");
}

// -q: the same statuses as the report, with nothing on standard output; a file that cannot be
// read is still named on standard error.
TEST_F(Cli, QuietVerifyGivesTheStatusAlone) {
  const std::string t = test::instance_text(Type::IV, 6, 2);
  test::write_file(dir / "IV_6_2.txt", t);
  // The text of instance 2 under the name of instance 1: a well-formed file that contradicts its
  // name, which gives status 1 where a missing file named on the command line gives 2.
  test::write_file(dir / "IV_6_1.txt", t);
  fs::create_directory(dir / "d");
  test::write_file(dir / "d" / "IV_6_2.txt", t);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // The last case pairs a file that cannot be read with one that differs and expects 2, so the
  // higher status wins whatever the order. A file missing from a folder's selection is a finding,
  // not a read error: status 1 and nothing on standard error.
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
      // Guards the comparison itself: the report must print something here, or an empty output
      // under -q would prove nothing.
      EXPECT_NE(loud.out, "");
    }
  }
}

// Every report that cannot be written fails, the help and the version included, as
// coreutils' commands do.
TEST_F(Cli, AReportThatCannotBeWrittenFails) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h"}, {"--version"}, {"help"}, {"help", "list"},
        {"generate", "--help"}, {"list", "-t", "I", "-n", "5"}, {"stats", "-t", "I", "-n", "5"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    // /dev/full refuses written bytes with ENOSPC. Short reports may sit in a stdio buffer until
    // the end, so the tool has to check the final flush as well as each write. run cannot be used,
    // as it sends standard output to a log file.
    const pid_t pid = spawn(args, dir.path(), "/dev/full", logs / "err");
    EXPECT_EQ(wait_status(pid), 1);
    EXPECT_EQ(test::read_file(logs / "err"), "instgen: write error: No space left on device\n");
  }
}

TEST_F(Cli, ListsTheCanonicalFilesWithTheirSizes) {
  const Result r = run({"list"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines;
  for (std::size_t p = 0; p < r.out.size();) {
    const std::size_t e = r.out.find('\n', p);
    lines.push_back(r.out.substr(p, e - p));
    p = e + 1;
  }
  ASSERT_EQ(lines.size(), canonical_file_count + 2u);  // header, the files, total
  // Sizes of the home platform's files.
  const std::pair<const char*, const char*> known[] = {{"I_3000_1.txt", "91190442"},
                                                       {"II_3000_1.txt", "91188490"},
                                                       {"III_3000_1.txt", "91189506"},
                                                       {"IV_3000_1.txt", "92688658"}};
  for (const auto& [name, bytes] : known) {
    // The blank ends the name, so the row found is that of exactly this file and not of a longer
    // name that begins the same way.
    const std::string row = std::string(name) + " ";
    const auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(row); });
    ASSERT_NE(it, lines.end()) << name;
    // 4501501 is the number of lines in a file at N = 3000: one for N, 3000 weights and 3000 x
    // 2999 / 2 = 4498500 pairs.
    EXPECT_TRUE(it->ends_with(std::string(" 4501501       ") + bytes)) << *it;
  }
  // Row 0 is the header, so index canonical_file_count is the last file and the row after it is
  // the total. The loop below shifts by one for the same reason.
  EXPECT_TRUE(lines[canonical_file_count].starts_with(last_canonical_file() + " ")) << lines[canonical_file_count];
  // The library's table of canonical files holds the sizes the generator writes.
  for (std::size_t i = 0; i < canonical_files().size(); ++i) {
    const CanonicalFile& f = canonical_files()[i];
    std::istringstream row(lines[i + 1]);
    std::string name, type, N, tt, count, bytes;
    row >> name >> type >> N >> tt >> count >> bytes;
    EXPECT_EQ(name, f.name);
    EXPECT_EQ(bytes, std::to_string(f.bytes)) << name;
  }

  // A size outside the canonical set, so it cannot come from that table. With LF each of the 1 + 7
  // + 21 = 29 lines is one byte shorter than with CR LF, so a size that ignored --eol would be 29
  // bytes too large.
  const Result small = run({"list", "--type", "II", "--n", "7", "--instances", "2", "--eol", "lf"});
  ASSERT_EQ(small.status, 0);
  EXPECT_NE(small.out.find(std::to_string(test::instance_text(Type::II, 7, 2, Eol::lf).size())), std::string::npos)
      << small.out;
}

TEST_F(Cli, HelpAndVersion) {
  for (const std::vector<std::string>& a : {std::vector<std::string>{"--help"}, {"generate", "--help"}, {"verify", "--help"}, {"list", "--help"}, {"stats", "--help"}}) {
    const Result r = run(a);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--"), std::string::npos);
  }
  const Result v = run({"--version"});
  EXPECT_EQ(v.status, 0);
  // Only the start of the version is fixed, so that a new minor release does not break the test.
  EXPECT_TRUE(v.out.starts_with("instgen 0.")) << v.out;
}

// Every bad input is one line in the tool's words, naming what is wrong and what it takes, with
// status 2 for bad usage and 1 for a file that cannot be written; nothing is written.
TEST_F(Cli, BadInputGivesOneLineInTheToolsVoice) {
  // Two obstacles for the write errors further down: a directory where an output file should go,
  // and a regular file where --out expects a directory.
  fs::create_directory(dir / "I_5_2.txt");
  test::write_file(dir / "plain", "x");
  const std::string types = " (" + accepted_types() + ")";
  // Each entry holds the arguments and the message without its "instgen: " prefix and final
  // newline, which the loop adds. Texts that depend on the type table or on limits are built from
  // the library's constants, so a new type changes the expectation along with the tool.
  const std::pair<std::vector<std::string>, std::string> usage_errors[] = {
      {{}, "give a subcommand: generate, verify, list, stats or help (see instgen help)"},
      {{"bogus"}, "'bogus' is not a subcommand (generate, verify, list, stats or help)"},
      {{"--bogus"}, "unknown option --bogus (see instgen help)"},
      {{"generate", "--bogus"}, "generate: unknown option --bogus (see instgen help generate)"},
      {{"list", "extra"}, "list: unexpected argument 'extra' (see instgen help list)"},
      {{"list", "--type", "I", "II"}, "list: unexpected argument 'II' (see instgen help list)"},
      {{"verify"}, "verify: give the files or folders to check"},
      {{"verify", "-I_3000_2.txt"},
       "verify: unknown option -I_3000_2.txt; a file so named is given as ./-I_3000_2.txt (see instgen help verify)"},
      {{"verify", "-", "-"}, "verify: standard input (-) can be read only once"},
      {{"verify", "--type", "I", "--type", "II", "x.txt"}, "--type: give one type to check a file against"},
      {{"verify", "--n", "9,10", "x.txt"}, "--n: give one number of items to check a file against"},
      {{"verify", "-i", "1-2", "x.txt"}, "--instance: give one instance number to check a file against"},
      {{"verify", "--type", "not-a-type", "x.txt"}, "--type: 'not-a-type' is not an instance type (" + accepted_types() + ")"},
      {{"generate", "--jobs", "0"}, "--jobs: 0 is out of range 1..1024"},
      {{"list", "-j", "x"}, "--jobs: 'x' is not a number"},
      {{"generate", "--level", "12"}, "--level needs --compress zst or gz"},
      {{"generate", "--compress", "none", "--level", "3"}, "--level needs --compress zst or gz"},
      {{"generate", "--compress", "gz", "--level", "12"}, "--level: gzip levels are 1..9"},
      {{"generate", "--compress", "gz", "--level", "0"}, "--level: gzip levels are 1..9"},
      {{"generate", "--compress", "zst", "--level", "20"}, "--level: zstd levels are 1..19"},
      {{"generate", "--compress", "zst", "--level", "x"}, "--level: 'x' is not a number"},
      {{"generate", "--compress", "zst", "--level", "3abc"}, "--level: '3abc' is not a number"},
      {{"generate", "--out"}, "--out needs a value (see instgen help generate)"},
      {{"generate", "--append=x"}, "--append: 'x' is not a value it takes (see instgen help generate)"},
      {{"generate", "-o", ""}, "--out: give a directory, or - for standard output"},
      {{"generate", "--type", "i"}, "--type: 'i' is not an instance type (" + accepted_types() + ")"},
      {{"generate", "-t", ""}, "--type: '' is not an instance type (" + accepted_types() + ")"},
      {{"generate", "--eol", "cr"}, "--eol: 'cr' is neither crlf nor lf"},
      {{"generate", "--compress", "1"}, "--compress: '1' is not one of none, zst, gz"},
      {{"generate", "-n", ""}, "--n: '' is not a number of items"},
      {{"generate", "-n", "5", "-n", "1"}, "--n: number of items 1 is out of range 2..99999"},
      {{"generate", "-s", "x"}, "--seed: 'x' is not a seed"},
      {{"list", "-i", "2-1"}, "--instances: range '2-1' runs backwards"},
      {{"help", "bogus"}, "help: 'bogus' is not a subcommand (generate, verify, list, stats or help)"},
      // An option of the subcommand given before it, and one it does not have.
      {{"-q", "verify", "x.txt"}, "options go after the subcommand: instgen verify -q ... (see instgen help verify)"},
      {{"--type=I", "list"}, "options go after the subcommand: instgen list --type ... (see instgen help list)"},
      {{"-t", "I", "list"}, "options go after the subcommand: instgen list -t ... (see instgen help list)"},
      {{"-q", "list"}, "list: unknown option -q (see instgen help list)"},
      {{"generate", "--type", "not-a-type"}, "--type: 'not-a-type' is not an instance type" + types},
      {{"list", "--type", "not-a-type"}, "--type: 'not-a-type' is not an instance type" + types},
      {{"generate", "--type", "I II"}, "--type: 'I II' is not an instance type" + types},
      {{"generate", "--n", "1"}, "--n: number of items 1 is out of range 2..99999"},
      {{"generate", "--n", "1000000000000"}, "--n: number of items 1000000000000 is out of range 2..99999"},
      {{"verify", "--n", "1", "I_5_1.txt"}, "--n: number of items 1 is out of range 2..99999"},
      {{"generate", "--n", "abc"}, "--n: 'abc' is not a number of items"},
      {{"generate", "--instances", "0"},
       "--instances: instance number 0 is out of range 1.." + std::to_string(max_instance)},
      {{"generate", "--instances", "3-1"}, "--instances: range '3-1' runs backwards"},
      {{"generate", "--seed", "-1"}, "--seed: '-1' is not a seed"},
      {{"generate", "--compress", "bz2"}, "--compress: 'bz2' is not one of none, zst, gz"},
      {{"generate", "--n", "5", "--out", "-"},
       "--out - writes one instance, but " + std::to_string(std::size(all_types) * canonical_instances) +
           " are selected"},
      {{"generate", "--n", "5", "--out", "-", "--type", "I", "--instances", "1", "--append"},
       "--append has no meaning with --out -"},
      {{"stats", "--format", "xml"}, "--format: 'xml' is not one of table, csv, json, markdown"},
      {{"stats", "-", "-"}, "stats: standard input (-) can be read only once"},
      {{"stats", "--eol", "lf"}, "stats: unknown option --eol (see instgen help stats)"},
      {{"stats", "-n", "1"}, "--n: number of items 1 is out of range 2..99999"},
      {{"frobnicate"}, "'frobnicate' is not a subcommand (generate, verify, list, stats or help)"},
  };
  const std::pair<std::vector<std::string>, std::string> write_errors[] = {
      {{"generate", "--n", "5", "--out", "plain"}, "plain: Not a directory"},
      {{"generate", "--n", "5", "--out", "plain/sub"}, "plain/sub: Not a directory"},
      {{"generate", "--type", "I", "--n", "5", "--instances", "1-3"}, "I_5_2.txt: Is a directory"},
  };
  using Cases = std::span<const std::pair<std::vector<std::string>, std::string>>;
  // The spans let two arrays of different lengths share one loop, each with the status its errors
  // must give.
  for (const auto& [cases, status] : {std::pair<Cases, int>{usage_errors, 2}, std::pair<Cases, int>{write_errors, 1}}) {
    for (const auto& [args, message] : cases) {
      SCOPED_TRACE(testing::PrintToString(args));
      const Result r = run(args);
      EXPECT_EQ(r.status, status);
      // Compared whole, not searched: a second line, a usage dump or a stray warning would fail
      // here.
      EXPECT_EQ(r.err, "instgen: " + message + "\n");
      EXPECT_EQ(r.out, "");
    }
  }
  // The directory in the way of I_5_2.txt stopped the run before it wrote anything.
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"I_5_2.txt", "plain"}));
}

TEST_F(Cli, ShortOptionsAndHelp) {
  // Seed 5 differs from N = 7, so the name gets its _s5 suffix; the output directory does not
  // exist beforehand and has to be made.
  ASSERT_EQ(run({"generate", "-t", "II", "-n", "7", "-i", "2", "-s", "5", "-o", "out", "-j", "2"}).status, 0);
  EXPECT_EQ(test::read_file(dir / "out" / "II_7_2_s5.txt"), test::instance_text(Type::II, 7, 2, 5));
  // A list option given twice adds up; a single value given twice keeps the last.
  ASSERT_EQ(run({"generate", "-t", "I", "-t", "IV", "-n", "3", "-i", "1", "-o", "a", "-o", "b"}).status, 0);
  EXPECT_EQ(names_in(dir / "b"), (std::set<std::string>{"I_3_1.txt", "IV_3_1.txt"}));
  // The value that lost must leave no trace: a folder made as soon as each -o was parsed would
  // show up here.
  EXPECT_FALSE(fs::exists(dir / "a"));

  for (const std::string sub : {"generate", "verify", "list", "stats"}) {
    // Three ways to ask for the same help, whose texts are compared with each other, so the
    // wording may change freely as long as it changes in all three.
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

// --out is made when missing, parents too; no space check stands in the way of a small run,
// and a run that cannot fit is refused before it writes anything.
TEST_F(Cli, OutputFolderIsMadeAndItsSpaceChecked) {
  ASSERT_EQ(run({"generate", "-t", "III", "-n", "4", "-i", "1", "-o", "a/b/c"}).status, 0);
  EXPECT_EQ(test::read_file(dir / "a" / "b" / "c" / "III_4_1.txt"), test::instance_text(Type::III, 4, 1));

  // One instance of 99999 items has 99999 x 99998 / 2, almost five billion, pair lines; 20000 of
  // them come to about 10^14 lines and more than a petabyte, so the refusal does not depend on the
  // disk of the machine that runs the test.
  const Result r = run({"generate", "-t", "I", "-n", "99999", "-i", "1-20000", "-o", "huge"});
  EXPECT_EQ(r.status, 1);
  // The figures between the two ends vary with the machine's free space, so only the fixed start
  // and end of the message are checked. The folder itself is made before the check and stays,
  // empty.
  EXPECT_TRUE(r.err.starts_with("instgen: huge/: needs ")) << r.err;
  EXPECT_TRUE(r.err.ends_with(" GB free (--force writes anyway)\n")) << r.err;
  EXPECT_TRUE(fs::is_empty(dir / "huge"));
}

// --level reaches the codec: the ends of each codec's range give files of different sizes
// that verify alike, and the levels just outside it are refused with the range.
TEST_F(Cli, LevelTakesEffectWithinEachCodecsRange) {
  for (const Codec& c : codecs()) {
    // A codec without levels has no range to try, and one that is not available in this build
    // could not write the files.
    if (!c.levels || !compression_available(c.method)) continue;
    SCOPED_TRACE(std::string(c.name));
    // The suffix without its dot is the value --compress takes: ".zst" gives "zst". The codec's
    // name serves for the message instead, which speaks of gzip and zstd.
    const std::string name = std::string(c.suffix.substr(1));
    std::vector<std::uintmax_t> sizes;
    for (const int level : {c.levels->min, c.levels->max}) {
      const std::string out = "l" + std::to_string(level);
      ASSERT_EQ(run({"generate", "-t", "III", "-n", "400", "-i", "2", "--compress", name, "--level",
                     std::to_string(level), "-o", out})
                    .status,
                0);
      const std::string file = out + "/III_400_2.txt" + std::string(c.suffix);
      sizes.push_back(fs::file_size(dir / file));
      EXPECT_EQ(run({"verify", file}).out, file + ": OK\n");
    }
    // The lowest level was written first, so sizes[0] belongs to it. A level that never reached
    // the codec would give two files of equal size.
    EXPECT_GT(sizes[0], sizes[1]);
    const std::string range = std::string(c.name) + " levels are " + std::to_string(c.levels->min) + ".." +
                              std::to_string(c.levels->max);
    // One step beyond each end: 0 and 10 for gzip with its range 1..9, 0 and 20 for zstd with
    // 1..19. These are usage errors, hence status 2.
    for (const int level : {c.levels->min - 1, c.levels->max + 1}) {
      const Result r = run({"generate", "-t", "III", "-n", "400", "-i", "2", "--compress", name, "--level",
                            std::to_string(level), "-o", "refused"});
      EXPECT_EQ(r.status, 2);
      EXPECT_NE(r.err.find("--level: " + range), std::string::npos) << r.err;
    }
  }
}

// Compressed bytes never land on a terminal unless asked for.
TEST_F(Cli, CompressedOutputToATerminalIsRefused) {
  // A pseudoterminal gives the tool a real terminal as standard output even when the tests run
  // without one. O_NOCTTY keeps it from becoming the controlling terminal. The other end can be
  // opened only after grantpt and unlockpt.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  // ptsname returns a pointer to storage that a later call may overwrite, so the name is copied at
  // once.
  const std::string slave = ptsname(master);
  // spawn always opens a path of its own for standard output through freopen, so this does its own
  // fork and puts the terminal on descriptor 1. The arguments are taken by value, which lets their
  // buffers go to execv without a cast.
  const auto on_terminal = [&](std::vector<std::string> args) {
    const pid_t pid = fork();
    if (pid == 0) {
      const int t = open(slave.c_str(), O_RDWR | O_NOCTTY);
      if (t < 0 || dup2(t, 1) < 0 || freopen((logs / "err").c_str(), "w", stderr) == nullptr) _exit(126);
      std::vector<char*> argv;
      std::string bin = INSTGEN_BIN;
      argv.push_back(bin.data());
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(bin.c_str(), argv.data());
      _exit(127);
    }
    return wait_status(pid);
  };
  const std::vector<std::string> gz{"generate", "-t", "I", "-n", "3", "-i", "1", "--compress", "gz", "-o", "-"};
  EXPECT_EQ(on_terminal(gz), 2);
  EXPECT_EQ(test::read_file(logs / "err"),
            "instgen: --out -: compressed data is not written to a terminal (redirect it, or --force)\n");
  auto forced = gz;
  forced.push_back("--force");
  EXPECT_EQ(on_terminal(forced), 0);
  // Dropping the last four arguments removes --compress gz together with -o -, and the output
  // option is then put back. Plain text needs no --force on a terminal.
  auto plain = std::vector<std::string>(gz.begin(), gz.end() - 4);
  plain.insert(plain.end(), {"-o", "-"});
  EXPECT_EQ(on_terminal(plain), 0);
  // Held open until the last child has ended, since a terminal whose master side is closed hangs
  // up and writes to it fail.
  close(master);
}

TEST_F(Cli, VerifiesAFolderAgainstASelection) {
  // Shared by generate and verify, so both mean the same 2 x 1 x 3 = 6 files.
  const std::vector<std::string> sel{"-t", "I,IV", "-n", "5", "-i", "1-3"};
  auto gen = std::vector<std::string>{"generate", "-o", "d"};
  gen.insert(gen.end(), sel.begin(), sel.end());
  ASSERT_EQ(run(gen).status, 0);
  auto ver = std::vector<std::string>{"verify", "d"};
  ver.insert(ver.end(), sel.begin(), sel.end());
  Result r = run(ver);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "d/I_5_1.txt: OK\nd/I_5_2.txt: OK\nd/I_5_3.txt: OK\nd/IV_5_1.txt: OK\nd/IV_5_2.txt: OK\nd/IV_5_3.txt: OK\n"
            "6 files: 6 OK\n");

  // One in another form, one missing, one changed, one doubled, and files outside the selection.
  fs::remove(dir / "d" / "IV_5_2.txt");
  ASSERT_EQ(run({"generate", "-t", "IV", "-n", "5", "-i", "2", "--compress", "zst", "-o", "d"}).status, 0);
  fs::remove(dir / "d" / "I_5_3.txt");
  std::string t = test::instance_text(Type::I, 5, 2);
  t[t.size() - 3] = t[t.size() - 3] == '1' ? '2' : '1';
  test::write_file(dir / "d" / "I_5_2.txt", t);
  test::write_file(dir / "d" / "IV_5_3.txt", test::instance_text(Type::IV, 5, 3) + test::instance_text(Type::IV, 5, 3));
  test::write_file(dir / "d" / "I_5_9.txt", "");
  test::write_file(dir / "d" / "I_5_1_s5.txt", "");  // the seed spelled out: not the name checked
  test::write_file(dir / "d" / "II_5_1.txt.gz", "");
  test::write_file(dir / "d" / "notes.txt", "");
  r = run(ver);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  // The six selected files come first, in the order of the selection, whatever their state; then
  // the instance files outside it, by name in byte order, where "II" sorts before "I_". Those do
  // not enter the summary, which still counts 6.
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
  // Nothing may follow the summary. notes.txt is no instance name, so it is passed over without a
  // line.
  EXPECT_FALSE(std::getline(lines, line)) << line;

  // Folders and files together, each folder with its summary; by default the canonical set.
  fs::create_directory(dir / "empty");
  r = run({"verify", "d/I_5_1.txt", "empty"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.starts_with("d/I_5_1.txt: OK\nempty/I_3000_1.txt: missing\n")) << r.out;
  EXPECT_TRUE(r.out.ends_with("empty/" + last_canonical_file() + ": missing\n" + canonical_count + " files: 0 OK, " +
                              canonical_count + " missing\n"))
      << r.out;
  // One line for the file given by name, one for each canonical file missing from the folder, and
  // the folder's summary.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), canonical_file_count + 2);
}

// By default the canonical set, drawn; files and folders read, each file's row the same
// figures as the instance drawn; a file that cannot be read is named and fails the run.
TEST_F(Cli, StatsOfASelectionAndOfFiles) {
  // Puts the newline back that getline removes, because stats_head and stats_row return whole
  // lines and are compared with these directly.
  const auto lines_of = [](const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l + "\n");
    return lines;
  };
  using tool::StatsFormat;
  const Result all = run({"stats", "-j", "2"});
  ASSERT_EQ(all.status, 0) << all.err;
  const auto rows = lines_of(all.out);
  ASSERT_EQ(rows.size(), canonical_file_count + 1u);
  EXPECT_EQ(rows[0], tool::stats_head(StatsFormat::table));
  EXPECT_EQ(rows[1], tool::stats_row(StatsFormat::table, "I_3000_1.txt", stats(Type::I, 3000, 1), true));
  for (std::size_t i = 0; i < canonical_files().size(); ++i)
    EXPECT_TRUE(rows[i + 1].starts_with(std::string(canonical_files()[i].name) + " ")) << rows[i + 1];

  ASSERT_EQ(run({"generate", "-t", "I,III", "-n", "40", "-i", "1-2", "-o", "d"}).status, 0);
  fs::remove(dir / "d" / "III_40_2.txt");
  // The same instance in another form, gz with LF line ends: its row must carry the same figures
  // as the instance drawn in memory.
  ASSERT_EQ(run({"generate", "-t", "III", "-n", "40", "-i", "2", "--compress", "gz", "--eol", "lf", "-o", "d"}).status, 0);
  fs::create_directory(dir / "empty");
  test::write_file(dir / "bad.txt", "3\n1 x\n");
  const Result r = run({"stats", "--format", "csv", "d/I_40_2.txt", "gone.txt", "d", "empty", "bad.txt", "-t", "I,III",
                        "-n", "40", "-i", "1-2"});
  EXPECT_EQ(r.status, 1);
  // The file given by name has its row first, then the folder d adds its four in the order of the
  // selection, so d/I_40_2.txt appears twice: arguments that overlap are not merged.
  const std::pair<std::string, std::tuple<Type, int>> want[] = {
      {"d/I_40_2.txt", {Type::I, 2}},    {"d/I_40_1.txt", {Type::I, 1}},           {"d/I_40_2.txt", {Type::I, 2}},
      {"d/III_40_1.txt", {Type::III, 1}}, {"d/III_40_2.txt.gz", {Type::III, 2}}};
  std::string out = tool::stats_head(StatsFormat::csv);
  for (const auto& [path, which] : want)
    out += tool::stats_row(StatsFormat::csv, path, stats(std::get<0>(which), 40, std::get<1>(which)), false);
  EXPECT_EQ(r.out, out);
  // The empty folder is reported ahead of gone.txt although it stands after it among the
  // arguments. The two unreadable files follow in their own order, and neither keeps the good rows
  // from being printed.
  EXPECT_EQ(r.err, "instgen: empty: holds no file of the selection\ninstgen: gone.txt: No such file or directory\n"
                   "instgen: bad.txt: line 2: expected the weight line of item 1, found \"1 x\"\n")
      << r.err;
}

// Standard input is read once, against the instance the options name.
TEST_F(Cli, VerifiesStandardInput) {
  // Forks on its own because spawn does not redirect standard input. The child writes the instance
  // to a file and reopens stdin on it before the exec. The terminator is cast because execl is
  // variadic, and a bare nullptr would not be passed as a char pointer.
  const pid_t pid = fork();
  if (pid == 0) {
    test::write_file(logs / "in", test::instance_text(Type::III, 6, 2));
    if (freopen((logs / "in").c_str(), "r", stdin) == nullptr) _exit(126);
    execl(INSTGEN_BIN, INSTGEN_BIN, "verify", "-t", "III", "-n", "6", "--instance", "2", "-", (char*)nullptr);
    _exit(127);
  }
  EXPECT_EQ(wait_status(pid), 0);
}

TEST_F(Cli, ListsSha256Sums) {
  Result r = run({"list", "--sha256"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string want;
  // Hash, two blanks, name: the line format sha256sum reads, which the second half of the test
  // relies on.
  for (const CanonicalFile& f : canonical_files()) want += std::string(f.sha256) + "  " + std::string(f.name) + "\n";
  EXPECT_EQ(r.out, want);

  // Any other selection is computed; coreutils' sha256sum is the judge.
  const std::vector<std::vector<std::string>> selections = {
      {"-t", "II,IV", "-n", "7,30", "-i", "1-2,11", "--eol", "lf"},
      {"-t", "I", "-n", "3000", "-i", "1,11", "-s", "1"},
      {"-t", "III", "-n", "3000", "-i", "10-11"},  // one from the table, one computed
  };
  for (const auto& sel : selections) {
    SCOPED_TRACE(testing::PrintToString(sel));
    test::TempDir d;
    auto gen = std::vector<std::string>{"generate", "-o", d.path().string()};
    gen.insert(gen.end(), sel.begin(), sel.end());
    ASSERT_EQ(run(gen).status, 0);
    auto list = std::vector<std::string>{"list", "--sha256"};
    list.insert(list.end(), sel.begin(), sel.end());
    r = run(list);
    ASSERT_EQ(r.status, 0) << r.err;
    test::write_file(d / "SUMS", r.out);
    // Runs inside the directory because the sums name bare files. Its own output is discarded and
    // only the status counts: nonzero for a wrong sum or a listed file that is not there.
    const std::string check = "cd '" + d.path().string() + "' && sha256sum --quiet -c SUMS >/dev/null 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0) << r.out;
    // sha256sum checks only the files it is told about, so the lines are counted too; one is taken
    // off for SUMS, which by now lies in the same directory.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), static_cast<long>(names_in(d.path()).size() - 1));
  }
}

// Interrupted while writing: the temporary files go, the status tells the signal, and no file
// is left under a final name unless it is complete.
TEST_F(Cli, SignalRemovesTemporaries) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    test::TempDir out;
    const pid_t pid = spawn({"generate", "--type", "I", "--n", "3000", "--jobs", "2", "--out", out.path().string()},
                            dir.path(), logs / "out", logs / "err");
    // Wait (without a time limit on the work itself) until a temporary is being written: a
    // named one in the directory, or an unnamed one among the process's open files.
    bool seen = false;
    // At least 20 seconds of polling, a millisecond apart. The error code keeps the /proc listing
    // from throwing if the process has already gone; seen then stays false and the test fails at
    // the assertion below.
    for (int i = 0; i < 20000 && !seen; ++i) {
      for (const auto& n : names_in(out.path())) seen = seen || n.front() == '.';
      std::error_code ec;
      for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        seen = seen || fs::read_symlink(fd.path(), ec).string().starts_with(out.path().string() + "/");
      }
      if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(seen);
    kill(pid, sig);
    EXPECT_EQ(wait_status(pid), 128 + sig);
    for (const auto& n : names_in(out.path())) {
      EXPECT_NE(n.front(), '.') << n;
      const auto name = parse_instance_name(n);
      ASSERT_TRUE(name) << n;
      // Files already under their final names when the signal came are allowed, but each is
      // compared byte for byte with the instance its name gives, so a rename before the last write
      // would be caught.
      EXPECT_EQ(test::read_file(out / n), test::instance_text(Type::I, 3000, name->tt)) << n;
    }
  }
}

// A write past the file size limit is a failure like any other: reported, and no temporary
// left behind.
TEST_F(Cli, FileSizeLimitFailsCleanly) {
  // N = 300 makes 1 + 300 + 44850 = 45151 lines, so the limit of 20000 bytes is hit in the middle
  // of the file. By default SIGXFSZ would then kill the process; status 1 with a message shows
  // that the tool gets the failed write instead.
  const pid_t pid = spawn({"generate", "--type", "I", "--n", "300", "--instances", "1"}, dir.path(), logs / "out",
                          logs / "err", 20000);
  EXPECT_EQ(wait_status(pid), 1);
  EXPECT_EQ(test::read_file(logs / "err"), "instgen: I_300_1.txt: File too large\n");
  EXPECT_TRUE(names_in(dir.path()).empty());
}

// Interrupted while many threads create, write and rename small files as fast as they can:
// the handler runs beside them, and still no temporary may survive it.
TEST_F(Cli, SignalAmidFileCreationLeavesNoTemporary) {
  // Where the signal lands is chance, so the run is repeated. Files of four lines, 1 + 2 + 1 at N
  // = 2, keep the 16 threads busy creating and renaming instead of formatting, and 50000 of them
  // give the signal plenty of work to interrupt.
  for (int round = 0; round < 12; ++round) {
    test::TempDir out;
    const pid_t pid = spawn({"generate", "--type", "I", "--n", "2", "--instances", "1-50000", "--jobs", "16", "--no-progress",
                             "--out", out.path().string()},
                            dir.path(), logs / "out", logs / "err");
    while (fs::is_empty(out.path())) std::this_thread::yield();
    kill(pid, SIGTERM);
    ASSERT_EQ(wait_status(pid), 128 + SIGTERM) << round;
    for (const auto& n : names_in(out.path())) ASSERT_NE(n.front(), '.') << "round " << round << ": " << n;
  }
}

// What a run killed mid-append leaves: the file with part of a copy after what it held, and
// the record beside it of the size it had: a link whose target says it, or a file that holds
// it (as earlier versions wrote records). Only a record that fits the file counts.
TEST_F(Cli, AnUnfinishedAppendIsReportedAndCutBackByTheNextRun) {
  const std::vector<std::string> gen{"generate", "--type", "II", "--n", "8", "--instances", "3", "--append"};
  const std::string t = test::instance_text(Type::II, 8, 3);
  const std::string held = "kept\r\n";
  struct Case {
    const char* what;
    int id_offset;         // added to the file's inode in the record
    std::size_t recorded;  // the size the record gives
    bool fits;
    bool link;  // the record is a link, not a file
  } cases[] = {
      {"a record that fits", 0, held.size(), true, true},
      {"a record of another file", 1, held.size(), false, true},
      {"a record of a longer file", 0, 1000, false, true},
      {"a record file that fits", 0, held.size(), true, false},
      {"a record file of another file", 1, held.size(), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty directory, as the last check of a round compares all names in
    // it.
    fs::remove_all(dir.path());
    fs::create_directories(dir.path());
    // Six bytes of old content and 40 of an unfinished copy, 46 in all. The record that fits gives
    // 6; one of 1000 claims more than the file has, so it cannot describe this file.
    test::write_file(dir / "II_8_3.txt", held + t.substr(0, 40));
    struct stat st;
    ASSERT_EQ(::stat((dir / "II_8_3.txt").c_str(), &st), 0);
    // The record is the old size and the file's inode number, with a newline. An inode off by one
    // stands for a record left by some other file that had this name.
    const std::string record =
        std::to_string(c.recorded) + " " + std::to_string(st.st_ino + static_cast<ino_t>(c.id_offset)) + "\n";
    if (c.link) {
      // The record text itself is the link's target, so the link points to no file and its content
      // is read with readlink, not by opening it.
      ASSERT_EQ(::symlink(record.c_str(), (dir / ".II_8_3.txt.append").c_str()), 0);
    } else {
      test::write_file(dir / ".II_8_3.txt.append", record);
    }
    // verify runs before generate and must only report: the generate run after it still has to
    // find the file uncut and the record in place.
    const Result v = run({"verify", "II_8_3.txt"});
    EXPECT_EQ(v.status, 1);
    if (c.fits) {
      EXPECT_EQ(v.out, "II_8_3.txt: unfinished append: a run appending to it did not finish; the next one "
                       "cuts it back to " + std::to_string(held.size()) + " bytes\n");
    } else {
      EXPECT_EQ(v.out.find("unfinished"), std::string::npos) << v.out;
    }
    const Result g = run(gen);
    EXPECT_EQ(g.status, 0);
    if (c.fits) {
      EXPECT_EQ(g.err, "instgen: II_8_3.txt: an earlier run did not finish appending to it; cut back to " +
                           std::to_string(held.size()) + " bytes\n");
      EXPECT_EQ(test::read_file(dir / "II_8_3.txt"), held + t);
    } else {
      // A record that does not fit is no ground for cutting: the 46 bytes stay as they are and the
      // new copy goes after them, without a message.
      EXPECT_EQ(g.err, "");
      EXPECT_EQ(test::read_file(dir / "II_8_3.txt"), held + t.substr(0, 40) + t);
    }
    // The record is gone after the run in each case, also where it was not used, so it cannot be
    // taken for a record of a later append.
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"II_8_3.txt"});
  }
}

// A file another run holds is waited for, appending or replacing; with --no-wait the run
// fails at once, naming it, and leaves it alone.
TEST_F(Cli, AFileInUseIsWaitedForOrRefused) {
  const std::string t = test::instance_text(Type::II, 8, 3);
  for (const bool append : {true, false}) {
    SCOPED_TRACE(append ? "appending" : "replacing");
    test::write_file(dir / "II_8_3.txt", "kept\r\n");
    // Not inherited: the run must not hold the lock it waits for.
    const int held = ::open((dir / "II_8_3.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // The lock belongs to this open of the file, so the tool's own open of it conflicts, as that
    // of another run would.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    std::vector<std::string> gen{"generate", "--type", "II", "--n", "8", "--instances", "3"};
    if (append) gen.push_back("--append");
    auto no_wait = gen;
    no_wait.push_back("--no-wait");
    const Result r = run(no_wait);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "instgen: II_8_3.txt: in use by another run\n");
    EXPECT_EQ(test::read_file(dir / "II_8_3.txt"), "kept\r\n");

    const pid_t pid = spawn(gen, dir.path(), logs / "out", logs / "err");
    // Time for the run to start and reach the lock. On a slow machine the next check merely sees
    // the file before the tool got to it, so a late start does not fail the test.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(test::read_file(dir / "II_8_3.txt"), "kept\r\n") << "did not wait";
    ::close(held);
    // Closing the only descriptor released the lock, and the waiting run must now finish by
    // itself. Appending keeps the held text in front of the copy, replacing drops it.
    EXPECT_EQ(wait_status(pid), 0) << test::read_file(logs / "err");
    EXPECT_EQ(test::read_file(dir / "II_8_3.txt"), append ? "kept\r\n" + t : t);
  }
}

}  // namespace
}  // namespace instgen
