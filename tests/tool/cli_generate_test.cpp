// instgen generate as a user runs it: a table of selections, replacing and appending, links
// and permissions kept, standard output, the output folder and its space, compression levels,
// output and progress on a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <termios.h>

#include <functional>

#include "helpers.hpp"

namespace instgen {
namespace {

namespace fs = std::filesystem;
using namespace test;

TEST_F(Cli, SelectionsWriteExactlyTheirFiles) {
  struct Case {
    std::vector<std::string> args;
    // name -> (type, N, tt, seed, eol)
    std::vector<std::tuple<std::string, Type, int, int, std::uint32_t, Eol>> files;
  };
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
      {{"--type", "I", "--n", "6", "--instances", "2", "--seed", "6"},
       {{"I_6_2.txt", Type::I, 6, 2, 6, Eol::crlf}}},
      {{"--type", "IV", "--n", "9", "--instances", "10", "--eol", "lf", "--jobs", "1"},
       {{"IV_9_10.txt", Type::IV, 9, 10, 9, Eol::lf}}},
      {{"--type", "II", "--n", "300", "--instances", "4,12", "--compress", "zst"},
       {{"II_300_4.txt.zst", Type::II, 300, 4, 300, Eol::crlf},
        {"II_300_12.txt.zst", Type::II, 300, 12, 300, Eol::crlf}}},
      {{"--type", "III", "--n", "300", "--instances", "1", "--compress", "gz", "--jobs", "4"},
       {{"III_300_1.txt.gz", Type::III, 300, 1, 300, Eol::crlf}}},
      // A type named twice, in one list or in two options, is written once.
      {{"--type", "IV,I,IV", "--n", "3", "--instances", "1"},
       {{"IV_3_1.txt", Type::IV, 3, 1, 3, Eol::crlf}, {"I_3_1.txt", Type::I, 3, 1, 3, Eol::crlf}}},
      {{"--type", "II", "--type", "III,II", "--n", "3", "--instances", "1"},
       {{"II_3_1.txt", Type::II, 3, 1, 3, Eol::crlf},
        {"III_3_1.txt", Type::III, 3, 1, 3, Eol::crlf}}},
  };
  for (const Case& c : cases) {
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
    EXPECT_EQ(names_in(out.path()), want);
  }
}

TEST_F(Cli, ReplacesByDefaultAndAppendsOnRequest) {
  const std::vector<std::string> gen{"generate", "--type", "II", "--n", "8", "--instances", "3"};
  const std::string t = test::instance_text(Type::II, 8, 3);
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
  ASSERT_EQ(run({"generate", "--type", "I", "--n", "4", "--instances", "1"}).status, 0);
  EXPECT_TRUE(fs::is_symlink(dir / "I_4_1.txt"));
  EXPECT_EQ(test::read_file(dir / "real" / "I_4_1.txt"), test::instance_text(Type::I, 4, 1));
  EXPECT_EQ(names_in(dir / "real"), std::set<std::string>{"I_4_1.txt"});
}

TEST_F(Cli, ALinkToAMissingFileIsKept) {
  fs::create_directory(dir / "real");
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

  r = run({"generate", "--type", "III", "--n", "12", "--instances", "5", "--out", "-", "--compress",
           "gz"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto src = memory_source(r.out);
  std::string text(1 << 20, '\0');
  text.resize(src->read(text.data(), text.size()));
  EXPECT_EQ(text, test::instance_text(Type::III, 12, 5));
}

// --out is made when missing, parents too; no space check stands in the way of a small run,
// and a run that cannot fit is refused before it writes anything.
TEST_F(Cli, OutputFolderIsMadeAndItsSpaceChecked) {
  ASSERT_EQ(run({"generate", "-t", "III", "-n", "4", "-i", "1", "-o", "a/b/c"}).status, 0);
  EXPECT_EQ(test::read_file(dir / "a" / "b" / "c" / "III_4_1.txt"),
            test::instance_text(Type::III, 4, 1));

  const Result r = run({"generate", "-t", "I", "-n", "99999", "-i", "1-20000", "-o", "huge"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("instgen: huge/: needs ")) << r.err;
  EXPECT_TRUE(r.err.ends_with(" GB free (--force writes anyway)\n")) << r.err;
  EXPECT_TRUE(fs::is_empty(dir / "huge"));
}

// A run too big for the space free, into a folder that takes no new files, is told the reason
// the writes would meet, not a need of space that --force would not help: a read-only file
// system (a bind mount made read-only in a mount namespace of the run's own, which holds
// against root) and a folder the user may not write to (for any user but root).
TEST_F(Cli, AFolderThatTakesNoFilesIsNamedWithItsReason) {
  // Runs the command with `prepare` done first in its process; 125 when that could not be had.
  const auto run_prepared = [&](const std::function<bool()>& prepare,
                                std::vector<std::string> args) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.path().c_str()) != 0 || freopen((logs / "err").c_str(), "w", stderr) == nullptr)
        _exit(126);
      if (!prepare()) _exit(125);
      exec_instgen(args);
    }
    return wait_status(pid);
  };
  const std::string ro = (dir / "ro").string();
  const auto read_only_mount = [&] {
    // A user namespace lends the mount the capability a user without it lacks.
    if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount(ro.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
  };
  const auto no_write_permission = [&] { return geteuid() != 0 && chmod(ro.c_str(), 0555) == 0; };
  const struct {
    const char* name;
    std::function<bool()> prepare;
    std::string reason;
  } cases[] = {
      {"read-only file system", read_only_mount, "Read-only file system"},
      {"no write permission", no_write_permission, "Permission denied"},
  };
  int ran = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directory(dir / "ro");
    const int status = run_prepared(
        c.prepare, {"generate", "-t", "I", "-n", "99999", "-i", "1-20000", "-o", "ro"});
    fs::permissions(dir / "ro", fs::perms::owner_all);
    if (status == 125) continue;
    ++ran;
    EXPECT_EQ(status, 1);
    EXPECT_EQ(test::read_file(logs / "err"), "instgen: ro/: " + c.reason + "\n");
    EXPECT_TRUE(fs::is_empty(dir / "ro"));
  }
  if (ran == 0) GTEST_SKIP() << "neither a private mount nor a user without root's rights here";
}

// --level reaches the codec: the ends of each codec's range give files of different sizes
// that verify alike, and the levels just outside it are refused with the range.
TEST_F(Cli, LevelTakesEffectWithinEachCodecsRange) {
  for (const Codec& c : codecs()) {
    if (!c.levels || !compression_available(c.method)) continue;
    SCOPED_TRACE(std::string(c.name));
    const std::string name = std::string(c.suffix.substr(1));
    std::vector<std::uintmax_t> sizes;
    for (const int level : {c.levels->min, c.levels->max}) {
      const std::string out = std::string("l").append(std::to_string(level));
      ASSERT_EQ(run({"generate", "-t", "III", "-n", "400", "-i", "2", "--compress", name, "--level",
                     std::to_string(level), "-o", out})
                    .status,
                0);
      const std::string file = out + "/III_400_2.txt" + std::string(c.suffix);
      sizes.push_back(fs::file_size(dir / file));
      EXPECT_EQ(run({"verify", file}).out, file + ": OK\n");
    }
    EXPECT_GT(sizes[0], sizes[1]);
    const std::string range = std::string(c.name) + " levels are " + std::to_string(c.levels->min) +
                              ".." + std::to_string(c.levels->max);
    for (const int level : {c.levels->min - 1, c.levels->max + 1}) {
      const Result r = run({"generate", "-t", "III", "-n", "400", "-i", "2", "--compress", name,
                            "--level", std::to_string(level), "-o", "refused"});
      EXPECT_EQ(r.status, 2);
      EXPECT_NE(r.err.find("--level: " + range), std::string::npos) << r.err;
    }
  }
}

// Compressed bytes never land on a terminal unless asked for.
TEST_F(Cli, CompressedOutputToATerminalIsRefused) {
  const Terminal terminal = open_terminal();
  const int master = terminal.master;
  const std::string& slave = terminal.slave;
  ASSERT_GE(master, 0);
  const auto on_terminal = [&](std::vector<std::string> args) {
    const pid_t pid = fork();
    if (pid == 0) {
      const int t = open(slave.c_str(), O_RDWR | O_NOCTTY);
      if (t < 0 || dup2(t, 1) < 0 || freopen((logs / "err").c_str(), "w", stderr) == nullptr)
        _exit(126);
      exec_instgen(args);
    }
    return wait_status(pid);
  };
  const std::vector<std::string> gz{"generate", "-t",         "I",  "-n", "3", "-i",
                                    "1",        "--compress", "gz", "-o", "-"};
  EXPECT_EQ(on_terminal(gz), 2);
  EXPECT_EQ(
      test::read_file(logs / "err"),
      "instgen: --out -: compressed data is not written to a terminal (redirect it, or --force)\n");
  auto forced = gz;
  forced.push_back("--force");
  EXPECT_EQ(on_terminal(forced), 0);
  auto plain = std::vector<std::string>(gz.begin(), gz.end() - 4);
  plain.insert(plain.end(), {"-o", "-"});
  EXPECT_EQ(on_terminal(plain), 0);
  close(master);
}

// The progress bar is drawn on a terminal, but never into the instance text on the same one:
// what the terminal shows (raw, so that no line end is translated) is the text alone.
TEST_F(Cli, NoProgressIsDrawnOnTheTerminalThatShowsTheOutput) {
  const Terminal terminal = open_terminal();
  const int master = terminal.master;
  const std::string& slave = terminal.slave;
  ASSERT_GE(master, 0);
  const int held = open(slave.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK), 0);
  // What the terminal shows of a run whose standard error is the terminal, and its standard
  // output too unless `out` names a file.
  const auto on_terminal = [&](std::vector<std::string> args, const std::string& out) {
    const pid_t pid = fork();
    if (pid == 0) {
      const int t = open(slave.c_str(), O_RDWR | O_NOCTTY);
      termios raw;
      if (t < 0 || tcgetattr(t, &raw) != 0) _exit(126);
      cfmakeraw(&raw);
      if (tcsetattr(t, TCSANOW, &raw) != 0 || dup2(t, 2) < 0) _exit(126);
      if (out.empty() ? dup2(t, 1) < 0 : freopen(out.c_str(), "w", stdout) == nullptr) _exit(126);
      close(t);
      std::vector<char*> argv;
      std::string bin = INSTGEN_BIN;
      argv.push_back(bin.data());
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      if (chdir(dir.path().c_str()) != 0) _exit(126);
      execv(bin.c_str(), argv.data());
      _exit(127);
    }
    // Read while it runs (a terminal holds a few kB), and what is left once it has ended. The
    // terminal is held open here too, so that a read never meets the end before the run opens it.
    std::string shown;
    const auto drain = [&] {
      char buf[4096];
      for (ssize_t k; (k = read(master, buf, sizeof buf)) > 0;)
        shown.append(buf, static_cast<std::size_t>(k));
    };
    int status = -1;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 100) > 0) drain();
    }
    drain();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return shown;
  };
  const std::string text = test::instance_text(Type::I, 40, 1);
  EXPECT_EQ(on_terminal({"generate", "-t", "I", "-n", "40", "-i", "1", "-o", "-"}, ""), text);
  // The same run into a file draws its bar.
  const std::string bar = on_terminal({"generate", "-t", "I", "-n", "40", "-i", "1", "-o", "-"},
                                      (logs / "out").string());
  EXPECT_NE(bar.find("100%"), std::string::npos) << bar;
  EXPECT_EQ(test::read_file(logs / "out"), text);
  close(held);
  close(master);
}

}  // namespace
}  // namespace instgen
