# Include roots. The core's public headers are included as "fennowort/x.h"
# from include/; its private machinery as "detail/x.h", from sim/, by the
# core's own sources and by the targets that link fennowort_sim_detail (the
# tests and benchmarks of that machinery). The project root is nobody's
# include root.
#
# The other folders (picture/, runner/, view/, testkit/, fuzz/) are included
# by their folder's name, "runner/options.h", through a root in the build tree
# that holds one link to that folder. A target's root is PUBLIC, so a target
# reaches exactly the folders of the targets it links.

# fennowort_folder_root(<target> <folder>)
function(fennowort_folder_root target folder)
  set(root ${PROJECT_BINARY_DIR}/include-roots/${folder})
  if(NOT EXISTS ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE ${root})
  elseif(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
