# Installs the build into a fresh prefix, builds examples/ against the installed package with
# find_package(instgen), and checks that the example and the installed command agree.
# Arguments: -DBUILD_DIR= -DSOURCE_DIR= -DWORK_DIR= and the compiler: -DCXX= -DCXX_FLAGS= -DLINK_FLAGS=
foreach(v BUILD_DIR SOURCE_DIR WORK_DIR)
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
foreach(f bin/instgen include/instgen/instgen.hpp include/instgen/version.hpp lib/libinstgen.a
        lib/cmake/instgen/instgenConfig.cmake)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
# Nothing of the generator's private headers goes out.
file(GLOB_RECURSE private ${prefix}/include/generator/* ${prefix}/include/types/*)
if(private)
  message(FATAL_ERROR "private headers installed: ${private}")
endif()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples -B ${WORK_DIR}/build -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_PREFIX_PATH=${prefix} "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)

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
message(STATUS "example built against the installed package:\n${drawn}")
file(REMOVE_RECURSE ${WORK_DIR})
