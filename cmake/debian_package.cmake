# A Debian package of everything that is installed:
#
#   cmake -S . -B build/deb -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DROOTSCAN_BUILD_TESTS=OFF
#   cmake --build build/deb && (cd build/deb && cpack -G DEB)
#
# The package installs under the prefix the build was configured for, so
# that the pkg-config file, which names the prefix, is right in it; a
# package for Debian is configured with /usr.

set(CPACK_PACKAGE_NAME rootscan)
set(CPACK_PACKAGE_VENDOR "The rootscan developers")
set(CPACK_PACKAGE_CONTACT "The rootscan developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES ON)
# A source package (cpack --config CPackSourceConfig.cmake) leaves out the
# repository and the build trees.
# A regular expression each, written without a backslash: CPack writes them
# into CPackSourceConfig.cmake, whose reading would take "\\." for an escape.
set(CPACK_SOURCE_IGNORE_FILES "/[.]git" "/build/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
# Set by cmake/documentation.cmake, which the changelog shares.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ROOTSCAN_DEBIAN_MAINTAINER}")
if(BUILD_SHARED_LIBS)
  set(ROOTSCAN_LIBRARY_KIND shared)
else()
  set(ROOTSCAN_LIBRARY_KIND static)
endif()
# CPack puts the summary above this and indents it as Debian's control file
# wants; an empty line separates paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "rootscan is a small, exact C++20 numerical toolkit: a counted array of
doubles with element-wise arithmetic, norms, distances and a text form,
and bracketed root finding (scan, bisection, secant, Newton, and methods
guarded by bisection). Results are IEEE double to the last bit at every
optimisation level.

This package holds the ${ROOTSCAN_LIBRARY_KIND} libraries, their headers, a CMake package
(find_package(rootscan)), a pkg-config file and the rootscan driver.")
# Depends from what the installed programs and shared libraries link
# (dpkg-shlibdeps, from dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
