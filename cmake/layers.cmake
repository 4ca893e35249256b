# The layer check (cmake/layers.txt, tests/check_layers.py): every library
# and program of the build, with its sources and the libraries it links,
# written to <build>/layer_targets.txt for the CTest test "layers", which
# checks them and every include of the production sources against the order.
# tests/layers_test.sh also shows the check refusing a back-edge in a scratch
# copy of the sources.

function(wayline_collect_targets directory out)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    wayline_collect_targets(${subdirectory} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

wayline_collect_targets(${CMAKE_SOURCE_DIR} wayline_all_targets)
set(wayline_layer_lines "")
foreach(target ${wayline_all_targets})
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
    continue()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(links ${target} LINK_LIBRARIES)
  if(NOT sources)
    set(sources "")
  endif()
  if(NOT links)
    set(links "")
  endif()
  string(APPEND wayline_layer_lines "${target}\t${source_dir}\t${sources}\t${links}\n")
endforeach()
set(WAYLINE_LAYER_TARGETS ${CMAKE_BINARY_DIR}/layer_targets.txt)
file(WRITE ${WAYLINE_LAYER_TARGETS}.new "${wayline_layer_lines}")
file(COPY_FILE ${WAYLINE_LAYER_TARGETS}.new ${WAYLINE_LAYER_TARGETS} ONLY_IF_DIFFERENT)
file(REMOVE ${WAYLINE_LAYER_TARGETS}.new)

find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME layers
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/check_layers.py
                   --root ${CMAKE_SOURCE_DIR} --layers ${CMAKE_SOURCE_DIR}/cmake/layers.txt
                   --targets ${WAYLINE_LAYER_TARGETS} --graph)
  foreach(case include_back_edge link_back_edge unlinked_include test_header unplaced_folder
               missing_header upward_order)
    add_test(NAME layers.${case}
             COMMAND bash ${CMAKE_SOURCE_DIR}/tests/layers_test.sh ${Python3_EXECUTABLE}
                     ${CMAKE_SOURCE_DIR} ${WAYLINE_LAYER_TARGETS} ${case})
    set_tests_properties(layers.${case} PROPERTIES TIMEOUT 60)
  endforeach()
else()
  message(WARNING "No Python 3: the layer check (test \"layers\") is left out")
endif()
