# The shell completion scripts of the instgen command, written by the command itself
# (`instgen completion SHELL`, from its own parser) and installed where each shell looks for
# them. In script mode (-P), writes them: cmake -DINSTGEN=PATH [-DEMULATOR=...] -DOUT_DIR=DIR.
#
# The shells, each as SHELL:FILE:FOLDER (under the data folder, share/).
set(INSTGEN_COMPLETIONS
  "bash:instgen:bash-completion/completions"
  "zsh:_instgen:zsh/vendor-completions"
  "fish:instgen.fish:fish/vendor_completions.d")

if(CMAKE_SCRIPT_MODE_FILE)
  foreach(entry IN LISTS INSTGEN_COMPLETIONS)
    string(REPLACE ":" ";" entry "${entry}")
    list(GET entry 0 shell)
    list(GET entry 1 file)
    execute_process(COMMAND ${EMULATOR} ${INSTGEN} completion ${shell}
      OUTPUT_FILE ${OUT_DIR}/${file} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "instgen completion ${shell} failed: ${status}")
    endif()
  endforeach()
  return()
endif()

# instgen_completion(TARGET COMPONENT): the scripts of the command TARGET, made after it is
# built (where it can be run: not in a cross build without an emulator) into
# build/completion, and installed with COMPONENT when INSTGEN_INSTALL is on.
function(instgen_completion target component)
  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    message(STATUS "instgen: no shell completion scripts (the command cannot run here)")
    return()
  endif()
  set(dir ${PROJECT_BINARY_DIR}/completion)
  set(outputs "")
  foreach(entry IN LISTS INSTGEN_COMPLETIONS)
    string(REPLACE ":" ";" entry "${entry}")
    list(GET entry 1 file)
    list(GET entry 2 folder)
    list(APPEND outputs ${dir}/${file})
    if(INSTGEN_INSTALL)
      install(FILES ${dir}/${file} DESTINATION ${CMAKE_INSTALL_DATADIR}/${folder}
        COMPONENT ${component})
    endif()
  endforeach()
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -DINSTGEN=$<TARGET_FILE:${target}>
            "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" -DOUT_DIR=${dir}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    DEPENDS ${target} ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    COMMENT "Writing the shell completion scripts of ${target}" VERBATIM)
  add_custom_target(${target}_completion ALL DEPENDS ${outputs})
endfunction()
