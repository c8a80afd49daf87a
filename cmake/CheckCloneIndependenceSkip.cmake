# The BuildIndependentOfCloneSkipsElsewhere test (run with cmake -P):
#   SOURCE_DIR   the clone's root
# A build folder outside the clone's build/ (cmake -S . -B /elsewhere) cannot share the compiler cache with
# another clone, whatever the build does: CheckCloneIndependence.cmake skips it and says why instead of
# failing. A folder made for the test stands in for such a build: a compile definition and a generated
# source name the clone, as moc's outputs do there.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR must be given")
endif()

set(temp "$ENV{TMPDIR}")
if(NOT temp)
  set(temp /tmp)
endif()
string(RANDOM LENGTH 10 suffix)
set(build "${temp}/tesmara-clone-check-${suffix}")
file(MAKE_DIRECTORY ${build}/core/tesmara_core_autogen)
file(WRITE ${build}/core/tesmara_core_autogen/mocs_compilation.cpp
     "#include \"${SOURCE_DIR}/core/Object.h\"\n")
file(WRITE ${build}/compile_commands.json
     "[{\"directory\": \"${build}\", \"file\": \"${SOURCE_DIR}/core/Object.cpp\",\n"
     " \"command\": \"c++ -DSOURCE=\\\\\\\"${SOURCE_DIR}\\\\\\\" -c ${SOURCE_DIR}/core/Object.cpp\"}]\n")

execute_process(
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DBINARY_DIR=${build}
          -DCOMPILE_COMMANDS=${build}/compile_commands.json -P ${CMAKE_CURRENT_LIST_DIR}/CheckCloneIndependence.cmake
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
file(REMOVE_RECURSE ${build})

if(NOT result EQUAL 0 OR NOT output MATCHES "-- Skipped: the build folder [^\n]* is not a folder of")
  message(FATAL_ERROR "A build folder outside the clone was not skipped (exit ${result}):\n${output}")
endif()
message(STATUS "A build folder outside the clone is skipped: ${output}")
