# Tests of the scripts/ that install, set up and vendor. Only cmake --install
# runs in a sanitizer build too (it runs the program); the others do not
# depend on how the programs are built, and a package of a sanitizer build is
# nothing anyone ships.

# install_test.sh CASE: cmake --install into a prefix, run from elsewhere;
# the Debian package's contents.
set(wayline_install_cases cmake_install)
if(NOT WAYLINE_SANITIZE)
  list(APPEND wayline_install_cases deb)
endif()
foreach(case ${wayline_install_cases})
  add_test(NAME install.${case}
           COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/install_test.sh ${CMAKE_BINARY_DIR} ${case})
  set_tests_properties(install.${case} PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
endforeach()
if(WAYLINE_SANITIZE)
  return()
endif()

# The vendored source archives: their sums, a damaged one refused, and
# scripts/pack_source making the same bytes again.
foreach(case sums damaged reproduce)
  add_test(NAME sources.${case}
           COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/sources_test.sh ${CMAKE_BINARY_DIR} ${case})
  set_tests_properties(sources.${case} PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
endforeach()
# scripts/setup without root or sudo.
add_test(NAME setup_without_root COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/setup_test.sh)
set_tests_properties(setup_without_root PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
# A fresh clone of the committed HEAD, with nothing beside it, builds the same
# data set from the vendored sources (ninja -j2).
add_test(NAME fresh_clone
         COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/clone_test.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
set_tests_properties(fresh_clone PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77 PROCESSORS 2)
