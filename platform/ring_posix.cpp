// The POSIX side of platform/ring.hpp: on Linux, a memory file mapped twice at two adjacent
// addresses; elsewhere no ring (the writer keeps its plain buffer).
#include "platform/ring.hpp"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "platform/os.hpp"

namespace instgen {

#if defined(__linux__) && !defined(__EMSCRIPTEN__) && defined(MFD_CLOEXEC)

MirroredRing::MirroredRing(std::size_t size) {
  if (size == 0 || size % page_size() != 0) return;
  const int fd = ::memfd_create("instgen-ring", MFD_CLOEXEC);
  if (fd < 0) return;
  // The two halves are placed inside one reservation, so that nothing else can be mapped
  // between them; each replaces its half of it. The pages are had at once (MAP_POPULATE):
  // one call for all of them rather than a fault at each first touch.
  void* whole = MAP_FAILED;
  if (::ftruncate(fd, static_cast<off_t>(size)) == 0)
    whole = ::mmap(nullptr, 2 * size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (whole != MAP_FAILED) {
    char* const base = static_cast<char*>(whole);
    constexpr int flags = MAP_SHARED | MAP_FIXED | MAP_POPULATE;
    constexpr int rw = PROT_READ | PROT_WRITE;
    if (::mmap(base, size, rw, flags, fd, 0) == base &&
        ::mmap(base + size, size, rw, flags, fd, 0) == base + size) {
      data_ = base;
      size_ = size;
    } else {
      ::munmap(whole, 2 * size);
    }
  }
  // The mappings keep the memory; the descriptor is not needed past them.
  ::close(fd);
}

MirroredRing::~MirroredRing() {
  if (data_ != nullptr) ::munmap(data_, 2 * size_);
}

#else

MirroredRing::MirroredRing(std::size_t) {}
MirroredRing::~MirroredRing() = default;

#endif

}  // namespace instgen
