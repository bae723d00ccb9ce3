# Installs the build into a fresh prefix, builds examples/ against the installed package with
# find_package(instgen), and checks that the example and the installed command agree.
# Arguments: -DBUILD_DIR= -DSOURCE_DIR= -DWORK_DIR= -DSHARED= (the kind of library built)
# -DSONAME= (the shared library's, for SHARED) and the compilers: -DCXX= -DCXX_FLAGS= -DCC=
# -DLINK_FLAGS= -DC_LINK_FLAGS= (a list)
foreach(v BUILD_DIR SOURCE_DIR WORK_DIR SHARED CC)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "${v} is required")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
    WORKING_DIRECTORY ${WORK_DIR})
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
if(SHARED)
  set(library lib/${SONAME} lib/cmake/instgen/instgen-shared-targets.cmake)
else()
  set(library lib/libinstgen.a lib/cmake/instgen/instgen-static-targets.cmake)
endif()
foreach(f bin/instgen include/instgen/instgen.hpp include/instgen/version.hpp include/instgen/instgen.h
        include/instgen/version.h ${library}
        lib/cmake/instgen/instgenConfig.cmake lib/pkgconfig/instgen.pc)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
# Only the library goes out: no internal target, and no private header.
file(GLOB exported ${prefix}/lib/cmake/instgen/instgen-*-targets.cmake)
file(READ ${exported} targets)
string(REGEX MATCHALL "add_library\\([^ ]+" added "${targets}")
if(NOT added STREQUAL "add_library(instgen::instgen")
  message(FATAL_ERROR "exported targets: ${added}")
endif()
file(GLOB_RECURSE private ${prefix}/include/generator/* ${prefix}/include/types/* ${prefix}/include/lib/*
  ${prefix}/include/platform/*)
if(private)
  message(FATAL_ERROR "private headers installed: ${private}")
endif()

# The shared library exports its API alone: a program that reaches for an internal function
# (the generator's file names) does not link, where one using the API does.
if(SHARED)
  foreach(call internal public)
    if(call STREQUAL internal)
      set(body "namespace instgen { std::string file_name(Type, int, int); }
int main() { return instgen::file_name(instgen::Type::I, 3, 1).size() == 0; }\n")
    else()
      set(body "int main() { return instgen::instance_file_name({instgen::Type::I, 3, 1, 3}).size() == 0; }\n")
    endif()
    file(WRITE ${WORK_DIR}/${call}.cpp "#include <instgen/instgen.hpp>\n#include <string>\n${body}")
    separate_arguments(flags UNIX_COMMAND "${CXX_FLAGS} ${LINK_FLAGS}")
    execute_process(COMMAND ${CXX} -std=c++20 ${flags} -I${prefix}/include ${WORK_DIR}/${call}.cpp
        -o ${WORK_DIR}/${call} ${prefix}/lib/${SONAME}
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(call STREQUAL internal AND (rc EQUAL 0 OR NOT err MATCHES "file_name"))
      message(FATAL_ERROR "an internal function of the shared library is reachable (${rc}): ${err}")
    elseif(call STREQUAL public AND NOT rc EQUAL 0)
      message(FATAL_ERROR "the shared library's API does not link: ${err}")
    endif()
  endforeach()
endif()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples -B ${WORK_DIR}/build -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_PREFIX_PATH=${prefix} "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_C_COMPILER=${CC}" "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)

if(SHARED)
  file(GET_RUNTIME_DEPENDENCIES EXECUTABLES ${WORK_DIR}/build/instance_stats
    RESOLVED_DEPENDENCIES_VAR resolved UNRESOLVED_DEPENDENCIES_VAR unresolved
    DIRECTORIES ${prefix}/lib)
  if(NOT resolved MATCHES "/${SONAME}(;|$)")
    message(FATAL_ERROR "the example does not use ${SONAME}: ${resolved} ${unresolved}")
  endif()
endif()

# Type IV values are exact small integers, so drawn and read back they count the same.
run(${WORK_DIR}/build/instance_stats IV 300 7)
set(drawn "${out}")
run(${prefix}/bin/instgen generate --type IV --n 300 --instances 7 --compress zst --out ${WORK_DIR})
run(${WORK_DIR}/build/instance_stats ${WORK_DIR}/IV_300_7.txt.zst)
if(NOT drawn STREQUAL out)
  message(FATAL_ERROR "drawn and loaded instances differ:\n${drawn}\n${out}")
endif()
if(NOT drawn MATCHES "^items 300, total weight 300.00\npairs: [0-9]+ negative, [0-9]+ zero, [0-9]+ positive")
  message(FATAL_ERROR "unexpected output: ${drawn}")
endif()
# The C example, built by find_package as the C++ one and by pkg-config (--static for a
# static library, which links the C++ runtime through Libs.private), says the same.
set(c_examples ${WORK_DIR}/build/instance_stats_c)
find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
  set(static "")
  if(NOT SHARED)
    set(static --static)
  endif()
  set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
  run(${PKG_CONFIG} --cflags --libs ${static} instgen)
  separate_arguments(pc_flags UNIX_COMMAND "${out}")
  run(${CC} -std=c99 -Wall -Wextra -pedantic -Werror ${SOURCE_DIR}/examples/c/instance_stats.c
      -o ${WORK_DIR}/instance_stats_pc ${pc_flags} ${C_LINK_FLAGS} -Wl,-rpath,${prefix}/lib)
  list(APPEND c_examples ${WORK_DIR}/instance_stats_pc)
endif()
foreach(exe IN LISTS c_examples)
  foreach(args "IV;300;7" "${WORK_DIR}/IV_300_7.txt.zst")
    run(${exe} ${args})
    if(NOT out STREQUAL drawn)
      message(FATAL_ERROR "${exe} ${args} says otherwise than the C++ example:\n${out}\n${drawn}")
    endif()
  endforeach()
endforeach()
message(STATUS "example built against the installed package:\n${drawn}")
file(REMOVE_RECURSE ${WORK_DIR})
