# Script mode (cmake -P): writes a ninja file that compiles given sources alone, syntax only, with the
# flags of the unity batch that holds each of them in a build folder of unity batches.
#
#   cmake -DBUILD_DIR=<build folder> -DSOURCES_FILE=<file of absolute source paths, one a line>
#         -DOUT_DIR=<folder for the ninja file and its stamps> -P IncludesCheck.cmake
#
# A source that no batch holds (compiled alone already, or not part of that build) is left out. A batch
# includes its sources by paths relative to the build's unity folder (TesmaraBuildSpeed.cmake).

cmake_minimum_required(VERSION 3.25)

foreach(var BUILD_DIR SOURCES_FILE OUT_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "IncludesCheck.cmake: ${var} is not set")
  endif()
endforeach()

file(STRINGS ${SOURCES_FILE} wanted)
file(READ ${BUILD_DIR}/compile_commands.json commands)
string(JSON count LENGTH "${commands}")
set(unity_dir ${BUILD_DIR}/unity)

set(rules "rule alone\n  command = cd $dir && $cmd -fsyntax-only -MD -MT $out -MF $out.d $src && touch $out\n")
string(APPEND rules "  depfile = $out.d\n  deps = gcc\n  description = Compiling alone $src\n\n")
set(found "")
set(builds "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON batch GET "${commands}" ${i} file)
  if(NOT batch MATCHES "^${unity_dir}/")
    continue()
  endif()
  string(JSON dir GET "${commands}" ${i} directory)
  string(JSON command GET "${commands}" ${i} command)
  # The batch's own output and input go; the source and -fsyntax-only take their place.
  string(REGEX REPLACE " -o [^ ]+ -c [^ ]+$" "" command "${command}")
  string(REPLACE "$" "$$" command "${command}")
  file(STRINGS ${batch} lines REGEX "^#include \"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^#include \"(.*)\"$" "\\1" relative "${line}")
    cmake_path(ABSOLUTE_PATH relative BASE_DIRECTORY ${unity_dir} NORMALIZE OUTPUT_VARIABLE source)
    if(NOT source IN_LIST wanted OR source IN_LIST found)
      continue()
    endif()
    list(APPEND found ${source})
    string(MD5 stamp "${source}")
    string(APPEND builds "build ${OUT_DIR}/${stamp}.ok: alone ${source}\n  dir = ${dir}\n  cmd = ${command}\n  src = ${source}\n")
  endforeach()
endforeach()

file(MAKE_DIRECTORY ${OUT_DIR})
file(WRITE ${OUT_DIR}/build.ninja "${rules}${builds}")
list(LENGTH found checked)
message(STATUS "Sources to compile alone: ${checked}")
