#pragma once
// Small instances as text and as files, and the instgen command run as a user runs it, for
// the tool's tests.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <instgen/codecs.hpp>
#include <instgen/sink.hpp>
#include <instgen/source.hpp>
#include <instgen/text.hpp>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "generator/run.hpp"
#include "platform/sink.hpp"

namespace instgen::test {

// The bytes the generator writes for one instance: the reference every tool path must match.
inline std::string instance_text(Type type, int N, int tt, std::uint32_t seed,
                                 Eol eol = Eol::crlf) {
  const SeriesText g(type, N, seed, eol);
  StringSink s;
  write_text(g.text(tt), s, 0);
  return s.text;
}
inline std::string instance_text(Type type, int N, int tt, Eol eol = Eol::crlf) {
  return instance_text(type, N, tt, static_cast<std::uint32_t>(N), eol);
}

// The codecs this build has, from the table: plain text first, unless left out.
inline std::vector<Compression> available_codecs(bool with_plain = true) {
  std::vector<Compression> v;
  for (const Codec& c : codecs()) {
    if ((with_plain || c.method != Compression::none) && compression_available(c.method))
      v.push_back(c.method);
  }
  return v;
}

// The text as the codec writes it (itself for plain text).
inline std::string compressed(const std::string& text, Compression c, unsigned threads = 0) {
  StringSink out;
  auto sink = compressor(out, {c, std::nullopt, threads, 0});
  // Fed in uneven pieces, as the writer hands over chunks.
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t k = std::min<std::size_t>(text.size() - i, 1 + (i * 7919) % 300000);
    sink->write(text.data() + i, k);
    i += k;
  }
  sink->finish();
  return out.text;
}

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& p, const std::string& s) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(s.data(), static_cast<std::streamsize>(s.size()));
}

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string t = (std::filesystem::temp_directory_path() / "instgen-test-XXXXXX").string();
    if (::mkdtemp(t.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = t;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

#ifdef INSTGEN_BIN

// A run of the command: its exit status (or 128 + the signal that ended it) and what it wrote.
struct Result {
  int status;
  std::string out, err;
};

// A new pseudo-terminal: its master side (-1 when none could be had) and the name of the side
// a program is given.
struct Terminal {
  int master;
  std::string slave;
};
inline Terminal open_terminal() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return {-1, {}};
  if (grantpt(master) != 0 || unlockpt(master) != 0) {
    close(master);
    return {-1, {}};
  }
  return {master, ptsname(master)};
}

// In a child process: becomes the command with `args`.
[[noreturn]] inline void exec_instgen(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string bin = INSTGEN_BIN;
  argv.push_back(bin.data());
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(bin.c_str(), argv.data());
  _exit(127);
}

// Starts the command with `args` in `cwd`, its standard output and error going to files.
inline pid_t spawn(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                   const std::filesystem::path& out, const std::filesystem::path& err,
                   rlim_t max_file_size = RLIM_INFINITY) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    FILE* o = freopen(out.c_str(), "w", stdout);
    FILE* e = freopen(err.c_str(), "w", stderr);
    if (o == nullptr || e == nullptr) _exit(126);
    const rlimit fsize{max_file_size, max_file_size};
    if (setrlimit(RLIMIT_FSIZE, &fsize) != 0) _exit(126);
    exec_instgen(args);
  }
  return pid;
}

inline int wait_status(pid_t pid) {
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// The types as the tool names them to a user, from the table: "I, II, III or IV".
inline std::string accepted_types() {
  std::string s;
  for (std::size_t i = 0; i < std::size(all_types); ++i) {
    s += i == 0 ? "" : i + 1 == std::size(all_types) ? " or " : ", ";
    s += type_tag(all_types[i]);
  }
  return s;
}

// The codecs' short names as the tool lists them, from the table: every one, "none, zst, gz",
// and those with levels, "zst or gz".
inline std::string codec_list() {
  std::string s;
  for (const Codec& c : codecs()) s += (s.empty() ? "" : ", ") + std::string(short_name(c));
  return s;
}
inline std::string leveled_codec_list() {
  std::vector<std::string> names;
  for (const Codec& c : codecs())
    if (c.levels) names.emplace_back(short_name(c));
  std::string s;
  for (std::size_t i = 0; i < names.size(); ++i)
    s += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  return s;
}

// The last file of the canonical set, and how many files it has.
inline std::string last_canonical_file() {
  const int N = canonical_sizes[std::size(canonical_sizes) - 1];
  return instance_file_name(
      {all_types[std::size(all_types) - 1], N, canonical_instances, static_cast<std::uint32_t>(N)});
}
inline const std::string canonical_count = std::to_string(canonical_file_count);

// The subcommands, from their table, in its order (the order the help lists them in); not the
// hidden ones.
inline std::vector<std::string> subcommands() {
  return {
#define INSTGEN_SUBCOMMAND(name) #name,
#define INSTGEN_HIDDEN_SUBCOMMAND(name)
#include "tools/commands.def"
#undef INSTGEN_HIDDEN_SUBCOMMAND
#undef INSTGEN_SUBCOMMAND
  };
}
// As the tool names them to a user: "generate, verify, list, stats or help".
inline std::string subcommand_list() {
  const std::vector<std::string> all = subcommands();
  std::string s;
  for (std::size_t i = 0; i < all.size(); ++i)
    s += (i == 0 ? "" : i + 1 == all.size() ? " or " : ", ") + all[i];
  return s;
}

// Each test in a fresh working directory, with another for the logs of the runs.
class Cli : public ::testing::Test {
 protected:
  Result run(const std::vector<std::string>& args, const std::filesystem::path& cwd = {}) {
    const pid_t pid = spawn(args, cwd.empty() ? dir.path() : cwd, logs / "out", logs / "err");
    const int st = wait_status(pid);
    return {st, read_file(logs / "out"), read_file(logs / "err")};
  }
  // Names in a directory, temporary files included.
  static std::set<std::string> names_in(const std::filesystem::path& d) {
    std::set<std::string> s;
    for (const auto& e : std::filesystem::directory_iterator(d))
      s.insert(e.path().filename().string());
    return s;
  }
  static std::string decoded(const std::filesystem::path& p) {
    auto src = open_source(p.string());
    std::string out, buf(1 << 16, '\0');
    while (const std::size_t k = src->read(buf.data(), buf.size())) out.append(buf.data(), k);
    return out;
  }
  TempDir dir, logs;
};

#endif  // INSTGEN_BIN

}  // namespace instgen::test
