# Build-time check of the layer order: fails when a subsystem's source or
# header includes a folder that its MQ_USES_<name> entry does not list.
#
#   cmake -DSOURCE_DIR=... -DSTAMP=... -P check_layers.cmake
#
# Every `#include "folder/..."` whose folder is a subsystem is checked, and
# so is any include that climbs out of its folder with "../".
cmake_minimum_required(VERSION 3.22)
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

set(violations "")
foreach(layer ${MQ_LAYERS})
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/${layer})
    continue()
  endif()
  set(allowed ${layer} ${MQ_USES_${layer}})
  file(GLOB_RECURSE files ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp)
  foreach(file ${files})
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" target "${line}")
      file(RELATIVE_PATH where ${SOURCE_DIR} ${file})
      if(target MATCHES "(^|/)\\.\\./")
        string(APPEND violations "  ${where}: \"${target}\" leaves its folder; include by folder name\n")
        continue()
      endif()
      string(REGEX MATCH "^[a-z_]+/" first "${target}")
      string(REGEX REPLACE "/$" "" first "${first}")
      if(first STREQUAL "" OR NOT first IN_LIST MQ_LAYERS)
        continue()
      endif()
      if(NOT first IN_LIST allowed)
        string(APPEND violations "  ${where}: includes \"${target}\", but ${layer} may use only: ${MQ_USES_${layer}}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Includes that break the layer order (cmake/layers.cmake):\n${violations}"
    "A lower layer reaches an upper one only through the services the shell installs.")
endif()
file(TOUCH ${STAMP})
