# Unpacks one vendored source archive, run by the build (cmake -P):
#   -DARCHIVE=<name>.tar.xz -DSHA256=<expected> -DDESTINATION=<dir> -DNAME=<name>
#   -DSTAMP=<file>
# The archive's SHA-256 must be the one recorded in data/sources/SHA256SUMS;
# DESTINATION/NAME is emptied and unpacked afresh (files dated now, so that
# what depends on them is rebuilt), and STAMP is written last.
foreach(variable ARCHIVE SHA256 DESTINATION NAME STAMP)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "unpack_source.cmake: ${variable} is not set")
  endif()
endforeach()

file(SHA256 ${ARCHIVE} actual)
if(NOT actual STREQUAL SHA256)
  message(FATAL_ERROR
    "${ARCHIVE} is damaged or not the recorded archive:\n"
    "  its SHA-256 is  ${actual}\n"
    "  recorded is     ${SHA256} (data/sources/SHA256SUMS)\n"
    "Restore it (git checkout -- data/sources) or remake it with scripts/pack_source.")
endif()

file(REMOVE ${STAMP})
file(REMOVE_RECURSE ${DESTINATION}/${NAME})
file(ARCHIVE_EXTRACT INPUT ${ARCHIVE} DESTINATION ${DESTINATION} TOUCH)
if(NOT IS_DIRECTORY ${DESTINATION}/${NAME})
  message(FATAL_ERROR "${ARCHIVE} holds no ${NAME}/ folder")
endif()
file(WRITE ${STAMP} "${SHA256}\n")
