# The npm package from a native build: the `npm` target makes it with scripts/npm.sh (its own
# Emscripten build in wasm/), and with the tests on, ctest builds it and runs its Node tests
# (js/test/) against the native command. Found only with Emscripten and Node; CI (CI=true)
# must have them, so that it never skips the tests silently.
find_program(INSTGEN_EMCC emcc)
find_program(INSTGEN_EMCMAKE emcmake)
find_program(INSTGEN_NODE node)
find_program(INSTGEN_NPM npm)
set(wasm_dir ${PROJECT_BINARY_DIR}/wasm)
if(NOT (INSTGEN_EMCC AND INSTGEN_EMCMAKE AND INSTGEN_NODE AND INSTGEN_NPM))
  instgen_left_out("the npm package needs emcc, emcmake, node and npm")
endif()
add_custom_target(npm COMMAND ${PROJECT_SOURCE_DIR}/scripts/npm.sh ${wasm_dir} USES_TERMINAL
  COMMENT "The npm package (in ${wasm_dir})")
if(BUILD_TESTING AND INSTGEN_TOOL)
  add_test(NAME npm_build COMMAND ${PROJECT_SOURCE_DIR}/scripts/npm.sh ${wasm_dir})
  set_tests_properties(npm_build PROPERTIES FIXTURES_SETUP npm_package TIMEOUT 900)
  # value_digest (the native digests of generated arrays) where the tests of the C interface
  # build it.
  set(digest "")
  if(TARGET value_digest)
    set(digest ";INSTGEN_VALUE_DIGEST=$<TARGET_FILE:value_digest>")
  endif()
  add_test(NAME npm_package COMMAND ${INSTGEN_NODE} --test ${CMAKE_CURRENT_LIST_DIR}/test/)
  set_tests_properties(npm_package PROPERTIES FIXTURES_REQUIRED npm_package TIMEOUT 900
    ENVIRONMENT "INSTGEN_PACKAGE=${wasm_dir}/build/js/package;INSTGEN_COMMAND=$<TARGET_FILE:instgen>;INSTGEN_SUMS=${PROJECT_SOURCE_DIR}/lib/canonical.sha256${digest}")
endif()
