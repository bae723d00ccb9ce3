# Configures tests/subproject (a parent project using add_subdirectory) where find_package
# finds no CLI11, builds it and checks that the parent got the library alone: instgen::instgen,
# none of the programs, the command, the Python module or the tests, and no install rules.
# Arguments: -DSOURCE_DIR= -DWORK_DIR= and the compiler: -DCXX= -DCXX_FLAGS= -DLINK_FLAGS=
foreach(v SOURCE_DIR WORK_DIR CXX)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "${v} is required")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/subproject -B ${WORK_DIR} -DCMAKE_BUILD_TYPE=Release
    -DINSTGEN_SOURCE_DIR=${SOURCE_DIR} -DCMAKE_DISABLE_FIND_PACKAGE_CLI11=ON -DBUILD_TESTING=ON
    "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}")
string(REGEX MATCHALL "target: [^\n]+" targets "${out}")
if(NOT targets STREQUAL "target: instgen::instgen")
  message(FATAL_ERROR "the parent project got: ${targets}")
endif()
file(READ ${WORK_DIR}/instgen/cmake_install.cmake install_script)
file(GLOB_RECURSE sub_scripts ${WORK_DIR}/instgen/*/cmake_install.cmake)
foreach(script ${sub_scripts})
  file(READ ${script} more)
  string(APPEND install_script "${more}")
endforeach()
if(install_script MATCHES "file\\(INSTALL")
  message(FATAL_ERROR "the parent project got instgen's install rules")
endif()

run(${CMAKE_COMMAND} --build ${WORK_DIR} --target instance_stats)
run(${WORK_DIR}/instance_stats IV 300 7)
if(NOT out MATCHES "^items 300, total weight 300.00\n")
  message(FATAL_ERROR "unexpected output: ${out}")
endif()
message(STATUS "a parent project without CLI11 got the library alone, and built the example with it")
file(REMOVE_RECURSE ${WORK_DIR})
