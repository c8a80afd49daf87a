# Helpers shared by the subsystem folders, and the layering the build enforces.
#
# Layering. TESMARA_LAYERS (root CMakeLists.txt) lists the subsystem folders in dependency order. Every
# target defined in one of them (except tools/) gets an include directory of its own, build/include/<target>,
# that holds links to exactly the headers among its sources. A target therefore sees its own headers and,
# through target_link_libraries, those of the targets it links, and nothing else: including the header of
# a target it does not link fails to compile. What a folder may include is what its targets link.
#
# At configure time every link between layered targets is checked:
#   - a target may link targets of its own folder and of earlier folders;
#   - MODEL targets (the early data types of a later subsystem: session/model, ct_client/codes, ...) may
#     be linked from any folder, and themselves link only platform and core targets and other MODEL ones;
#   - inside a folder, targets that state a sub-layer rank (SUBLAYER n, the target property
#     TESMARA_SUBLAYER) link only targets of that folder with a lower rank; equal ranks are peers that
#     may not link each other, and ranks are spaced so that a new target can be put between two;
#     a ranked target and an unranked one of the same folder may not link each other (MODEL targets
#     exempt);
#   - the source tree itself may not be on a layered target's include path.
# GUI marks a target of a headless folder that needs Qt Gui or Widgets (core/gui). The BuildLayering test
# fails when the link closure of a headless target (TESMARA_HEADLESS_LAYERS, and every MODEL target)
# contains Qt6::Gui or Qt6::Widgets, and proves with the targets' own compile commands that headers of
# targets outside a target's closure cannot be included.
#
# Targets outside the layers (tests/, bench/, fuzz/) and in tools/ see the whole source tree.

# tesmara_add_library(<name> [GLOB] [MODEL|GUI] [SUBLAYER <rank>] SOURCES ... LIBS ...)
# A static library of one subsystem. With GLOB every .cpp/.h of the calling folder is taken. SUBLAYER
# orders the targets of one subsystem folder among themselves (see the layering rules above).
function(tesmara_add_library name)
  cmake_parse_arguments(ARG "GLOB;MODEL;GUI" "SUBLAYER" "SOURCES;LIBS" ${ARGN})
  set(srcs ${ARG_SOURCES})
  if(ARG_GLOB)
    file(GLOB globbed CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    list(APPEND srcs ${globbed})
  endif()
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  if(ARG_MODEL AND ARG_GUI)
    message(FATAL_ERROR "${name}: a target is MODEL or GUI, not both")
  elseif(ARG_MODEL)
    set_property(TARGET ${name} PROPERTY TESMARA_ROLE MODEL)
  elseif(ARG_GUI)
    set_property(TARGET ${name} PROPERTY TESMARA_ROLE GUI)
  endif()
  if(DEFINED ARG_SUBLAYER)
    set_property(TARGET ${name} PROPERTY TESMARA_SUBLAYER ${ARG_SUBLAYER})
  endif()
endfunction()

# tesmara_add_gtest(<name> [GLOB] [TSAN] [STARTS_PROGRAMS] [EXCLUDE files...] SOURCES ... LIBS ...)
# A GoogleTest executable with the shared test main (Qt application object, offscreen platform),
# registered with CTest by its suites (a test per few suites, which runs their tests in one process). GLOB
# takes every .cpp/.h of the calling folder but those named in EXCLUDE. TSAN marks a threaded test: its
# tests get the label "tsan" and the target joins tsan_tests, which the test command builds and runs under
# ThreadSanitizer as well. STARTS_PROGRAMS marks an executable whose tests start other programs (see
# _tesmara_add_gtest_suites).
function(tesmara_add_gtest name)
  cmake_parse_arguments(ARG "GLOB;TSAN;STARTS_PROGRAMS" "" "SOURCES;LIBS;EXCLUDE" ${ARGN})
  set(srcs ${ARG_SOURCES})
  if(ARG_GLOB)
    file(GLOB globbed CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    foreach(excluded ${ARG_EXCLUDE})
      list(REMOVE_ITEM globbed ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
    endforeach()
    list(APPEND srcs ${globbed})
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE tesmara_test_main ${ARG_LIBS})
  # Under AddressSanitizer the program's own sources go uninstrumented and without debug information: the
  # libraries under test are instrumented, and instrumenting the test bodies (macro-heavy, large) cost a
  # third more compile time for no fault of the product found. ThreadSanitizer keeps them instrumented: a
  # test's own synchronisation must be seen, or a race between it and the product is reported falsely.
  if(TESMARA_SANITIZE)
    target_compile_options(${name} PRIVATE -fno-sanitize=address,undefined -g0)
  endif()
  # The folder's fixtures, relative to the source tree's root (testsupport::SourcePath makes it whole).
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE TESMARA_TEST_DATA="${folder}/data")
  set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(ARG_TSAN)
    list(APPEND properties LABELS tsan)
    if(NOT TARGET tsan_tests)
      add_custom_target(tsan_tests)
    endif()
    add_dependencies(tsan_tests ${name})
  endif()
  _tesmara_add_gtest_suites(${name} "${properties}" "${ARG_STARTS_PROGRAMS}")
endfunction()

# tesmara_built_file(<target> <NAME> <built target>)
# Defines NAME in the sources of target as the path of the built target's file (a program or library that
# a test starts or loads) relative to the build folder; testsupport::BuildPath (tests/BuildFolders.h) makes
# it whole at run time. With the whole path compiled in, the target would compile differently in every
# clone and build folder, and the compiler cache could not serve another clone. The file is built before
# the target.
function(tesmara_built_file target name built)
  add_dependencies(${target} ${built})
  target_compile_definitions(${target} PRIVATE
    ${name}="$<PATH:RELATIVE_PATH,$<TARGET_FILE:${built}>,${PROJECT_BINARY_DIR}>")
endfunction()

# Registers the executable's GoogleTest suites with CTest, a few suites of about 20 tests together to a
# process (cmake/GTestSuites.cmake), listed when CTest runs and the executable is newer than the list. A
# process may take 300 seconds and 30 more a test. Under ThreadSanitizer an executable whose tests start
# programs keeps a process per suite: after a suite that starts programs, the sanitizer lost track of a
# mutex in a later suite of the same process and reported a race between two accesses that both held it.
function(_tesmara_add_gtest_suites name properties starts_programs)
  if(TESMARA_SANITIZE_THREAD AND starts_programs)
    set(group_tests 1)
  else()
    set(group_tests 20)
  endif()
  set(script ${PROJECT_SOURCE_DIR}/cmake/GTestSuites.cmake)
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${name})
  set(tests_file ${base}_suites.cmake)
  set(executable $<TARGET_FILE:${name}>)
  string(CONCAT content
    "if(EXISTS \"${executable}\")\n"
    "  if(NOT EXISTS \"${tests_file}\" OR\n"
    "     NOT \"${tests_file}\" IS_NEWER_THAN \"${executable}\" OR\n"
    "     NOT \"${tests_file}\" IS_NEWER_THAN \"${script}\" OR\n"
    "     NOT \"${tests_file}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
    "    include(\"${script}\")\n"
    "    tesmara_write_gtest_suites(\n"
    "      EXECUTABLE [==[${executable}]==]\n"
    "      WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==]\n"
    "      CTEST_FILE [==[${tests_file}]==]\n"
    "      TIMEOUT 300 PER_TEST 30 GROUP_TESTS ${group_tests} DISCOVERY_TIMEOUT 60\n"
    "      PROPERTIES [==[${properties}]==])\n"
    "  endif()\n"
    "  include(\"${tests_file}\")\n"
    "else()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT ${base}_include.cmake CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_include.cmake)
endfunction()

# tesmara_module_version(<target> DESCRIPTION <text> VERSION <a.b.c.d> [PRODUCT <text>])
# The version values that the general version procedures answer with inside that module (a program or a
# shared library): its description and file version, the product's name (PRODUCT, else the project's) and
# version (the project's), and the maker's legal notice. A module without its own answers with the
# program's values.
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
  set(MODULE_PRODUCT_VERSION ${PROJECT_VERSION})
  set(out ${PROJECT_BINARY_DIR}/generated/module_version/${target}.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/ModuleVersion.cpp.in ${out} @ONLY)
  target_sources(${target} PRIVATE ${out})
endfunction()

# ---------------------------------------------------------------------------------------------- layering

# Every target defined in dir and below.
function(_tesmara_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _tesmara_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The targets an item of a link list names, aliases resolved; nothing for plain libraries and options.
function(_tesmara_link_item_target item out)
  set(${out} "" PARENT_SCOPE)
  string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
  if(item MATCHES "^::@" OR item MATCHES "\\$<" OR NOT TARGET "${item}")
    return()
  endif()
  get_target_property(aliased "${item}" ALIASED_TARGET)
  if(aliased)
    set(item ${aliased})
  endif()
  set(${out} ${item} PARENT_SCOPE)
endfunction()

# The targets a target links directly, as far as its link properties name them.
function(_tesmara_direct_links target out)
  get_target_property(type ${target} TYPE)
  get_target_property(imported ${target} IMPORTED)
  set(items "")
  if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(own ${target} LINK_LIBRARIES)
    if(own)
      list(APPEND items ${own})
    endif()
  endif()
  get_target_property(iface ${target} INTERFACE_LINK_LIBRARIES)
  if(iface)
    list(APPEND items ${iface})
  endif()
  set(links "")
  foreach(item ${items})
    _tesmara_link_item_target("${item}" linked)
    if(linked AND NOT linked STREQUAL target)
      list(APPEND links ${linked})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES links)
  set(${out} ${links} PARENT_SCOPE)
endfunction()

# The headers among a target's sources (and the header beside each source file), as "include name|path".
# A header in the source tree is included by its path from the root ("core/Exception.h"); a generated one
# by the folder of the target's CMakeLists.txt and its file name.
function(_tesmara_target_headers target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${source_dir})
  set(headers "")
  foreach(src ${sources})
    if(src MATCHES "\\$<")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
    if(path MATCHES "\\.(h|hh|hpp)$")
      list(APPEND headers ${path})
    elseif(path MATCHES "\\.(cpp|cc|cxx|c)$")
      string(REGEX REPLACE "\\.[a-z]+$" ".h" beside "${path}")
      if(EXISTS ${beside})
        list(APPEND headers ${beside})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES headers)
  set(entries "")
  foreach(path ${headers})
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${path}" NORMALIZE generated)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${path}" NORMALIZE in_tree)
    if(generated)
      get_filename_component(file_name ${path} NAME)
      set(name ${folder}/${file_name})
    elseif(in_tree)
      file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${path})
    else()
      continue()
    endif()
    list(APPEND entries "${name}|${path}")
  endforeach()
  set(${out} ${entries} PARENT_SCOPE)
endfunction()

# Makes dir hold exactly the links of entries ("name|path"); links are rewritten only when they change, so
# that nothing is rebuilt by a configure run.
function(_tesmara_stage_headers dir entries)
  set(wanted "")
  foreach(entry ${entries})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 path)
    list(APPEND wanted ${name})
    set(link ${dir}/${name})
    if(IS_SYMLINK ${link})
      file(READ_SYMLINK ${link} current)
      if(current STREQUAL path)
        continue()
      endif()
    endif()
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(REMOVE ${link})
    file(CREATE_LINK ${path} ${link} SYMBOLIC)
  endforeach()
  file(GLOB_RECURSE present LIST_DIRECTORIES false RELATIVE ${dir} ${dir}/*)
  foreach(name ${present})
    if(NOT name IN_LIST wanted AND IS_SYMLINK ${dir}/${name})
      file(REMOVE ${dir}/${name})
    endif()
  endforeach()
endfunction()

# Call once at the end of the root CMakeLists.txt, when every target exists.
function(tesmara_enforce_layering)
  _tesmara_targets_below(${PROJECT_SOURCE_DIR} all_targets)
  set(layered "")
  foreach(target ${all_targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|INTERFACE_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    if(type STREQUAL "INTERFACE_LIBRARY")
      set(scope INTERFACE)
    elseif(type STREQUAL "EXECUTABLE")
      set(scope PRIVATE)
    else()
      set(scope PUBLIC)
    endif()
    get_target_property(source_dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${source_dir})
    string(REGEX REPLACE "/.*" "" layer "${folder}")
    list(FIND TESMARA_LAYERS "${layer}" rank)
    if(rank LESS 0 OR layer STREQUAL "tools")
      # Tests, benchmarks, fuzz targets and tools may include anything.
      target_include_directories(${target} ${scope} ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
      continue()
    endif()

    foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
      get_target_property(dirs ${target} ${property})
      foreach(dir ${dirs})
        string(REGEX REPLACE "^\\$<BUILD_INTERFACE:(.*)>$" "\\1" dir "${dir}")
        cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${dir}" NORMALIZE in_tree)
        cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${dir}" NORMALIZE in_build)
        if(in_tree AND NOT in_build)
          message(FATAL_ERROR "${target} (${folder}) has ${dir} on its include path. A layered target sees "
                              "the headers of the targets it links; link the target that owns the header.")
        endif()
      endforeach()
    endforeach()

    set(stage ${PROJECT_BINARY_DIR}/include/${target})
    _tesmara_target_headers(${target} headers)
    _tesmara_stage_headers(${stage} "${headers}")
    # The version header, generated at the build folder's root.
    target_include_directories(${target} ${scope} ${stage} ${PROJECT_BINARY_DIR}/generated)

    get_target_property(role ${target} TESMARA_ROLE)
    if(NOT role)
      set(role "")
    endif()
    set(headless FALSE)
    if(role STREQUAL "MODEL" OR (layer IN_LIST TESMARA_HEADLESS_LAYERS AND NOT role STREQUAL "GUI"))
      set(headless TRUE)
    endif()
    list(APPEND layered ${target})
    set(layer_of_${target} ${layer})
    set(rank_of_${target} ${rank})
    set(role_of_${target} "${role}")
    get_target_property(sublayer ${target} TESMARA_SUBLAYER)
    if(sublayer STREQUAL "sublayer-NOTFOUND")
      set(sublayer "")
    elseif(NOT sublayer MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${target}: the sub-layer rank is a whole number, not '${sublayer}'")
    endif()
    set(sublayer_of_${target} "${sublayer}")
    set(headless_of_${target} ${headless})
    set(headers_of_${target} "${headers}")
  endforeach()

  # Links between layered targets point downward, or to MODEL targets.
  foreach(target ${layered})
    _tesmara_direct_links(${target} links)
    foreach(dep ${links})
      if(NOT dep IN_LIST layered)
        continue()
      endif()
      if(role_of_${target} STREQUAL "MODEL" AND NOT role_of_${dep} STREQUAL "MODEL"
         AND NOT (layer_of_${dep} MATCHES "^(platform|core)$" AND NOT role_of_${dep} STREQUAL "GUI"))
        message(FATAL_ERROR "${target} is a MODEL target and links ${dep} (${layer_of_${dep}}): "
                            "model targets link only platform and core targets and other model targets.")
      endif()
      if(NOT role_of_${dep} STREQUAL "MODEL" AND rank_of_${dep} GREATER rank_of_${target})
        message(FATAL_ERROR "${target} (${layer_of_${target}}) links ${dep} (${layer_of_${dep}}), a later "
                            "subsystem. Call the later one through an interface declared here, or make "
                            "${dep} a MODEL target if it is a data type with only platform and core below it.")
      endif()
      # Inside one folder: the ranks of the sub-layers.
      if(layer_of_${dep} STREQUAL layer_of_${target} AND NOT role_of_${dep} STREQUAL "MODEL"
         AND NOT role_of_${target} STREQUAL "MODEL")
        set(own "${sublayer_of_${target}}")
        set(other "${sublayer_of_${dep}}")
        if(own STREQUAL "" AND other STREQUAL "")
          # A folder whose targets state no ranks does not order them.
        elseif(own STREQUAL "" OR other STREQUAL "")
          message(FATAL_ERROR "${target} links ${dep} in ${layer_of_${target}}, and only one of them has a "
                              "sub-layer rank. Give both a rank (SUBLAYER).")
        elseif(NOT other LESS own)
          message(FATAL_ERROR "${target} (${layer_of_${target}}, rank ${own}) links ${dep} (rank ${other}): "
                              "a target links only targets of a lower rank of its folder. Declare what it "
                              "needs from ${dep} as an interface here, or move the shared part lower.")
        endif()
      endif()
    endforeach()
  endforeach()

  # What the BuildLayering test reads: the layered targets and the link graph below them.
  set(data "# Generated by tesmara_enforce_layering(); read by cmake/CheckLayering.cmake.\n")
  string(APPEND data "set(LAYERING_TARGETS \"${layered}\")\n")
  set(queue ${layered})
  set(seen "")
  while(queue)
    list(POP_FRONT queue node)
    if(node IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${node})
    _tesmara_direct_links(${node} links)
    string(MAKE_C_IDENTIFIER "${node}" id)
    string(APPEND data "set(LAYERING_LINKS_${id} \"${links}\")\n")
    list(APPEND queue ${links})
  endwhile()
  foreach(target ${layered})
    string(MAKE_C_IDENTIFIER "${target}" id)
    string(APPEND data "set(LAYERING_LAYER_${id} \"${layer_of_${target}}\")\n")
    string(APPEND data "set(LAYERING_HEADLESS_${id} ${headless_of_${target}})\n")
    string(APPEND data "set(LAYERING_HEADERS_${id} \"${headers_of_${target}}\")\n")
  endforeach()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/layering/targets.cmake CONTENT "${data}" @ONLY)
endfunction()
