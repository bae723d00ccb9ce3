# The Debian package: `cpack -G DEB` in a build folder makes instgen_VERSION_ARCH.deb of what
# `cmake --install` installs, under /usr. The runtime libraries it needs (libc, libstdc++,
# libzstd, zlib) are found by dpkg-shlibdeps from the programs themselves.
set(CPACK_PACKAGE_NAME instgen)
set(CPACK_PACKAGE_VENDOR "The instgen developers")
set(CPACK_PACKAGE_CONTACT "The instgen developers <instgen@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "benchmark instance files, byte for byte as the home platform writes them")
set(CPACK_PACKAGE_DESCRIPTION
  "Eight programs (gen_I_3000 ... gen_IV_5000) that write the 80 benchmark instance files \
exactly as the original 32-bit programs did, the instgen command that writes, verifies and \
lists them, and a static C++ library (CMake package and pkg-config file) that draws, streams \
and loads the instances.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Linking the static library needs the codecs' development files.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libzstd-dev, zlib1g-dev, pkg-config")
include(CPack)
