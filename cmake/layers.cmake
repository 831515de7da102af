# Each layer of src/ is a library of its own. A layer's headers are reached
# through an include root that holds only that layer's folder, so a library
# sees exactly the layers it links: a lower layer that includes a higher one
# does not build.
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
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${root})
    # Up to NODEWATCH_UNITY_BATCH files, in the order listed, as one unit
    # (NODEWATCH_UNITY): so a file's names at namespace scope, its own
    # namespace { } included, its macros and its using-directives meet those
    # of the files batched with it, and two of the same name do not build.
    # A file whose headers define macros for everyone (term.h) is kept out
    # with SKIP_UNITY_BUILD_INCLUSION.
    set_target_properties(${target} PROPERTIES UNITY_BUILD ${NODEWATCH_UNITY}
                                               UNITY_BUILD_BATCH_SIZE ${NODEWATCH_UNITY_BATCH})
  endif()
endfunction()
