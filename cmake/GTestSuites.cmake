# Run by CTest (through the include file tesmara_add_gtest() writes) when a test executable is newer than
# the list of its suites: lists the executable's tests and writes one CTest test per GoogleTest suite,
# named after the suite, running the suite's tests in one process (--gtest_filter=<suite>.*).
#
# A process per suite rather than per test: starting a sanitized test executable costs about a second of
# CPU (loading and relocating it, the sanitizer's start and its leak check at the end), more than most of
# the tests in it. Suites still run apart from each other.

# tesmara_write_gtest_suites(EXECUTABLE <path> WORKING_DIR <dir> CTEST_FILE <file> TIMEOUT <s> PER_TEST <s>
#                            DISCOVERY_TIMEOUT <s> PROPERTIES <name value>...)
# A suite's timeout is TIMEOUT plus PER_TEST seconds per test in it: each test keeps room of its own for
# waits that a loaded machine or a sanitizer stretches, and a hung suite still ends.
function(tesmara_write_gtest_suites)
  cmake_parse_arguments(ARG "" "EXECUTABLE;WORKING_DIR;CTEST_FILE;TIMEOUT;PER_TEST;DISCOVERY_TIMEOUT"
                        "PROPERTIES" ${ARGN})
  execute_process(
    COMMAND "${ARG_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${ARG_WORKING_DIR}"
    TIMEOUT ${ARG_DISCOVERY_TIMEOUT}
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${ARG_EXECUTABLE} failed (${result}):\n${output}\n${errors}")
  endif()

  # Suites in the order listed, with their number of tests. A suite line has no indent and ends in '.',
  # possibly followed by a comment (typed tests); test lines are indented.
  string(REPLACE ";" "\\;" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")
  set(suites "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      string(MAKE_C_IDENTIFIER "${suite}" id)
      set(count_${id} 0)
    elseif(line MATCHES "^  [^ ]" AND DEFINED suite)
      math(EXPR count_${id} "${count_${id}} + 1")
    endif()
  endforeach()

  set(properties "")
  foreach(item IN LISTS ARG_PROPERTIES)
    string(APPEND properties " [==[${item}]==]")
  endforeach()
  set(script "")
  foreach(suite IN LISTS suites)
    string(MAKE_C_IDENTIFIER "${suite}" id)
    math(EXPR timeout "${ARG_TIMEOUT} + ${count_${id}} * ${ARG_PER_TEST}")
    string(APPEND script
      "add_test([==[${suite}]==] [==[${ARG_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${ARG_WORKING_DIR}]==]"
      " TIMEOUT ${timeout}${properties})\n")
  endforeach()
  file(WRITE "${ARG_CTEST_FILE}" "${script}")
endfunction()
