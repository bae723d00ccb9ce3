# 64-bit RISC-V Linux, Debian's g++-riscv64-linux-gnu; run under qemu-user. Linked statically, so
# that qemu needs no sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-riscv64)
set(instgen_triple riscv64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/../debian_cross.cmake)
