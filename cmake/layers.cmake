# Each layer of src/ is a library of its own. A layer's headers are reached
# through an include root that holds only that layer's folder, so a library
# sees exactly the layers it links: a lower layer that includes a higher one
# does not build.
#
# A fresh build is what a sysop waits for before the first frame, so the
# layers are compiled for it: in batches (NODEWATCH_UNITY), with code off
# the steady pass at a cheaper level (nodewatch_cold_layer), and, with few
# jobs, over precompiled standard headers (NODEWATCH_PCH).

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

# Code that runs only at start-up, in a report mode (--check, --json) or
# when something changes is compiled at NODEWATCH_COLD_LEVEL (-O1) in the
# optimised build, about a quarter less work for the compiler; -Og is less
# still, but GCC 12 then takes copies of a std::optional for uses of
# uninitialised members (-Wmaybe-uninitialized, a false alarm). What runs on
# every pass, or reads the caller log back (at start-up and for --last,
# which have time budgets of their own), keeps the optimised build's -O2:
# the files named after HOT. The sanitizers' Debug build is left as it is.
# Called before the layer's nodewatch_layer.
#
#   nodewatch_cold_layer(name [HOT file...])
set(NODEWATCH_COLD_LEVEL -O1 CACHE STRING "The optimised build's level for code off the steady pass")
set(NODEWATCH_HOT_BATCH 5 CACHE STRING "Files a batch of a cold layer's HOT files (0: all of them), as even as they can be")
function(nodewatch_cold_layer name)
  # Empty: every layer whole at the optimised build's level (the Makefile's
  # choice for more than four jobs, where the split's extra units cost more
  # than the cheaper level saves).
  if(NODEWATCH_COLD_LEVEL STREQUAL "")
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" HOT)
  set_property(GLOBAL PROPERTY nodewatch_cold_${name} ON)
  if(NOT arg_HOT)
    return()
  endif()
  # The hot files as a library of objects of their own, declared first so
  # that Ninja starts them first; compiled with whatever the layer is
  # compiled with, and put into the layer's library.
  set(layer nodewatch_${name})
  set(target ${layer}_hot)
  set(files ${arg_HOT})
  list(TRANSFORM files PREPEND ${CMAKE_SOURCE_DIR}/src/${name}/)
  set_property(GLOBAL PROPERTY nodewatch_hot_${name} ${files})
  add_library(${target} OBJECT ${files})
  target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${layer},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:${layer},COMPILE_DEFINITIONS>)
  target_link_libraries(${target} PRIVATE $<TARGET_PROPERTY:${layer},LINK_LIBRARIES>)
  nodewatch_batches(${target})
  # A file at -O2 takes more of the compiler's time than at -O1: at most
  # NODEWATCH_HOT_BATCH files a unit, the units as even as they can be.
  if(NODEWATCH_HOT_BATCH GREATER 0)
    list(LENGTH files count)
    math(EXPR units "(${count} + ${NODEWATCH_HOT_BATCH} - 1) / ${NODEWATCH_HOT_BATCH}")
    math(EXPR batch "(${count} + ${units} - 1) / ${units}")
  else()
    set(batch 0)
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${batch})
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
    get_property(cold GLOBAL PROPERTY nodewatch_cold_${name})
    if(cold)
      target_compile_options(${target} PRIVATE
                             $<$<CONFIG:RelWithDebInfo>:${NODEWATCH_COLD_LEVEL}>)
    endif()
    nodewatch_batches(${target})
  endif()
endfunction()

# Up to NODEWATCH_UNITY_BATCH files, in the order listed, as one unit
# (NODEWATCH_UNITY): so a file's names at namespace scope, its own
# namespace { } included, its macros and its using-directives meet those
# of the files batched with it, and two of the same name do not build.
# A file whose headers define macros for everyone (term.h) is kept out
# with SKIP_UNITY_BUILD_INCLUSION.
function(nodewatch_batches target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${NODEWATCH_UNITY}
                                             UNITY_BUILD_BATCH_SIZE ${NODEWATCH_UNITY_BATCH})
  if(NODEWATCH_PCH AND NOT target IN_LIST NODEWATCH_PCH_SKIP)
    target_precompile_headers(${target} REUSE_FROM nodewatch_std_pch)
  endif()
endfunction()
