// The Windows side of platform/ring.hpp: no ring (placing two views of one section next to
// each other takes VirtualAlloc2, which older Windows lacks); the writer keeps its plain
// buffer.
#include "platform/ring.hpp"

namespace instgen {

MirroredRing::MirroredRing(std::size_t) {}
MirroredRing::~MirroredRing() = default;

}  // namespace instgen
