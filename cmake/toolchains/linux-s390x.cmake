# IBM Z Linux (big-endian), Debian's g++-s390x-linux-gnu; run under qemu-user. Linked
# statically, so that qemu needs no sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x)
set(instgen_triple s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/../debian_cross.cmake)
