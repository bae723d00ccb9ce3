# Manual pages, installed gzipped (as Debian wants them, without the gzip header's name and
# time, so that two builds give the same bytes) where gzip is found, else as they are.
#
# instgen_man_page(PAGE COMPONENT [NAME...]): installs PAGE (man/NAME.SECTION) into the
# section's folder, and one link to it under each NAME, for a page that describes several
# commands.
find_program(INSTGEN_GZIP gzip)
mark_as_advanced(INSTGEN_GZIP)

function(instgen_man_page page component)
  get_filename_component(file ${page} NAME)
  string(REGEX MATCH "[1-9]$" section "${file}")
  set(dir ${PROJECT_BINARY_DIR}/man)
  set(suffix "")
  set(installed ${PROJECT_SOURCE_DIR}/${page})
  if(INSTGEN_GZIP)
    set(suffix .gz)
    set(installed ${dir}/${file}.gz)
    add_custom_command(OUTPUT ${installed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${INSTGEN_GZIP} -9nc ${PROJECT_SOURCE_DIR}/${page} > ${installed}
      DEPENDS ${PROJECT_SOURCE_DIR}/${page} VERBATIM)
    string(MAKE_C_IDENTIFIER "man_${file}" target)
    add_custom_target(${target} ALL DEPENDS ${installed})
  endif()
  install(FILES ${installed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
  foreach(name IN LISTS ARGN)
    set(link ${dir}/links/${name}.${section}${suffix})
    file(MAKE_DIRECTORY ${dir}/links)
    file(CREATE_LINK ${file}${suffix} ${link} SYMBOLIC)
    install(FILES ${link} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
  endforeach()
endfunction()
