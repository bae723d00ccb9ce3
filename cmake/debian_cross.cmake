# What every Debian cross toolchain of cmake/toolchains/ shares: the compilers named by the
# target's triple, the target's own root for libraries, headers and packages, and static
# linking, so that the programs run on the target (or under its emulator) with no library
# beside them. A toolchain sets CMAKE_SYSTEM_NAME, CMAKE_SYSTEM_PROCESSOR, instgen_triple and
# (for mingw-w64's POSIX-thread compilers) instgen_compiler_suffix, then includes this file.
set(CMAKE_C_COMPILER ${instgen_triple}-gcc${instgen_compiler_suffix})
set(CMAKE_CXX_COMPILER ${instgen_triple}-g++${instgen_compiler_suffix})
set(CMAKE_FIND_ROOT_PATH /usr/${instgen_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
