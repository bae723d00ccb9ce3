// The floor a generator program is measured against: the same files, of the same sizes,
// written by the same number of threads in the same chunk size, from a buffer formatted
// before the clock starts. What it costs is what the kernel and the disk cost; whatever a
// program takes beyond it is its own.
//
// Usage: floor_writer [--fallocate] THREADS CHUNK NAME:SIZE...
// Writes each NAME (opened for appending, as the programs open theirs) with SIZE bytes in
// write() calls of CHUNK bytes, THREADS files at a time. With --fallocate the SIZE bytes past
// the file's end are reserved first, without changing its size, as the programs reserve
// theirs: this is the floor the programs are measured against, since ext4 otherwise books
// each block as the write that fills it arrives.
//
// After writing, each file must be exactly as large as it was plus SIZE and hold no more
// blocks than that: a floor that wrote or reserved more than the programs do would measure
// something else.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct File {
  std::string name;
  unsigned long long size;
};

// Text shaped like a pair section, so that nothing in the page cache or the file system sees
// a run of one byte it could treat specially.
std::vector<char> ready_text(std::size_t n) {
  std::vector<char> buf(n);
  std::size_t p = 0;
  for (unsigned i = 1; p < n; ++i) {
    char line[48];
    const int k = std::snprintf(line, sizeof line, "%u   %u   %5.2f\r\n", i % 5000 + 1, i % 4999 + 2,
                                (static_cast<int>(i * 7919 % 2001) - 1000) / 100.0);
    for (int c = 0; c < k && p < n; ++c) buf[p++] = line[c];
  }
  return buf;
}

[[noreturn]] void fail(const std::string& name, const char* what) {
  std::fprintf(stderr, "floor_writer: %s: %s\n", name.c_str(), what);
  std::exit(1);
}

void write_file(const File& f, const std::vector<char>& text, bool reserve) {
  const int fd = ::open(f.name.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) fail(f.name, std::strerror(errno));
  struct stat st;
  if (::fstat(fd, &st) != 0) fail(f.name, std::strerror(errno));
  const unsigned long long start = static_cast<unsigned long long>(st.st_size);
  // KEEP_SIZE: the reservation leaves the size alone, so the appends land at the end as
  // before and fill the reserved blocks instead of following them.
  if (reserve && f.size > 0 &&
      ::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(start),
                  static_cast<off_t>(f.size)) != 0)
    fail(f.name, std::strerror(errno));
  unsigned long long left = f.size;
  while (left > 0) {
    const std::size_t n = left < text.size() ? static_cast<std::size_t>(left) : text.size();
    const ssize_t k = ::write(fd, text.data(), n);
    if (k <= 0) {
      if (k < 0 && errno == EINTR) continue;
      fail(f.name, k < 0 ? std::strerror(errno) : "write took nothing");
    }
    left -= static_cast<unsigned long long>(k);
  }
  if (::fstat(fd, &st) != 0) fail(f.name, std::strerror(errno));
  const unsigned long long end = start + f.size;
  // st_blocks counts 512-byte units; a file system may round up to its block and add a few
  // for its extent tree, never a tenth more.
  const unsigned long long held = static_cast<unsigned long long>(st.st_blocks) * 512;
  if (static_cast<unsigned long long>(st.st_size) != end) {
    std::fprintf(stderr, "floor_writer: %s: %llu bytes, not %llu\n", f.name.c_str(),
                 static_cast<unsigned long long>(st.st_size), end);
    std::exit(1);
  }
  if (held > end + end / 10 + (1 << 20)) {
    std::fprintf(stderr, "floor_writer: %s: holds %llu bytes of blocks for %llu bytes\n",
                 f.name.c_str(), held, end);
    std::exit(1);
  }
  if (::close(fd) != 0) fail(f.name, std::strerror(errno));
}

}  // namespace

int main(int argc, char** argv) {
  int a = 1;
  bool reserve = false;
  if (a < argc && std::strcmp(argv[a], "--fallocate") == 0) {
    reserve = true;
    ++a;
  }
  if (argc - a < 3) {
    std::fprintf(stderr, "usage: floor_writer [--fallocate] THREADS CHUNK NAME:SIZE...\n");
    return 2;
  }
  const int threads = std::atoi(argv[a++]);
  const long chunk = std::atol(argv[a++]);
  if (threads < 1 || chunk < 1) {
    std::fprintf(stderr, "floor_writer: THREADS and CHUNK must be positive\n");
    return 2;
  }
  std::vector<File> files;
  for (; a < argc; ++a) {
    const char* colon = std::strrchr(argv[a], ':');
    if (colon == nullptr) {
      std::fprintf(stderr, "floor_writer: not NAME:SIZE: %s\n", argv[a]);
      return 2;
    }
    files.push_back({std::string(argv[a], static_cast<std::size_t>(colon - argv[a])), std::strtoull(colon + 1, nullptr, 10)});
  }
  // One chunk, shared read-only by every thread: each write hands the kernel ready bytes.
  const std::vector<char> text = ready_text(static_cast<std::size_t>(chunk));
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < files.size();) write_file(files[i], text, reserve);
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
  for (auto& t : pool) t.join();
  return 0;
}
