#pragma once
// A buffer mapped twice, back to back, where the system can: bytes formatted past its end land
// at its start, and a span that runs over the end reads whole from the second mapping, so a
// ring of text is written in whole spans without moving what wraps to the front.

#include <cstddef>

namespace instgen {

class MirroredRing {
 public:
  // `size` bytes seen at data()[0, size) and again at data()[size, 2 * size); empty (data()
  // nullptr) where the system has no such mapping to give, where it refuses one, or where
  // `size` is not a multiple of its page.
  explicit MirroredRing(std::size_t size);
  ~MirroredRing();
  MirroredRing(const MirroredRing&) = delete;
  MirroredRing& operator=(const MirroredRing&) = delete;

  char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace instgen
