# 32-bit x86 Linux (x87 floating point), Debian's g++-i686-linux-gnu. Linked statically, so that
# the programs run on any x86-64 Linux without 32-bit libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(instgen_triple i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/../debian_cross.cmake)
