# The driver's manual page and the Debian-format changelog, installed
# compressed as Debian wants them (gzip -9n: no name or time stamp inside,
# so the same bytes on every build).

# Who answers for the package. There is no published contact address, and
# none is invented here: a packager sets "Name <address>", which the
# package's Maintainer field and changelog then carry.
set(ROOTSCAN_DEBIAN_MAINTAINER "The rootscan developers" CACHE STRING
  "The Debian package's maintainer, as: Name <address>")
# The changelog's date: SOURCE_DATE_EPOCH where set (reproducible builds),
# else the time of configuring.
string(TIMESTAMP ROOTSCAN_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

configure_file(docs/rootscan.1.in "${PROJECT_BINARY_DIR}/rootscan.1" @ONLY)
configure_file(cmake/changelog.Debian.in "${PROJECT_BINARY_DIR}/changelog" @ONLY)

find_program(ROOTSCAN_GZIP gzip)
if(ROOTSCAN_GZIP)
  foreach(document rootscan.1 changelog)
    add_custom_command(OUTPUT "${PROJECT_BINARY_DIR}/${document}.gz"
      COMMAND "${ROOTSCAN_GZIP}" -9n -c "${PROJECT_BINARY_DIR}/${document}" > "${PROJECT_BINARY_DIR}/${document}.gz"
      DEPENDS "${PROJECT_BINARY_DIR}/${document}" VERBATIM)
  endforeach()
  add_custom_target(rootscan_documentation ALL DEPENDS "${PROJECT_BINARY_DIR}/rootscan.1.gz"
    "${PROJECT_BINARY_DIR}/changelog.gz")
  set(ROOTSCAN_DOCUMENT_SUFFIX .gz)
else()
  # man reads a page uncompressed as well.
  set(ROOTSCAN_DOCUMENT_SUFFIX "")
endif()
install(FILES "${PROJECT_BINARY_DIR}/rootscan.1${ROOTSCAN_DOCUMENT_SUFFIX}" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${PROJECT_BINARY_DIR}/changelog${ROOTSCAN_DOCUMENT_SUFFIX}" DESTINATION ${CMAKE_INSTALL_DOCDIR})
