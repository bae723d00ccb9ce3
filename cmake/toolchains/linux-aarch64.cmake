# 64-bit ARM Linux, Debian's g++-aarch64-linux-gnu; run under qemu-user. Linked statically, so
# that qemu needs no sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
set(instgen_triple aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/../debian_cross.cmake)
