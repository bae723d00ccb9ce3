# Read by cpack before it makes the packages: refuses what would make packages Debian does
# not accept.
if(CPACK_GENERATOR STREQUAL "DEB")
  if(NOT CPACK_DEBIAN_PACKAGE_MAINTAINER)
    message(FATAL_ERROR "the packages need a maintainer: configure with "
      "-DINSTGEN_PACKAGE_MAINTAINER=\"Name <address>\" (or set DEBEMAIL and DEBFULLNAME)")
  endif()
  if(NOT CPACK_INSTGEN_PREFIX STREQUAL "/usr")
    message(FATAL_ERROR "Debian packages install under /usr: configure with "
      "-DCMAKE_INSTALL_PREFIX=/usr (the library then goes to the multiarch folder), not "
      "${CPACK_INSTGEN_PREFIX}")
  endif()
endif()
