# What keeps the build cheap: ccache set up by the project itself, the compiler, the linker and unity
# builds. The asan and tsan presets turn unity builds on; the release, fuzz and includes presets leave them
# off, so that a source that misses an include of its own still fails to compile there (the test command
# compiles the includes preset's objects for that).
#
# The asan preset compiles with clang (CMakePresets.json): the ten biggest unity batches of that build took
# 54% (42 to 64%) of the CPU time with clang that they took with GCC, same flags, side by side. The tsan
# preset stays with GCC: clang 14's ThreadSanitizer run-time stops on an internal check (in its clone
# interceptor) when Qt starts a process, which the tests of process starts do. The release build, the
# product's, stays with GCC too.
#
# No precompiled headers: with GCC a precompiled header of the Qt headers the sources use is 90 to 275 MB,
# and mapping it into every compiler run costs more than parsing the headers does in a unity batch. Shared
# per set of Qt modules (target_precompile_headers REUSE_FROM) on top of the unity batches, they took the
# asan build from 1,714 to 1,832 CPU-s, and the tests of the settings with their libraries from 235 to 455
# CPU-s (system time 32 to 135 s), compiled without ccache. With clang a precompiled header of the Qt and
# GoogleTest headers took about a sixth off the test batches measured (5 to 35%), but clang records the
# absolute paths of the headers it read in the precompiled file: that file, and every object compiled
# against it, would differ from one clone to the next, and the compiler cache that lets a fresh clone
# build from an earlier one's objects would serve none of them.

option(TESMARA_UNITY "Compile the sources of a target in small batches (unity build)" OFF)
# 64 sources to a batch rather than 16: each batch parses the Qt, standard and test headers once, and a
# batch of 64 compiled for 29 to 46% less CPU time than the batches of 16 it replaced.
set(TESMARA_UNITY_BATCH_SIZE 64 CACHE STRING "Sources per unity batch")
set(TESMARA_LINKER "" CACHE STRING "The linker the compiler driver uses (-fuse-ld=), empty for its default")

# ccache with settings of the project's own, not the machine's: paths relative to the clone's root and the
# build folder left out of the hash, so that a fresh clone anywhere on the machine reuses what an earlier
# build cached; the compiler's dependency file instead of a second preprocessor run on a miss (depend
# mode).
find_program(CCACHE_PROGRAM ccache)
find_program(ENV_PROGRAM env)
if(CCACHE_PROGRAM AND ENV_PROGRAM)
  set(launcher ${ENV_PROGRAM} CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1
               ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

# lld links on every processor by default; the build already runs a link or compile per processor, and the
# extra threads only spun: a test program's link took 2.1 CPU-s on all of them and 1.2 on one.
if(TESMARA_LINKER)
  add_link_options(-fuse-ld=${TESMARA_LINKER})
  if(TESMARA_LINKER STREQUAL "lld")
    add_link_options(-Wl,--threads=1)
  endif()
endif()

# The asan build links its programs at a fixed address. A position-independent test program carries over
# a million relative relocations (every pointer in the sanitizers' descriptions of globals and types), and
# the loader applied them, touching some 30 MB of data, each time a test process started: 0.3 of the 0.8
# CPU-seconds such a start cost. Shared libraries stay position-independent, and so do the programs of
# the other builds (under ThreadSanitizer the start cost the same either way).
if(TESMARA_SANITIZE)
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()

if(TESMARA_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC warns about a class of an anonymous namespace used as a base in a file other than the one compiled,
  # which is meant for headers; in a batch every source is such a file (test fixtures are the usual case).
  add_compile_options(-Wno-subobject-linkage)
endif()

# Unity builds: each target's sources compiled in batches of TESMARA_UNITY_BATCH_SIZE, one file including
# them by their paths relative to it (CMake's own unity build includes them by absolute path, which would
# make every batch compile differently in every clone and defeat ccache's base_dir). The sources of a batch
# are one translation unit, so a file-local helper (anonymous namespace, static) takes a name no other
# source of its target uses: two such definitions clash there, or overload each other and a call picks the
# other file's; a helper that several sources need is defined once in a header. A source that must not be
# compiled with the others (headers that declare the same names, objects an archive hands out one by one)
# is compiled alone: give it the source property TESMARA_NO_UNITY in its folder's CMakeLists.txt, with the
# reason beside it. A target opts out with the target property TESMARA_NO_UNITY.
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

# moc runs only for targets that declare Qt meta-objects. For any other target AUTOMOC would still
# compile an empty source: one compiler start per target and build, about 180 of them in the asan build.
# A target's sources are read for the macros moc looks for, and so is the header beside each source (moc
# reads that header even when the target does not list it). A target with a generated source keeps moc.
function(tesmara_moc_where_needed)
  _tesmara_targets_below(${PROJECT_SOURCE_DIR} all_targets)
  foreach(target ${all_targets})
    get_target_property(type ${target} TYPE)
    get_target_property(automoc ${target} AUTOMOC)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$" OR NOT automoc)
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(declares FALSE)
    foreach(src IN LISTS sources)
      if(src MATCHES "\\$<")
        set(declares TRUE)
        break()
      endif()
      cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
      set(candidates ${path})
      if(path MATCHES "\\.cpp$")
        string(REGEX REPLACE "\\.cpp$" ".h" beside "${path}")
        list(APPEND candidates ${beside})
      endif()
      foreach(candidate IN LISTS candidates)
        if(EXISTS ${candidate})
          file(STRINGS ${candidate} meta REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_PLUGIN_METADATA|\\.moc\"" LIMIT_COUNT 1)
          if(meta)
            set(declares TRUE)
            break()
          endif()
        endif()
      endforeach()
      if(declares)
        break()
      endif()
    endforeach()
    if(NOT declares)
      set_target_properties(${target} PROPERTIES AUTOMOC OFF)
    endif()
  endforeach()
endfunction()
