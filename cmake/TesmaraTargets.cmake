# Helpers shared by the subsystem folders.

# tesmara_add_library(<name> [GLOB] SOURCES ... LIBS ...)
# A static library of one subsystem. With GLOB every .cpp/.h of the calling folder is taken.
function(tesmara_add_library name)
  cmake_parse_arguments(ARG "GLOB" "" "SOURCES;LIBS" ${ARGN})
  set(srcs ${ARG_SOURCES})
  if(ARG_GLOB)
    file(GLOB globbed CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    list(APPEND srcs ${globbed})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# tesmara_add_gtest(<name> [GLOB] SOURCES ... LIBS ...)
# A GoogleTest executable with the shared test main (Qt application object, offscreen platform),
# registered with CTest test by test.
function(tesmara_add_gtest name)
  cmake_parse_arguments(ARG "GLOB" "" "SOURCES;LIBS" ${ARGN})
  set(srcs ${ARG_SOURCES})
  if(ARG_GLOB)
    file(GLOB globbed CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    list(APPEND srcs ${globbed})
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE tesmara_test_main ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE
    TESMARA_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
    TESMARA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()

# tesmara_module_version(<target> DESCRIPTION <text> VERSION <a.b.c.d> [PRODUCT <text>])
# The version values that the general version procedures answer with inside that module (a program or a
# shared library). A module without its own answers with the program's values.
function(tesmara_module_version target)
  cmake_parse_arguments(ARG "" "DESCRIPTION;VERSION;PRODUCT" "" ${ARGN})
  if(NOT ARG_DESCRIPTION OR NOT ARG_VERSION)
    message(FATAL_ERROR "tesmara_module_version(${target}) needs DESCRIPTION and VERSION")
  endif()
  set(MODULE_TARGET ${target})
  set(MODULE_FILE_DESCRIPTION ${ARG_DESCRIPTION})
  set(MODULE_FILE_VERSION ${ARG_VERSION})
  if(ARG_PRODUCT)
    set(MODULE_PRODUCT_NAME ${ARG_PRODUCT})
  else()
    set(MODULE_PRODUCT_NAME ${PROJECT_NAME})
  endif()
  set(out ${PROJECT_BINARY_DIR}/generated/module_version/${target}.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/ModuleVersion.cpp.in ${out} @ONLY)
  target_sources(${target} PRIVATE ${out})
endfunction()
