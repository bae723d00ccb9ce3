# The instance types and the canonical set, read from their one home in the C++ headers:
#   INSTGEN_TYPES                the tags of include/instgen/types.def, in its order
#   INSTGEN_CANONICAL_SIZES      canonical_sizes of include/instgen/type.hpp
#   INSTGEN_CANONICAL_INSTANCES  canonical_instances of include/instgen/type.hpp
#   INSTGEN_CANONICAL_FILES      the names of the canonical files, by type, then N, then instance
#   INSTGEN_PROGRAM_NAMES        gen_<tag>_<N>, one per type and canonical size
set(types_def ${PROJECT_SOURCE_DIR}/include/instgen/types.def)
set(type_hpp ${PROJECT_SOURCE_DIR}/include/instgen/type.hpp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${types_def} ${type_hpp})

file(STRINGS ${types_def} type_lines REGEX "^INSTGEN_TYPE")
set(INSTGEN_TYPES "")
foreach(line ${type_lines})
  if(NOT line MATCHES "^INSTGEN_TYPE\\(([IVXLCDM]+)\\)$")
    message(FATAL_ERROR "include/instgen/types.def: '${line}' is not INSTGEN_TYPE(tag) with an "
      "upper-case Roman numeral as its tag")
  endif()
  list(APPEND INSTGEN_TYPES ${CMAKE_MATCH_1})
endforeach()
if(NOT INSTGEN_TYPES)
  message(FATAL_ERROR "include/instgen/types.def lists no type")
endif()

file(STRINGS ${type_hpp} sizes_line REGEX "canonical_sizes\\[\\] =")
file(STRINGS ${type_hpp} instances_line REGEX "canonical_instances =")
if(NOT sizes_line MATCHES "= {([0-9, ]+)}")
  message(FATAL_ERROR "include/instgen/type.hpp: no line 'canonical_sizes[] = {N, ...};'")
endif()
string(REPLACE "," ";" INSTGEN_CANONICAL_SIZES "${CMAKE_MATCH_1}")
list(TRANSFORM INSTGEN_CANONICAL_SIZES STRIP)
if(NOT instances_line MATCHES "= ([0-9]+)")
  message(FATAL_ERROR "include/instgen/type.hpp: no line 'canonical_instances = COUNT;'")
endif()
set(INSTGEN_CANONICAL_INSTANCES ${CMAKE_MATCH_1})

set(INSTGEN_CANONICAL_FILES "")
set(INSTGEN_PROGRAM_NAMES "")
foreach(type ${INSTGEN_TYPES})
  foreach(n ${INSTGEN_CANONICAL_SIZES})
    list(APPEND INSTGEN_PROGRAM_NAMES gen_${type}_${n})
    foreach(tt RANGE 1 ${INSTGEN_CANONICAL_INSTANCES})
      list(APPEND INSTGEN_CANONICAL_FILES ${type}_${n}_${tt}.txt)
    endforeach()
  endforeach()
endforeach()
