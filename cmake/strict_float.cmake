# The core must keep the sign of zero (generator/strict_float.hpp refuses what the compiler
# announces by its macros). Clang announces nothing for -funsafe-math-optimizations or
# -fno-signed-zeros, nor for -ffast-math or -ffp-model=fast once -fno-finite-math-only follows
# them, so those are refused here when the build's flags hold them. GCC announces each.
# Flags given with the compiler itself (CXX="clang++ -ffast-math", or a compiler given as a
# list) are not in CMAKE_CXX_FLAGS: CMake keeps them in CMAKE_CXX_COMPILER_ARG1.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
  set(flags " ${CMAKE_CXX_COMPILER_ARG1} ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type}} ")
  string(REPLACE ";" " " flags "${flags}")
  foreach(flag -ffast-math -Ofast -ffp-model=fast -funsafe-math-optimizations -fno-signed-zeros)
    string(FIND "${flags}" " ${flag} " at)
    if(at GREATER_EQUAL 0)
      message(FATAL_ERROR "instgen's core must keep the sign of zero: build it without ${flag} "
        "(Clang does not say when it is on, so the build's flags are checked)")
    endif()
  endforeach()
endif()
