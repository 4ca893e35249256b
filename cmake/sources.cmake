# The source data of the data set builder. The repository carries each source
# as an archive in data/sources/ (its README says where each comes from); the
# build checks an archive's SHA-256 against data/sources/SHA256SUMS and unpacks
# it into <build>/sources/ when the archive is new or changed. The cache
# options point the builder at other copies instead (a newer snapshot, say);
# a source that is not the vendored copy is not unpacked.
#
# WAYLINE_SOURCE_DEPENDS: the files the data set build depends on for its
# sources (the unpack stamps, or the files of the copies named).

set(WAYLINE_VENDORED_DIR ${CMAKE_SOURCE_DIR}/data/sources)
set(WAYLINE_SOURCES_DIR ${CMAKE_BINARY_DIR}/sources)

set(WAYLINE_HIGHWAYS_DIR ${WAYLINE_SOURCES_DIR}/highways
    CACHE PATH "Directory of the highway route waypoint files")
set(WAYLINE_STATE_HIGHWAYS_DIR ${WAYLINE_SOURCES_DIR}/state_highways
    CACHE PATH "Directory of the state highway route waypoint files")
set(WAYLINE_MORE_HIGHWAYS_DIR ${WAYLINE_SOURCES_DIR}/more_highways
    CACHE PATH "Directory of the other route waypoint files: bannered routes, bridges, park roads ...")
set(WAYLINE_GEONAMES_TABLE ${WAYLINE_SOURCES_DIR}/geonames/US.txt
    CACHE FILEPATH "GeoNames postal code table of the United States (US.txt)")
set(WAYLINE_GEONAMES_TOWNS ${WAYLINE_SOURCES_DIR}/geonames/US-cities500.txt
    CACHE FILEPATH "GeoNames table of the towns of 500 people or more, with their centres (US-cities500.txt)")
set(WAYLINE_LAND_OUTLINE ${WAYLINE_SOURCES_DIR}/us_atlas/nation-10m.json
    CACHE FILEPATH "The nation's outline as TopoJSON (us-atlas nation-10m.json): land and water")
set(WAYLINE_US_ATLAS_STATES ${WAYLINE_SOURCES_DIR}/us_atlas/states-10m.json
    CACHE FILEPATH "The states of us-atlas as TopoJSON (states-10m.json), for the web page's map")

set(wayline_sums ${WAYLINE_VENDORED_DIR}/SHA256SUMS)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${wayline_sums})
if(EXISTS ${wayline_sums})
  file(STRINGS ${wayline_sums} wayline_sum_lines)
endif()

set(WAYLINE_SOURCE_DEPENDS)
set(wayline_stamps)
# source name, its option, the path below the unpacked folder, and whether it
# is a directory of waypoint files. One archive may serve several options (a
# file each): the files an archive unpacks for the build are its outputs.
set(wayline_source_entries "highways|WAYLINE_HIGHWAYS_DIR|highways|DIR"
                           "state_highways|WAYLINE_STATE_HIGHWAYS_DIR|state_highways|DIR"
                           "more_highways|WAYLINE_MORE_HIGHWAYS_DIR|more_highways|DIR"
                           "geonames|WAYLINE_GEONAMES_TABLE|geonames/US.txt|FILE"
                           "geonames|WAYLINE_GEONAMES_TOWNS|geonames/US-cities500.txt|FILE"
                           "us_atlas|WAYLINE_LAND_OUTLINE|us_atlas/nation-10m.json|FILE"
                           "us_atlas|WAYLINE_US_ATLAS_STATES|us_atlas/states-10m.json|FILE")
# Sets name, option, below and kind from one of the entries.
macro(wayline_source_entry source)
  string(REPLACE "|" ";" entry ${source})
  list(GET entry 0 name)
  list(GET entry 1 option)
  list(GET entry 2 below)
  list(GET entry 3 kind)
endmacro()
foreach(source ${wayline_source_entries})
  wayline_source_entry(${source})
  if("${${option}}" STREQUAL "${WAYLINE_SOURCES_DIR}/${below}" AND kind STREQUAL FILE)
    list(APPEND wayline_unpacked_files_${name} ${${option}})
  endif()
endforeach()
set(wayline_unpacked_archives)
foreach(source ${wayline_source_entries})
  wayline_source_entry(${source})
  set(path ${${option}})
  if(path STREQUAL "${WAYLINE_SOURCES_DIR}/${below}")
    if(name IN_LIST wayline_unpacked_archives)
      continue()   # its unpacking is set up: the files it unpacks are its outputs
    endif()
    list(APPEND wayline_unpacked_archives ${name})
    set(archive ${WAYLINE_VENDORED_DIR}/${name}.tar.xz)
    set(expected "")
    foreach(line ${wayline_sum_lines})
      if(line MATCHES "^([0-9a-f]+)  ${name}\\.tar\\.xz$")
        set(expected ${CMAKE_MATCH_1})
      endif()
    endforeach()
    if(NOT EXISTS ${archive} OR expected STREQUAL "")
      message(FATAL_ERROR "The vendored source ${archive} or its SHA-256 in ${wayline_sums} "
                          "is missing: restore data/sources/, or set ${option}")
    endif()
    set(stamp ${WAYLINE_SOURCES_DIR}/${name}.stamp)
    set(outputs ${stamp} ${wayline_unpacked_files_${name}})
    add_custom_command(
      OUTPUT ${outputs}
      COMMAND ${CMAKE_COMMAND} -DARCHIVE=${archive} -DSHA256=${expected}
              -DDESTINATION=${WAYLINE_SOURCES_DIR} -DNAME=${name} -DSTAMP=${stamp}
              -P ${CMAKE_CURRENT_LIST_DIR}/unpack_source.cmake
      DEPENDS ${archive} ${CMAKE_CURRENT_LIST_DIR}/unpack_source.cmake
      COMMENT "Unpacking data/sources/${name}.tar.xz into ${WAYLINE_SOURCES_DIR}"
      VERBATIM)
    list(APPEND wayline_stamps ${stamp})
    list(APPEND WAYLINE_SOURCE_DEPENDS ${outputs})
  elseif(kind STREQUAL FILE)
    if(NOT EXISTS ${path})
      message(FATAL_ERROR "${option}: no file ${path}. Name another, or take the vendored "
                          "copy: cmake -U ${option} ${CMAKE_BINARY_DIR}")
    endif()
    list(APPEND WAYLINE_SOURCE_DEPENDS ${path})
  else()
    if(NOT IS_DIRECTORY ${path}/_systems)
      message(FATAL_ERROR "${option}: ${path} has no _systems folder of system lists. Name "
                          "another, or take the vendored copy: cmake -U ${option} ${CMAKE_BINARY_DIR}")
    endif()
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${path}/*.wpt ${path}/_systems/*.csv)
    list(APPEND WAYLINE_SOURCE_DEPENDS ${files})
  endif()
endforeach()
# The vendored sources the build uses, unpacked.
add_custom_target(sources DEPENDS ${wayline_stamps})
