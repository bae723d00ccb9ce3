# The Debian packages: `cpack -G DEB` in a build folder configured with
# -DCMAKE_INSTALL_PREFIX=/usr (so that the library goes to the multiarch folder
# lib/<triplet>) makes, from the install components,
#   instgen           (programs)  the programs and the instgen command, with man pages;
#   libinstgen-dev    (dev)       headers, the library, the CMake package and instgen.pc;
#   libinstgen<SOVER> (runtime)   the shared library, when built with BUILD_SHARED_LIBS=ON;
#   python3-instgen   (python)    the Python module, when built with INSTGEN_PYTHON=ON
#                                 (-DINSTGEN_PYTHON_INSTALL_DIR=lib/python3/dist-packages for
#                                 Debian's python3).
# Each holds /usr/share/doc/PACKAGE/copyright and changelog.Debian.gz. The runtime libraries
# the binaries need (libc, libstdc++, the codecs' libraries) are found by dpkg-shlibdeps.
set(INSTGEN_PACKAGE_MAINTAINER "" CACHE STRING
  "The packages' maintainer, as \"Name <address>\" (default: $DEBFULLNAME <$DEBEMAIL>)")
if(NOT INSTGEN_PACKAGE_MAINTAINER AND DEFINED ENV{DEBEMAIL})
  set(name "$ENV{DEBFULLNAME}")
  if(NOT name)
    set(name "The instgen developers")
  endif()
  set(INSTGEN_PACKAGE_MAINTAINER "${name} <$ENV{DEBEMAIL}>" CACHE STRING "" FORCE)
endif()
set(INSTGEN_DEBIAN_REVISION 1 CACHE STRING "The Debian revision of the packages' version")
set(INSTGEN_DEBIAN_VERSION ${PROJECT_VERSION}-${INSTGEN_DEBIAN_REVISION})

set(package_programs instgen)
set(package_dev libinstgen-dev)
set(package_runtime libinstgen${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
set(package_python python3-instgen)
# A build can take in the shared library of a second build (BUILD_SHARED_LIBS=ON, same
# prefix), so that libinstgen-dev offers both kinds and the runtime package holds the shared
# one.
set(INSTGEN_PACKAGE_SHARED_BUILD "" CACHE PATH
  "A build of the shared library whose runtime and development files the packages take in too")
set(components programs dev)
if(BUILD_SHARED_LIBS OR INSTGEN_PACKAGE_SHARED_BUILD)
  list(APPEND components runtime)
endif()
if(INSTGEN_PYTHON)
  list(APPEND components python)
endif()

# The copyright file and the changelog (gzipped, without name or time in its header, as
# Debian wants it) in each package's documentation folder. The changelog's date is the
# build's, or SOURCE_DATE_EPOCH's for a reproducible one.
string(TIMESTAMP INSTGEN_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(doc_build ${PROJECT_BINARY_DIR}/packaging)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${doc_build}/changelog @ONLY)
find_program(INSTGEN_GZIP gzip)
if(INSTGEN_GZIP)
  add_custom_command(OUTPUT ${doc_build}/changelog.Debian.gz
    COMMAND ${INSTGEN_GZIP} -9nc ${doc_build}/changelog > ${doc_build}/changelog.Debian.gz
    DEPENDS ${doc_build}/changelog VERBATIM)
  add_custom_target(package_changelog ALL DEPENDS ${doc_build}/changelog.Debian.gz)
endif()
foreach(component ${components})
  set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package_${component}})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${doc_dir} COMPONENT ${component})
  if(INSTGEN_GZIP)
    install(FILES ${doc_build}/changelog.Debian.gz DESTINATION ${doc_dir} COMPONENT ${component})
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/CITATION.cff DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/instgen
  COMPONENT programs)
# The pages, README.md and docs/ in the same tree (so that their links lead on), each page
# gzipped as Debian wants documentation, the pictures as they are. The changelog of the
# releases goes beside them as changelog.gz, the name Debian gives an upstream changelog.
if(INSTGEN_GZIP)
  file(GLOB doc_pages CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
    ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/*.md)
  set(doc_files "")
  foreach(page ${doc_pages} CHANGELOG.md)
    set(gz ${doc_build}/doc/${page}.gz)
    if(page STREQUAL "CHANGELOG.md")
      set(gz ${doc_build}/doc/changelog.gz)
    endif()
    get_filename_component(gz_dir ${gz} DIRECTORY)
    add_custom_command(OUTPUT ${gz}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${gz_dir}
      COMMAND ${INSTGEN_GZIP} -9nc ${PROJECT_SOURCE_DIR}/${page} > ${gz}
      DEPENDS ${PROJECT_SOURCE_DIR}/${page} VERBATIM)
    list(APPEND doc_files ${gz})
    get_filename_component(page_dir ${page} DIRECTORY)
    install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/instgen/${page_dir} COMPONENT programs)
  endforeach()
  add_custom_target(package_docs ALL DEPENDS ${doc_files})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/instances DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/instgen/docs
    COMPONENT programs FILES_MATCHING PATTERN "*.svg")
endif()

set(CPACK_PACKAGE_NAME instgen)
set(CPACK_PACKAGE_VENDOR "The instgen developers")
set(CPACK_PACKAGE_CONTACT "${INSTGEN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${INSTGEN_PACKAGE_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${components})
if(INSTGEN_PACKAGE_SHARED_BUILD)
  set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};instgen;ALL;/" "${INSTGEN_PACKAGE_SHARED_BUILD};instgen;ALL;/")
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${INSTGEN_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The maintainer is checked when the packages are made, not when a build is configured.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package_check_settings.cmake)
set(CPACK_INSTGEN_PREFIX ${CMAKE_INSTALL_PREFIX})

foreach(component ${components})
  string(TOUPPER ${component} c)
  set(CPACK_DEBIAN_${c}_PACKAGE_NAME ${package_${component}})
endforeach()

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION "benchmark instance files, byte for byte as first written
The programs gen_TYPE_N, one for each instance type and size, that write the
benchmark instance files exactly as the original 32-bit programs did, and the
instgen command, which writes any selection of the instances
(plain or compressed), verifies files and folders against them and lists
them with their sizes or SHA-256 sums.")

set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION "benchmark instances of the instgen programs - C and C++ library
A C++20 library that draws the instances of the instgen programs from
their random streams, streams them row by row, and loads instance files,
plain or compressed, with a C interface (instgen.h) for C and the languages
that call C. This package holds the headers, the library, its CMake package
(find_package(instgen)) and its pkg-config file.")
# instgen.pc requires the codecs' modules and the CMake package finds their libraries (and
# libdeflate by pkg-config): the development package of each codec the library was built
# with (its instgen_codec() line in lib/CMakeLists.txt names it), and pkg-config.
get_property(codec_dev_packages GLOBAL PROPERTY INSTGEN_CODEC_DEV_PACKAGES)
list(JOIN codec_dev_packages ", " CPACK_DEBIAN_DEV_PACKAGE_DEPENDS)
string(APPEND CPACK_DEBIAN_DEV_PACKAGE_DEPENDS ", pkg-config")
if("runtime" IN_LIST components)
  string(APPEND CPACK_DEBIAN_DEV_PACKAGE_DEPENDS ", ${package_runtime} (= ${INSTGEN_DEBIAN_VERSION})")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "benchmark instances of the instgen programs - shared library
The shared library of instgen, which draws, streams and loads the benchmark
instances of the instgen programs.")
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  # The linker cache is updated by dpkg's trigger (CPack's postinst and postrm also call
  # ldconfig, which it offers no way to leave out).
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/triggers)
endif()

if(INSTGEN_PYTHON)
  execute_process(COMMAND ${Python_EXECUTABLE} -c "import sys; print('%d.%d' % sys.version_info[:2])"
    OUTPUT_VARIABLE python_version OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX MATCH "^([0-9]+)[.]([0-9]+)$" python_version "${python_version}")
  math(EXPR python_next_minor "${CMAKE_MATCH_2} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  # Built for one interpreter's ABI, with numpy.
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3 (>= ${python_version}~), python3 (<< ${CMAKE_MATCH_1}.${python_next_minor}), python3-numpy")
  # `python3 -m instgen` starts the command of the instgen package.
  set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "instgen")
  # The module's extras (pyproject.toml's optional dependencies but the test runner's), by
  # Debian's names for them: the conversions to_networkx() and to_scipy_sparse() need them.
  file(READ ${PROJECT_SOURCE_DIR}/pyproject.toml pyproject)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/pyproject.toml)
  string(REGEX MATCH "\n\\[project\\.optional-dependencies\\]\n(([a-z]+ = [^\n]*\n)*)" extras "${pyproject}")
  string(REGEX REPLACE "(^|\n)test = [^\n]*" "" extras "${CMAKE_MATCH_1}")
  string(REGEX MATCHALL "\"[A-Za-z0-9._-]+\"" extras "${extras}")
  list(TRANSFORM extras REPLACE "\"(.*)\"" "python3-\\1")
  string(TOLOWER "${extras}" extras)
  if(NOT extras)
    message(FATAL_ERROR "pyproject.toml: no optional dependencies for python3-instgen's Suggests")
  endif()
  list(JOIN extras ", " CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/python/prerm)
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION "benchmark instances of the instgen programs - Python 3 module
The Python module instgen: the benchmark instances of the instgen
programs as numpy arrays, drawn from their random streams or loaded from
instance files, and the files checked against them.")
endif()

include(CPack)
