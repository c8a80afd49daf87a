# What keeps the build cheap: ccache set up by the project itself, the linker, unity builds and, as an
# option, precompiled headers of Qt and the standard library. The presets CI builds (asan, tsan) turn unity
# builds on; the release and fuzz presets leave them off, so that a source that misses an include of its own
# still fails to compile there.
#
# Precompiled headers are off in every preset: with GCC a precompiled header of the Qt headers the sources
# use is 90 to 275 MB, and mapping it into every compiler run costs nearly as much as parsing the headers.
# Measured on the asan preset with unity batches of 8: 1,714 CPU seconds without them, 1,832 with them
# (52 of which precompiling); without unity batches they saved about a tenth of the compiling.

option(TESMARA_PCH "Precompile the Qt and standard library headers (shared between targets)" OFF)
option(TESMARA_UNITY "Compile the sources of a target in small batches (unity build)" OFF)
set(TESMARA_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch")
set(TESMARA_LINKER "" CACHE STRING "The linker the compiler driver uses (-fuse-ld=), empty for its default")

# ccache with settings of the project's own, not the machine's: paths relative to the clone's root and the
# build folder left out of the hash, so that a fresh clone anywhere on the machine reuses what an earlier
# build cached; the compiler's dependency file instead of a second preprocessor run on a miss (depend
# mode). Precompiled headers need ccache's sloppiness about their defines and time macros.
find_program(CCACHE_PROGRAM ccache)
find_program(ENV_PROGRAM env)
if(CCACHE_PROGRAM AND ENV_PROGRAM)
  set(launcher ${ENV_PROGRAM} CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1)
  if(TESMARA_PCH)
    list(APPEND launcher CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime)
  endif()
  list(APPEND launcher ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

if(TESMARA_LINKER)
  add_link_options(-fuse-ld=${TESMARA_LINKER})
endif()

if(TESMARA_UNITY)
  # GCC warns about a class of an anonymous namespace used as a base in a file other than the one compiled,
  # which is meant for headers; in a batch every source is such a file (test fixtures are the usual case).
  add_compile_options(-Wno-subobject-linkage)
endif()

# Unity builds: each target's sources compiled in batches of TESMARA_UNITY_BATCH_SIZE, one file including
# them by their paths relative to it (CMake's own unity build includes them by absolute path, which would
# make every batch compile differently in every clone and defeat ccache's base_dir). A source that defines
# a name of its own (anonymous namespace, static) that another source of the target defines too, or that
# must not see the others, is compiled alone: give it the source property TESMARA_NO_UNITY in its folder's
# CMakeLists.txt. A target opts out with the target property TESMARA_NO_UNITY.
function(_tesmara_unity_target target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(unity_dir ${PROJECT_BINARY_DIR}/unity)
  set(batch "")
  set(batches 0)
  set(batched "")
  list(APPEND sources "") # the end
  foreach(src IN LISTS sources)
    if(NOT src STREQUAL "")
      if(src MATCHES "\\$<" OR NOT src MATCHES "\\.cpp$")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
      get_source_file_property(alone ${path} TARGET_DIRECTORY ${target} TESMARA_NO_UNITY)
      get_source_file_property(generated ${path} TARGET_DIRECTORY ${target} GENERATED)
      if(alone OR generated)
        continue()
      endif()
      list(APPEND batch ${path})
      list(LENGTH batch size)
      if(size LESS TESMARA_UNITY_BATCH_SIZE)
        continue()
      endif()
    endif()
    list(LENGTH batch size)
    if(size GREATER 1)
      set(content "// Generated: a unity batch of ${target}.\n")
      foreach(path IN LISTS batch)
        file(RELATIVE_PATH relative ${unity_dir} ${path})
        string(APPEND content "#include \"${relative}\"\n")
      endforeach()
      set(unity_file ${unity_dir}/${target}_${batches}.cpp)
      file(CONFIGURE OUTPUT ${unity_file} CONTENT "${content}")
      target_sources(${target} PRIVATE ${unity_file})
      set_source_files_properties(${batch} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
      math(EXPR batches "${batches} + 1")
    endif()
    set(batch "")
  endforeach()
endfunction()

# Call once at the end of the root CMakeLists.txt, when every target exists.
function(tesmara_unity_builds)
  if(NOT TESMARA_UNITY)
    return()
  endif()
  _tesmara_targets_below(${PROJECT_SOURCE_DIR} all_targets)
  foreach(target ${all_targets})
    get_target_property(type ${target} TYPE)
    get_target_property(opt_out ${target} TESMARA_NO_UNITY)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$" AND NOT opt_out)
      _tesmara_unity_target(${target})
    endif()
  endforeach()
endfunction()

# The precompiled headers: what most sources include of the standard library and of each Qt module. Only
# headers of the standard library and of Qt (never one of the project's, which would let a target see a
# header of a target it does not link), and of a module only when the target links it.
set(TESMARA_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <functional> <limits> <map> <memory> <mutex>
  <optional> <set> <string> <utility> <vector>)
set(TESMARA_PCH_Core
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QList> <QObject> <QString>
  <QStringList> <QThread> <QTimer> <QVariant> <QtEndian>)
set(TESMARA_PCH_Network <QAbstractSocket> <QHostAddress> <QTcpServer> <QTcpSocket>)
set(TESMARA_PCH_Gui <QGuiApplication> <QScreen>)
set(TESMARA_PCH_Widgets <QApplication> <QWidget>)
set(TESMARA_PCH_Test <QSignalSpy> <QTest>)
set(TESMARA_PCH_gtest <gtest/gtest.h>)
set(TESMARA_PCH_gmock "")
# The targets that decide a precompiled header, each with the name of its list above. Qt Test is linked
# through tesmara_qt_test (tests/CMakeLists.txt).
set(TESMARA_PCH_MODULES Qt6::Core=Core Qt6::Network=Network Qt6::Gui=Gui Qt6::Widgets=Widgets
                        tesmara_qt_test=Test GTest::gtest=gtest GTest::gmock=gmock)

# The modules of TESMARA_PCH_MODULES in the link closure of target.
function(_tesmara_pch_modules target out)
  set(queue ${target})
  set(seen "")
  set(found "")
  while(queue)
    list(POP_FRONT queue node)
    if(node IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${node})
    foreach(entry ${TESMARA_PCH_MODULES})
      string(REGEX REPLACE "=.*" "" module "${entry}")
      if(TARGET ${module})
        get_target_property(aliased ${module} ALIASED_TARGET)
        if(node STREQUAL module OR (aliased AND node STREQUAL aliased))
          list(APPEND found ${module})
        endif()
      endif()
    endforeach()
    _tesmara_direct_links(${node} links)
    list(APPEND queue ${links})
  endwhile()
  # In the order of TESMARA_PCH_MODULES, so that equal sets give equal names.
  set(ordered "")
  foreach(entry ${TESMARA_PCH_MODULES})
    string(REGEX REPLACE "=.*" "" module "${entry}")
    if(module IN_LIST found)
      list(APPEND ordered ${module})
    endif()
  endforeach()
  set(${out} ${ordered} PARENT_SCOPE)
endfunction()

# Call once at the end of the root CMakeLists.txt, when every target exists. Targets that link the same Qt
# modules share one precompiled header, built once by a small target of its own (tesmara_pch_<modules>).
# A target opts out with the property TESMARA_NO_PCH; targets with hidden visibility (the shared libraries
# with an export map) keep theirs out, as GCC does not take a header precompiled with other visibility.
function(tesmara_precompile_headers)
  if(NOT TESMARA_PCH)
    return()
  endif()
  _tesmara_targets_below(${PROJECT_SOURCE_DIR} all_targets)
  set(donors "")
  foreach(target ${all_targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(opt_out ${target} TESMARA_NO_PCH)
    get_target_property(visibility ${target} CXX_VISIBILITY_PRESET)
    if(opt_out OR visibility)
      continue()
    endif()
    _tesmara_pch_modules(${target} modules)
    if(NOT "Qt6::Core" IN_LIST modules)
      continue() # no Qt: the few small targets without it do without
    endif()
    set(names "")
    foreach(entry ${TESMARA_PCH_MODULES})
      string(REGEX REPLACE "=.*" "" module "${entry}")
      if(module IN_LIST modules)
        string(REGEX REPLACE ".*=" "" name "${entry}")
        list(APPEND names ${name})
      endif()
    endforeach()
    string(REPLACE ";" "_" key "${names}")
    string(TOLOWER "${key}" key)
    set(donor tesmara_pch_${key})
    if(NOT TARGET ${donor})
      set(headers ${TESMARA_PCH_STD})
      foreach(name ${names})
        list(APPEND headers ${TESMARA_PCH_${name}})
      endforeach()
      foreach(header ${headers})
        if(NOT header MATCHES "^<[^>]+>$")
          message(FATAL_ERROR "Precompiled headers are system headers only, <...>: ${header}")
        endif()
      endforeach()
      set(source ${PROJECT_BINARY_DIR}/pch/${donor}.cpp)
      file(CONFIGURE OUTPUT ${source} CONTENT "// The owner of the precompiled header ${donor}.\n")
      add_library(${donor} OBJECT ${source})
      target_link_libraries(${donor} PRIVATE ${modules})
      target_precompile_headers(${donor} PRIVATE ${headers})
      set_target_properties(${donor} PROPERTIES UNITY_BUILD OFF AUTOMOC OFF)
      list(APPEND donors ${donor})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${donor})
  endforeach()
  list(LENGTH donors count)
  message(STATUS "Precompiled headers: ${count} shared (${donors})")
endfunction()
