# cmake --install: the programs and the data set in
# PREFIX/${WAYLINE_INSTALL_PROGRAM_DIR}, a directory named wayline, so that
# the program takes its parent, PREFIX/lib/wayline, as its drive root and
# finds "\wayline\..." there with nothing set; PREFIX/bin/wayline is a
# relative link to it (the program follows the link to its real place).
# Scratch, report and job files go to the directory it is run in, as ever.
# The data set files are installed by builder/CMakeLists.txt.
#
# cpack -G DEB in the build directory makes wayline_<version>_<arch>.deb of
# the same files under /usr.

install(TARGETS wayline instmsg filejoin wayline-serve
        RUNTIME DESTINATION ${WAYLINE_INSTALL_PROGRAM_DIR})

set(wayline_link_dir ${CMAKE_BINARY_DIR}/install-links)
file(MAKE_DIRECTORY ${wayline_link_dir})
foreach(program wayline wayline-serve)
  file(RELATIVE_PATH wayline_link_target /prefix/bin /prefix/${WAYLINE_INSTALL_PROGRAM_DIR}/${program})
  file(CREATE_LINK ${wayline_link_target} ${wayline_link_dir}/${program} SYMBOLIC)
  install(FILES ${wayline_link_dir}/${program} DESTINATION bin)
endforeach()

# The manual pages, compressed as Debian keeps manual pages (gzip -n: no name
# or time stamp, the same bytes every build).
# The pages carry the product's version (@PROJECT_VERSION@ in their title
# lines), filled in here.
find_program(WAYLINE_GZIP gzip)
foreach(page wayline wayline-serve)
  set(wayline_man_page ${CMAKE_BINARY_DIR}/man/${page}.1)
  configure_file(${CMAKE_SOURCE_DIR}/man/${page}.1 ${wayline_man_page} @ONLY)
  if(WAYLINE_GZIP)
    set(wayline_man_installed ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
    add_custom_command(
      OUTPUT ${wayline_man_installed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${WAYLINE_GZIP} -9 -n -c ${wayline_man_page} > ${wayline_man_installed}
      DEPENDS ${wayline_man_page}
      COMMENT "Compressing the manual page ${page}(1)")
    add_custom_target(man_page_${page} ALL DEPENDS ${wayline_man_installed})
  else()
    set(wayline_man_installed ${wayline_man_page})
  endif()
  install(FILES ${wayline_man_installed} DESTINATION share/man/man1)
endforeach()
# The maintainer named by the package and its changelog: set it to whoever
# builds and ships the package.
set(WAYLINE_PACKAGE_MAINTAINER "The Wayline project <wayline@example.org>" CACHE STRING
    "Maintainer of the Debian package: Name <address>")
# The changelog of a native package, as Debian keeps it (gzip -9 -n).
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
set(wayline_changelog ${CMAKE_BINARY_DIR}/packaging/changelog)
if(WAYLINE_GZIP)
  set(wayline_changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
  add_custom_command(
    OUTPUT ${wayline_changelog}
    COMMAND ${WAYLINE_GZIP} -9 -n -c ${CMAKE_BINARY_DIR}/packaging/changelog > ${wayline_changelog}
    DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
    COMMENT "Compressing the changelog")
  add_custom_target(changelog ALL DEPENDS ${wayline_changelog})
endif()
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/packaging/copyright
              ${wayline_changelog}
        DESTINATION share/doc/wayline)
# What lintian is to know of the package: the zip code index is no archive.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides DESTINATION share/lintian/overrides
        RENAME wayline)

# The system service: a systemd unit that runs PREFIX/bin/wayline-serve as a
# user made for each run, with the usual hardening, its settings read from
# /etc/default/wayline-serve. Installed, not enabled.
# The unit is made at install time, for the prefix installed to (a place of
# its own for each, so that two installs at once do not meet).
install(CODE "
  file(READ \"${CMAKE_SOURCE_DIR}/packaging/wayline-serve.service\" wayline_unit)
  string(REPLACE \"@PREFIX@\" \"\${CMAKE_INSTALL_PREFIX}\" wayline_unit \"\${wayline_unit}\")
  string(MD5 wayline_unit_place \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(wayline_unit_dir \"${CMAKE_BINARY_DIR}/packaging/unit-\${wayline_unit_place}\")
  file(WRITE \"\${wayline_unit_dir}/wayline-serve.service\" \"\${wayline_unit}\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\" TYPE FILE
       FILES \"\${wayline_unit_dir}/wayline-serve.service\")")

# --- The Debian package --------------------------------------------------------

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wayline)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Wayline project")
set(CPACK_PACKAGE_CONTACT "${WAYLINE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "highway routes and mileages in the contiguous United States")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Wayline finds practical or shortest highway routes between zip codes or\n"
  "cities of the 48 contiguous states and shows the mileage of every leg,\n"
  "a route report and a report of the miles per state, toll and toll-free.\n"
  "A batch mode routes every record of a job file. It runs in an 80 x 25\n"
  "text terminal; wayline-serve answers the same over HTTP and JSON.\n"
  "Road data: the Travel Mapping project; places: GeoNames.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries' packages: found by dpkg-shlibdeps (dpkg-dev) where it
# is there, else named (the program links libc, libstdc++ and ncursesw).
find_program(WAYLINE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(WAYLINE_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libc6, libgcc-s1, libstdc++6, libncursesw6, libtinfo6")
endif()
# The service's settings file, /etc/default/wayline-serve, a conffile (kept
# as its owner changed it when the package is upgraded): laid into the
# package's tree here, since cmake --install into a prefix writes nothing
# outside it.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/package_settings.cmake)
set(CPACK_WAYLINE_SERVICE_SETTINGS ${CMAKE_SOURCE_DIR}/packaging/wayline-serve.default)
configure_file(${CMAKE_SOURCE_DIR}/packaging/conffiles ${CMAKE_BINARY_DIR}/packaging/conffiles COPYONLY)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/conffiles)
include(CPack)

