# Include roots. The core's public headers are included as "fennowort/x.h"
# from include/; its private machinery as "detail/x.h", from sim/, by the
# core's own sources and by the targets that link fennowort_sim_detail (the
# tests and benchmarks of that machinery). The project root is nobody's
# include root.
#
# The other folders (picture/, platform/, survey/, film/, report/, cli/, view/,
# testkit/, fuzz/) are included by their folder's name, "survey/merge.h",
# through a root in the build tree that holds one link to that folder. A target's root is PUBLIC, so a target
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

# The window module: installed in a private folder under the library folder,
# and found by fennowort-sim relative to its own folder. In the build tree it
# sits at the same place relative to the runner's folder. (One level below
# lib/fennowort/: CPack takes a shared object right under lib/<folder>/ for
# one of ldconfig's and gives the package ldconfig calls that it has no use
# for.)
set(FENNOWORT_WINDOW_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/fennowort/modules)
file(RELATIVE_PATH FENNOWORT_WINDOW_MODULE_FROM_BINDIR /prefix/${CMAKE_INSTALL_BINDIR}
  /prefix/${FENNOWORT_WINDOW_MODULE_DIR}/fennowort-window.so)
get_filename_component(FENNOWORT_WINDOW_MODULE_BUILD_DIR
  ${PROJECT_BINARY_DIR}/cli/${FENNOWORT_WINDOW_MODULE_FROM_BINDIR}/.. ABSOLUTE)

# The browser page (web/, built by the web preset): installed with
# fennowort-sim, whose --report copies it beside each report, and found by it
# relative to its own folder. In the build tree a link at the same place
# relative to the runner's folder leads to FENNOWORT_WEB_PAGE.
set(FENNOWORT_WEB_PAGE ${PROJECT_SOURCE_DIR}/build/web/web/page CACHE PATH
  "The browser page that the web preset built: installed, copied by --report and opened by the web tests")
set(FENNOWORT_WEB_PAGE_DIR ${CMAKE_INSTALL_DATADIR}/fennowort/web)
file(RELATIVE_PATH FENNOWORT_WEB_PAGE_FROM_BINDIR /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${FENNOWORT_WEB_PAGE_DIR})
if(NOT FENNOWORT_BUILD_WEB AND NOT EXISTS ${PROJECT_BINARY_DIR}/${FENNOWORT_WEB_PAGE_DIR})
  get_filename_component(_fennowort_web_parent ${PROJECT_BINARY_DIR}/${FENNOWORT_WEB_PAGE_DIR} DIRECTORY)
  file(MAKE_DIRECTORY ${_fennowort_web_parent})
  file(CREATE_LINK ${FENNOWORT_WEB_PAGE} ${PROJECT_BINARY_DIR}/${FENNOWORT_WEB_PAGE_DIR} SYMBOLIC)
endif()
