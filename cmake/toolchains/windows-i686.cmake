# 32-bit Windows, the home platform, Debian's mingw-w64 with POSIX threads (the win32-thread
# compilers lack std::thread); run under Wine with a 32-bit prefix. Linked statically: the
# programs need no DLL beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(instgen_triple i686-w64-mingw32)
set(instgen_compiler_suffix -posix)
include(${CMAKE_CURRENT_LIST_DIR}/../debian_cross.cmake)
