# The layout's promises, checked: hosts (the programs and the test
# support) include the core's public headers only, never its private
# machinery in sim/detail/; and the window-free view headers hold no GL.
# -DSOURCE=<project root>

set(problems "")
file(GLOB_RECURSE hostFiles
  ${SOURCE}/runner/*.h ${SOURCE}/runner/*.cpp
  ${SOURCE}/view/*.h ${SOURCE}/view/*.cpp
  ${SOURCE}/testkit/*.h ${SOURCE}/testkit/*.cpp)
foreach(path IN LISTS hostFiles)
  file(STRINGS "${path}" includes REGEX "^#include \"sim/detail/")
  if(includes)
    list(APPEND problems "${path} includes the tick's private machinery: ${includes}")
  endif()
endforeach()

file(GLOB sources ${SOURCE}/view/*.h)
foreach(path IN LISTS sources)
  get_filename_component(name "${path}" NAME)
  if(name STREQUAL "render.h" OR name STREQUAL "app.h")
    continue()
  endif()
  file(STRINGS "${path}" gl REGEX "#include <GL/")
  if(gl)
    list(APPEND problems "${path} is a window-free header but includes GL: ${gl}")
  endif()
endforeach()

if(problems)
  list(JOIN problems "\n" text)
  message(FATAL_ERROR "${text}")
endif()
