// instgen generate interrupted, stopped by a limit, or meeting another run: no temporary
// survives, no partial file is left under a final name, an unfinished append is mended.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "helpers.hpp"

namespace instgen {
namespace {

namespace fs = std::filesystem;
using namespace test;

// Interrupted while writing: the temporary files go, the status tells the signal, and no file
// is left under a final name unless it is complete.
TEST_F(Cli, SignalRemovesTemporaries) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    test::TempDir out;
    const pid_t pid = spawn(
        {"generate", "--type", "I", "--n", "3000", "--jobs", "2", "--out", out.path().string()},
        dir.path(), logs / "out", logs / "err");
    // Wait (without a time limit on the work itself) until a temporary is being written: a
    // named one in the directory, or an unnamed one among the process's open files.
    bool seen = false;
    for (int i = 0; i < 20000 && !seen; ++i) {
      for (const auto& n : names_in(out.path())) seen = seen || n.front() == '.';
      std::error_code ec;
      for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        seen =
            seen || fs::read_symlink(fd.path(), ec).string().starts_with(out.path().string() + "/");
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
      EXPECT_EQ(test::read_file(out / n), test::instance_text(Type::I, 3000, name->tt)) << n;
    }
  }
}

// A write past the file size limit is a failure like any other: reported, and no temporary
// left behind.
TEST_F(Cli, FileSizeLimitFailsCleanly) {
  const pid_t pid = spawn({"generate", "--type", "I", "--n", "300", "--instances", "1"}, dir.path(),
                          logs / "out", logs / "err", 20000);
  EXPECT_EQ(wait_status(pid), 1);
  EXPECT_EQ(test::read_file(logs / "err"), "instgen: I_300_1.txt: File too large\n");
  EXPECT_TRUE(names_in(dir.path()).empty());
}

// Interrupted while many threads create, write and rename small files as fast as they can:
// the handler runs beside them, and still no temporary may survive it.
TEST_F(Cli, SignalAmidFileCreationLeavesNoTemporary) {
  for (int round = 0; round < 12; ++round) {
    test::TempDir out;
    const pid_t pid = spawn({"generate", "--type", "I", "--n", "2", "--instances", "1-50000",
                             "--jobs", "16", "--no-progress", "--out", out.path().string()},
                            dir.path(), logs / "out", logs / "err");
    while (fs::is_empty(out.path())) std::this_thread::yield();
    kill(pid, SIGTERM);
    ASSERT_EQ(wait_status(pid), 128 + SIGTERM) << round;
    for (const auto& n : names_in(out.path()))
      ASSERT_NE(n.front(), '.') << "round " << round << ": " << n;
  }
}

// What a run killed mid-append leaves: the file with part of a copy after what it held, and
// the record beside it of the size it had: a link whose target says it, or a file that holds
// it (as earlier versions wrote records). Only a record that fits the file counts.
TEST_F(Cli, AnUnfinishedAppendIsReportedAndCutBackByTheNextRun) {
  const std::vector<std::string> gen{"generate", "--type",      "II", "--n",
                                     "8",        "--instances", "3",  "--append"};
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
    fs::remove_all(dir.path());
    fs::create_directories(dir.path());
    test::write_file(dir / "II_8_3.txt", held + t.substr(0, 40));
    struct stat st;
    ASSERT_EQ(::stat((dir / "II_8_3.txt").c_str(), &st), 0);
    const std::string record = std::to_string(c.recorded) + " " +
                               std::to_string(st.st_ino + static_cast<ino_t>(c.id_offset)) + "\n";
    if (c.link) {
      ASSERT_EQ(::symlink(record.c_str(), (dir / ".II_8_3.txt.append").c_str()), 0);
    } else {
      test::write_file(dir / ".II_8_3.txt.append", record);
    }
    const Result v = run({"verify", "II_8_3.txt"});
    EXPECT_EQ(v.status, 1);
    if (c.fits) {
      EXPECT_EQ(v.out,
                "II_8_3.txt: unfinished append: a run appending to it did not finish; the next one "
                "cuts it back to " +
                    std::to_string(held.size()) + " bytes\n");
    } else {
      EXPECT_EQ(v.out.find("unfinished"), std::string::npos) << v.out;
    }
    const Result g = run(gen);
    EXPECT_EQ(g.status, 0);
    if (c.fits) {
      EXPECT_EQ(g.err,
                "instgen: II_8_3.txt: an earlier run did not finish appending to it; cut back to " +
                    std::to_string(held.size()) + " bytes\n");
      EXPECT_EQ(test::read_file(dir / "II_8_3.txt"), held + t);
    } else {
      EXPECT_EQ(g.err, "");
      EXPECT_EQ(test::read_file(dir / "II_8_3.txt"), held + t.substr(0, 40) + t);
    }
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
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(test::read_file(dir / "II_8_3.txt"), "kept\r\n") << "did not wait";
    ::close(held);
    EXPECT_EQ(wait_status(pid), 0) << test::read_file(logs / "err");
    EXPECT_EQ(test::read_file(dir / "II_8_3.txt"), append ? "kept\r\n" + t : t);
  }
}

}  // namespace
}  // namespace instgen
