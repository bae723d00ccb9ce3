# Some targets (64-bit RISC-V with GCC, among others) have no instructions for atomics smaller
# than a word, and the compiler calls libatomic for them (__atomic_exchange_1): a program using
# such atomics is linked here, and libatomic is added where it does not link without.
# INSTGEN_ATOMIC_LIBRARY is then "atomic", or empty where nothing is needed.
include(CheckCXXSourceCompiles)
set(instgen_atomic_program [[
#include <atomic>
#include <cstdint>
std::atomic<bool> flag{false};
std::atomic<std::uint8_t> byte{0};
std::atomic<std::uint16_t> half{0};
std::atomic<std::uint64_t> word{0};
int main(int argc, char**) {
  byte.fetch_add(1);
  half.fetch_or(2);
  word.fetch_add(static_cast<std::uint64_t>(argc));
  return flag.exchange(argc > 1) ? 1 : 0;
}
]])
check_cxx_source_compiles("${instgen_atomic_program}" INSTGEN_ATOMICS_LINK_ALONE)
set(INSTGEN_ATOMIC_LIBRARY "")
if(NOT INSTGEN_ATOMICS_LINK_ALONE)
  set(CMAKE_REQUIRED_LIBRARIES atomic)
  check_cxx_source_compiles("${instgen_atomic_program}" INSTGEN_ATOMICS_LINK_WITH_LIBATOMIC)
  unset(CMAKE_REQUIRED_LIBRARIES)
  if(NOT INSTGEN_ATOMICS_LINK_WITH_LIBATOMIC)
    message(FATAL_ERROR "A program using std::atomic links neither alone nor with libatomic: "
      "install the compiler's libatomic (see CMakeFiles/CMakeError.log)")
  endif()
  set(INSTGEN_ATOMIC_LIBRARY atomic)
endif()
