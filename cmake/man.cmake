# Manual pages, installed gzipped (as Debian wants them, without the gzip header's name and
# time, so that two builds give the same bytes) where gzip is found, else as they are.
#
# instgen_man_page(PAGE COMPONENT [NAME...]): installs PAGE (man/NAME.SECTION, or
# man/NAME.SECTION.in made into build/man/NAME.SECTION with the variables below) into the
# section's folder, and one link to it under each NAME, for a page that describes several
# commands.
#
# For the programs' page, from the table of types and the canonical set (instance_types.cmake):
#   MAN_PROGRAM_NAMES      the programs, "gen_I_3000, gen_I_5000, ..."
#   MAN_PROGRAM_SYNOPSIS   one ".B PROGRAM" line each, with ".br" between
#   MAN_TYPES              the tags, "(I, II or III)" in bold
#   MAN_SIZES              the canonical sizes, "3000 or 5000"
#   MAN_FIRST_PROGRAM_FILES  the first program's files without the instance, "I_3000"
find_program(INSTGEN_GZIP gzip)
mark_as_advanced(INSTGEN_GZIP)

# "A, B or C" of the items after OUT, each put in as FORMAT with @ITEM@ replaced, the
# separators as SEPARATOR and LAST (", " and " or " in plain text).
function(instgen_man_or out format separator last)
  set(text "")
  list(LENGTH ARGN count)
  set(i 0)
  foreach(item IN LISTS ARGN)
    math(EXPR i "${i} + 1")
    string(REPLACE "@ITEM@" "${item}" piece "${format}")
    if(i GREATER 1 AND i EQUAL count)
      string(APPEND text "${last}")
    elseif(i GREATER 1)
      string(APPEND text "${separator}")
    endif()
    string(APPEND text "${piece}")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
list(JOIN INSTGEN_PROGRAM_NAMES ", " MAN_PROGRAM_NAMES)
list(TRANSFORM INSTGEN_PROGRAM_NAMES PREPEND ".B " OUTPUT_VARIABLE synopsis)
list(JOIN synopsis "\n.br\n" MAN_PROGRAM_SYNOPSIS)
# .RB sets its words bold and roman by turns: each tag bold, the quoted separators roman.
instgen_man_or(types_text "@ITEM@" " \", \" " " \" or \" " ${INSTGEN_TYPES})
set(MAN_TYPES ".RB ( ${types_text} )")
instgen_man_or(MAN_SIZES "@ITEM@" ", " " or " ${INSTGEN_CANONICAL_SIZES})
list(GET INSTGEN_TYPES 0 first_type)
list(GET INSTGEN_CANONICAL_SIZES 0 first_size)
set(MAN_FIRST_PROGRAM_FILES ${first_type}_${first_size})

function(instgen_man_page page component)
  if(page MATCHES "[.]in$")
    get_filename_component(file ${page} NAME_WLE)
    set(source ${PROJECT_BINARY_DIR}/man/${file})
    configure_file(${PROJECT_SOURCE_DIR}/${page} ${source} @ONLY)
  else()
    get_filename_component(file ${page} NAME)
    set(source ${PROJECT_SOURCE_DIR}/${page})
  endif()
  string(REGEX MATCH "[1-9]$" section "${file}")
  set(dir ${PROJECT_BINARY_DIR}/man)
  set(suffix "")
  set(installed ${source})
  if(INSTGEN_GZIP)
    set(suffix .gz)
    set(installed ${dir}/${file}.gz)
    add_custom_command(OUTPUT ${installed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${INSTGEN_GZIP} -9nc ${source} > ${installed}
      DEPENDS ${source} VERBATIM)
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
