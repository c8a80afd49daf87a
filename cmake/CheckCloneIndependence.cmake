# The BuildIndependentOfClone test (run with cmake -P):
#   SOURCE_DIR         the clone's root
#   BINARY_DIR         the build folder
#   COMPILE_COMMANDS   the build's compile_commands.json
# A second clone of the repository at another path builds from the compiler cache only if every compile
# command is the same there once the cache has made the paths of its arguments relative to the clone's
# root (cmake/TesmaraBuildSpeed.cmake). The cache does not rewrite the values of definitions, nor the text
# of a source, so the test fails when
#   1. a compile definition names the clone's root or the build folder, or
#   2. a source or header the build generated (outside CMake's own CMakeFiles folders) names either.
# It holds only for the presets' build folders, build/<preset> inside the clone, which every clone has at
# the same place: moc names each header by its path relative to the build folder, and from a folder
# elsewhere that path runs through the clone's own. Anywhere else the test is skipped, saying why (CTest
# reports it as skipped: SKIP_REGULAR_EXPRESSION in tests/CMakeLists.txt).

cmake_minimum_required(VERSION 3.25)

foreach(var SOURCE_DIR BINARY_DIR COMPILE_COMMANDS)
  if(NOT ${var})
    message(FATAL_ERROR "${var} must be given")
  endif()
endforeach()

file(REAL_PATH ${SOURCE_DIR} real_source)
file(REAL_PATH ${BINARY_DIR} real_binary)
cmake_path(GET real_binary PARENT_PATH binary_parent)
if(NOT binary_parent STREQUAL "${real_source}/build")
  message(STATUS "Skipped: the build folder ${real_binary} is not a folder of ${real_source}/build, where "
                 "the presets build; moc's outputs name their headers by a path from the build folder, which "
                 "from there runs through the clone's own path, so no other clone shares this build's cache")
  return()
endif()

# The folders as given and as the file system resolves them.
set(roots "")
foreach(dir ${SOURCE_DIR} ${BINARY_DIR})
  file(REAL_PATH ${dir} real)
  list(APPEND roots ${dir} ${real})
endforeach()
list(REMOVE_DUPLICATES roots)

function(names_root text out)
  set(${out} FALSE PARENT_SCOPE)
  foreach(root ${roots})
    string(FIND "${text}" "${root}" at)
    if(at GREATER_EQUAL 0)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

set(failures "")

# ---- 1. compile definitions
file(READ ${COMPILE_COMMANDS} json)
string(JSON count LENGTH "${json}")
if(count EQUAL 0)
  message(FATAL_ERROR "${COMPILE_COMMANDS} lists no compile commands")
endif()
math(EXPR last "${count} - 1")
set(definitions "")
foreach(i RANGE ${last})
  string(JSON command GET "${json}" ${i} command)
  names_root("${command}" any)
  if(NOT any)
    continue()
  endif()
  string(JSON file GET "${json}" ${i} file)
  separate_arguments(args UNIX_COMMAND "${command}")
  set(next_is_definition FALSE)
  foreach(arg ${args})
    if(next_is_definition)
      set(definition "${arg}")
      set(next_is_definition FALSE)
    elseif(arg STREQUAL "-D")
      set(next_is_definition TRUE)
      continue()
    elseif(arg MATCHES "^-D(.+)")
      set(definition "${CMAKE_MATCH_1}")
    else()
      continue()
    endif()
    names_root("${definition}" bad)
    if(bad)
      string(REGEX REPLACE "=.*" "" name "${definition}")
      string(MAKE_C_IDENTIFIER "${name}" id)
      if(NOT DEFINED seen_${id})
        set(seen_${id} 0)
        list(APPEND definitions ${name})
        set(example_${id} "${definition} (${file})")
      endif()
      math(EXPR seen_${id} "${seen_${id}} + 1")
    endif()
  endforeach()
endforeach()
foreach(name ${definitions})
  string(MAKE_C_IDENTIFIER "${name}" id)
  list(APPEND failures
       "definition ${name} names the clone's path in ${seen_${id}} compile commands, e.g. ${example_${id}}")
endforeach()

# ---- 2. generated sources
set(patterns "")
foreach(ext c cc cpp cxx h hh hpp hxx inc)
  list(APPEND patterns ${BINARY_DIR}/*.${ext})
endforeach()
file(GLOB_RECURSE generated LIST_DIRECTORIES false ${patterns})
set(read 0)
foreach(path ${generated})
  # The staged headers of the layering are links into the source tree; CMakeFiles holds CMake's own
  # compiler probes, which the build does not compile. moc_predefs.h is the compiler's macros handed to
  # moc, never compiled: it repeats the definitions checked above, and in a target with nothing to moc it
  # keeps those of the first build.
  if(IS_SYMLINK ${path} OR path MATCHES "/CMakeFiles/" OR path MATCHES "_autogen/moc_predefs\\.h$")
    continue()
  endif()
  file(READ ${path} text)
  math(EXPR read "${read} + 1")
  names_root("${text}" bad)
  if(bad)
    file(RELATIVE_PATH relative ${BINARY_DIR} ${path})
    list(APPEND failures "the generated ${relative} names the clone's path")
  endif()
endforeach()
if(read EQUAL 0)
  message(FATAL_ERROR "No generated source found in ${BINARY_DIR}: build before running the test")
endif()

if(failures)
  list(LENGTH failures n)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "${n} findings would make another clone miss the compiler cache:\n  ${text}")
endif()
message(STATUS "No compile definition and none of ${read} generated sources names the clone's path")
