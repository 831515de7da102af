# Each layer of src/ is a library of its own. A layer's headers are reached
# through an include root that holds only that layer's folder, so a library
# sees exactly the layers it links: a lower layer that includes a higher one
# does not build.
#
# A fresh build is what a sysop waits for before the first frame, so the
# layers are compiled for it: in batches (NODEWATCH_UNITY), at a cheaper
# level but for the few files whose speed shows (nodewatch_hot_files), and,
# with few jobs, over precompiled standard headers (NODEWATCH_PCH).

# The standard headers most of our files include, precompiled once for the
# layers: each unit then loads them instead of reading them, about a second
# less a unit. It pays where the build is the sum of its units (few jobs),
# not where they run side by side, since the units wait for it; the
# Makefile turns it on for a first build with few jobs. The layers of
# NODEWATCH_PCH_SKIP are light: they compile while the headers are being
# precompiled, rather than wait for them.
set(NODEWATCH_PCH_SKIP nodewatch_console nodewatch_terminal)
if(NODEWATCH_PCH)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/std_headers.cpp CONTENT "")
  add_library(nodewatch_std_pch OBJECT ${CMAKE_BINARY_DIR}/generated/std_headers.cpp)
  target_precompile_headers(nodewatch_std_pch PRIVATE
    <algorithm> <array> <cerrno> <chrono> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring>
    <ctime> <deque> <functional> <map> <memory> <optional> <string> <string_view> <utility>
    <variant> <vector>)
endif()

# The optimised build compiles the layers at NODEWATCH_COLD_LEVEL (-Og),
# which costs the compiler about a third less than -O2, but for the files
# whose speed shows: what runs on every pass, and what reads the caller
# log back (start-up and --last have time budgets of their own). Those
# keep the build type's -O2; a layer names them with nodewatch_hot_files
# before its nodewatch_layer. At -Og the set-up, the report modes and what
# runs when something changes cost a little more (start-up about a sixth
# more instructions) and a steady pass the same (bench/RESULTS.md, "The
# build at -Og"). The sanitizers' Debug build is left as it is.
#
#   nodewatch_hot_files(layer file...)
#   nodewatch_hot_files(layer ALL)   every file of the layer, batched as any
set(NODEWATCH_COLD_LEVEL -Og CACHE STRING "The optimised build's level for all but the hot files (empty: the build type's)")
set(NODEWATCH_HOT_BATCH 1 CACHE STRING "Hot files a unit (0: all of a layer's)")
function(nodewatch_hot_files name)
  if(NODEWATCH_COLD_LEVEL STREQUAL "")
    return()
  endif()
  if(ARGN STREQUAL "ALL")
    set_property(GLOBAL PROPERTY nodewatch_hot_all_${name} ON)
    return()
  endif()
  # The hot files as a library of objects of their own, compiled with
  # whatever the layer is compiled with but its level, and put into the
  # layer's library. Declared before the layers, so that Ninja, which
  # starts the units that are ready in the order declared, starts them
  # first: at -O2, they are among the longest.
  set(layer nodewatch_${name})
  set(target ${layer}_hot)
  set(files ${ARGN})
  list(TRANSFORM files PREPEND ${CMAKE_SOURCE_DIR}/src/${name}/)
  set_property(GLOBAL PROPERTY nodewatch_hot_${name} ${files})
  add_library(${target} OBJECT ${files})
  target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${layer},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:${layer},COMPILE_DEFINITIONS>)
  target_link_libraries(${target} PRIVATE $<TARGET_PROPERTY:${layer},LINK_LIBRARIES>)
  nodewatch_batches(${target} ${NODEWATCH_HOT_BATCH} ${files})
endfunction()

function(nodewatch_layer name kind)
  set(root ${CMAKE_BINARY_DIR}/layers/${name})
  file(MAKE_DIRECTORY ${root})
  if(NOT EXISTS ${root}/${name})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${name} ${root}/${name} SYMBOLIC)
  endif()
  set(target nodewatch_${name})
  if(kind STREQUAL "INTERFACE")
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${root})
  else()
    set(sources ${ARGN})
    list(TRANSFORM sources PREPEND ${CMAKE_SOURCE_DIR}/src/${name}/ REGEX "^[^/]")
    get_property(hot GLOBAL PROPERTY nodewatch_hot_${name})
    if(hot)
      list(REMOVE_ITEM sources ${hot})
      list(APPEND sources $<TARGET_OBJECTS:${target}_hot>)
    endif()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${root})
    get_property(all_hot GLOBAL PROPERTY nodewatch_hot_all_${name})
    if(NOT NODEWATCH_COLD_LEVEL STREQUAL "" AND NOT all_hot)
      target_compile_options(${target} PRIVATE
                             $<$<CONFIG:RelWithDebInfo>:${NODEWATCH_COLD_LEVEL}>)
    endif()
    nodewatch_batches(${target} ${NODEWATCH_UNITY_BATCH} ${sources})
  endif()
endfunction()

# A target's files, in the order listed, in units of up to most files
# (0: all of them), as even as they can be: eleven files at most five a
# unit are units of four, four and three, not five, five and one
# (NODEWATCH_UNITY). So a
# file's names at namespace scope, its own namespace { } included, its
# macros and its using-directives meet those of the files batched with it,
# and two of the same name do not build. A file whose headers define macros
# for everyone (term.h) is kept out with SKIP_UNITY_BUILD_INCLUSION.
#
#   nodewatch_batches(target most file...)
function(nodewatch_batches target most)
  set(batch 0)
  if(most GREATER 0)
    list(FILTER ARGN EXCLUDE REGEX "^\\$<")
    list(LENGTH ARGN count)
    math(EXPR units "(${count} + ${most} - 1) / ${most}")
    if(units GREATER 0)
      math(EXPR batch "(${count} + ${units} - 1) / ${units}")
    endif()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${NODEWATCH_UNITY}
                                             UNITY_BUILD_BATCH_SIZE ${batch})
  if(NODEWATCH_PCH AND NOT target IN_LIST NODEWATCH_PCH_SKIP)
    target_precompile_headers(${target} REUSE_FROM nodewatch_std_pch)
  endif()
endfunction()
