# instgen_sanitizer_runtime(VAR): in a build with AddressSanitizer, the path of its shared
# runtime, which a program that loads the library without carrying the runtime (an
# interpreter, a JVM) needs preloaded; empty in any other build. Configuring fails when the
# compiler has none.
function(instgen_sanitizer_runtime var)
  set(${var} "" PARENT_SCOPE)
  if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*address")
    return()
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(name libclang_rt.asan-${CMAKE_SYSTEM_PROCESSOR}.so)
  else()
    set(name libasan.so)
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
    OUTPUT_VARIABLE runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${runtime}" OR NOT EXISTS "${runtime}")
    message(FATAL_ERROR "no ${name} for ${CMAKE_CXX_COMPILER}: a library built with AddressSanitizer cannot be loaded")
  endif()
  set(${var} "${runtime}" PARENT_SCOPE)
endfunction()
