# Install rules and the Debian package.
#
#   cmake --install build [--prefix /usr]          (DESTDIR=... is honoured)
#   cmake --build build --target package           (or: cd build && cpack -G DEB)
#
# installs or packages, one Debian package per component:
#   fennowort-sim     the runner, its man page and bash completion; no GL
#   fennowort         the window program, its window module (what
#                     fennowort-sim --view loads), man page, desktop entry,
#                     AppStream metainfo and hicolor icons
#   libfennowort-dev  the core's headers, its static library and the CMake
#                     package files: find_package(fennowort) gives fennowort::sim
#   python3-fennowort the Python module, when it is built
# The packaging files live in packaging/; debian/ builds the same packages
# with Debian's tools (dpkg-buildpackage -us -uc -b).
include(CMakePackageConfigHelpers)

set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME fennowort)

# One reverse-DNS id names the desktop entry, the metainfo and the icons.
set(FENNOWORT_APP_ID org.fennowort.Fennowort)
# The release that project(VERSION) names: change them together.
set(FENNOWORT_RELEASE_DATE 2026-12-22)
set(FENNOWORT_RELEASE_DATE_RFC2822 "Tue, 22 Dec 2026 12:00:00 +0000")
set(FENNOWORT_MAINTAINER "fennowort developers <dev@fennowort.org>" CACHE STRING
  "Maintainer of the Debian package: Name <address>")

set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(generated ${PROJECT_BINARY_DIR}/packaging)

# Folders made by the install are 0755 whatever the umask, as a package wants.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(manpages)
if(TARGET fennowort-sim)
  install(TARGETS fennowort-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT fennowort-sim)
  list(APPEND manpages fennowort-sim.1)
  # The browser page, which --report copies beside each report; there when
  # the web preset has built it (scripts/test.sh does, before the package).
  install(FILES ${FENNOWORT_WEB_PAGE}/index.html ${FENNOWORT_WEB_PAGE}/fennowort.js ${FENNOWORT_WEB_PAGE}/app.js
    DESTINATION ${FENNOWORT_WEB_PAGE_DIR} COMPONENT fennowort-sim OPTIONAL)
  install(FILES ${packaging}/fennowort-sim.bash-completion
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
    RENAME fennowort-sim COMPONENT fennowort-sim)
endif()
if(TARGET fennowort)
  install(TARGETS fennowort RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS fennowort_window_module LIBRARY DESTINATION ${FENNOWORT_WINDOW_MODULE_DIR})
  list(APPEND manpages fennowort.1)

  install(FILES ${packaging}/${FENNOWORT_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  configure_file(${packaging}/${FENNOWORT_APP_ID}.metainfo.xml.in ${generated}/${FENNOWORT_APP_ID}.metainfo.xml
    @ONLY)
  install(FILES ${generated}/${FENNOWORT_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  # Drawn from a colony by packaging/icons/make-icons.py.
  foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${packaging}/icons/${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
      RENAME ${FENNOWORT_APP_ID}.png)
  endforeach()
endif()


# The core for other projects: headers, the static library, and the CMake
# package whose fennowort::sim carries C++20 and the float flags.
install(TARGETS fennowort_sim EXPORT fennowortTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libfennowort-dev
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/fennowort DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT libfennowort-dev)
set(cmakedir ${CMAKE_INSTALL_LIBDIR}/cmake/fennowort)
install(EXPORT fennowortTargets NAMESPACE fennowort:: DESTINATION ${cmakedir} COMPONENT libfennowort-dev)
configure_package_config_file(${packaging}/fennowortConfig.cmake.in ${generated}/fennowortConfig.cmake
  INSTALL_DESTINATION ${cmakedir})
# 0.x releases are compatible within one minor version.
write_basic_package_version_file(${generated}/fennowortConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${generated}/fennowortConfig.cmake ${generated}/fennowortConfigVersion.cmake
  DESTINATION ${cmakedir} COMPONENT libfennowort-dev)

# Man pages and the changelog are installed compressed, as Debian's policy
# asks: gzip -9n, so the same sources give the same bytes.
configure_file(${packaging}/changelog.in ${generated}/changelog @ONLY)
find_program(FENNOWORT_GZIP gzip)
set(compressed)
foreach(file IN LISTS manpages ITEMS changelog)
  if(file STREQUAL "changelog")
    set(source ${generated}/changelog)
  else()
    set(source ${packaging}/${file})
  endif()
  if(FENNOWORT_GZIP)
    add_custom_command(OUTPUT ${generated}/${file}.gz
      COMMAND ${FENNOWORT_GZIP} -9n -c ${source} > ${generated}/${file}.gz
      DEPENDS ${source} VERBATIM)
    list(APPEND compressed ${generated}/${file}.gz)
    set(installed_${file} ${generated}/${file}.gz)
  else()
    set(installed_${file} ${source})
  endif()
endforeach()
add_custom_target(fennowort_compressed_docs ALL DEPENDS ${compressed})
foreach(page IN LISTS manpages)
  get_filename_component(program ${page} NAME_WE)
  install(FILES ${installed_${page}} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${program})
endforeach()
# Every package has its copyright and changelog in its own doc folder.
set(packages libfennowort-dev)
if(TARGET fennowort-sim)
  list(APPEND packages fennowort-sim)
endif()
if(TARGET fennowort)
  list(APPEND packages fennowort)
endif()
foreach(package IN LISTS packages)
  install(FILES ${installed_changelog} ${packaging}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
    COMPONENT ${package})
endforeach()

# The Python module, where Debian's python3 looks for modules of every
# version: lib/python3/dist-packages. Its file name carries the interpreter's
# version and ABI.
if(TARGET fennowort_python)
  install(TARGETS fennowort_python LIBRARY DESTINATION lib/python3/dist-packages COMPONENT python3-fennowort)
  install(FILES ${installed_changelog} ${packaging}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/python3-fennowort
    COMPONENT python3-fennowort)
endif()

# The Debian packages, one per component: cpack -G DEB, or the `package`
# target.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGE_NAME fennowort)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${FENNOWORT_MAINTAINER}")
set(CPACK_PACKAGE_VENDOR "the fennowort developers")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
# Depends is worked out from the binaries by dpkg-shlibdeps (dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Every package's description: its synopsis, then the long part. CPack puts
# CPACK_PACKAGE_DESCRIPTION_SUMMARY before every package's description unless
# it is CPack's own default text, so it is left at that text.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")
set(_fennowort_about "fennowort grows a colony of coloured square cells on an unbounded grid from a
single seed cell. One genome of 90 random rules, shared by every cell, decides
each tick whether a cell buds a child into a neighbouring square or changes one
of its own state values. A genome that does not grow is replaced by a new one.")

set(CPACK_DEBIAN_FENNOWORT_PACKAGE_NAME fennowort)
set(CPACK_DEBIAN_FENNOWORT_PACKAGE_SUGGESTS fennowort-sim)
set(CPACK_DEBIAN_FENNOWORT_DESCRIPTION "colony of coloured cells grown by a random genome
${_fennowort_about}
.
This package holds the window program, fennowort, which shows the colony and
lets you zoom, pan, change the speed and restart, and the window module with
which fennowort-sim --view opens the same window on a run.")

set(CPACK_DEBIAN_FENNOWORT-SIM_PACKAGE_NAME fennowort-sim)
# What --view, --film (ffmpeg), the survey scripts (GNU parallel, Slurm) and the
# completion call on; the runner works without each.
set(CPACK_DEBIAN_FENNOWORT-SIM_PACKAGE_RECOMMENDS bash-completion)
set(CPACK_DEBIAN_FENNOWORT-SIM_PACKAGE_SUGGESTS "fennowort, ffmpeg, parallel, slurm-client")
set(CPACK_DEBIAN_FENNOWORT-SIM_DESCRIPTION "headless runner of the fennowort colony simulation
${_fennowort_about}
.
The runner, fennowort-sim, runs the simulation without a window and without
GL: a given seed always gives the same run. It prints the genome and every
cell, draws pictures and films, and runs surveys of many seeds on threads, in
shards under GNU parallel or Slurm, with a report page of a survey.")

set(CPACK_DEBIAN_LIBFENNOWORT-DEV_PACKAGE_NAME libfennowort-dev)
set(CPACK_DEBIAN_LIBFENNOWORT-DEV_PACKAGE_SECTION libdevel)
# A static library of C++20 with no shared library of its own for
# dpkg-shlibdeps to find: what it needs is the C++ standard library's headers
# and archive, those of the g++ it was built with first (libstdc++-N-dev).
string(REGEX MATCH "^[0-9]+" _fennowort_gcc_major "${CMAKE_CXX_COMPILER_VERSION}")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND _fennowort_gcc_major)
  set(CPACK_DEBIAN_LIBFENNOWORT-DEV_PACKAGE_DEPENDS "libstdc++-${_fennowort_gcc_major}-dev | libstdc++-dev")
else()
  set(CPACK_DEBIAN_LIBFENNOWORT-DEV_PACKAGE_DEPENDS "libstdc++-dev")
endif()
set(CPACK_DEBIAN_LIBFENNOWORT-DEV_PACKAGE_SUGGESTS cmake)
set(CPACK_DEBIAN_LIBFENNOWORT-DEV_DESCRIPTION "fennowort colony simulation core (development files)
${_fennowort_about}
.
This package holds the simulation core as a static C++20 library with its
headers and CMake package: find_package(fennowort) gives the target
fennowort::sim. A host gets the same runs as the fennowort programs whatever
its own float mode.")

set(CPACK_DEBIAN_PYTHON3-FENNOWORT_PACKAGE_NAME python3-fennowort)
set(CPACK_DEBIAN_PYTHON3-FENNOWORT_PACKAGE_SECTION python)
if(TARGET fennowort_python)
  # The module is built for one Python version, the one it was built with.
  math(EXPR _fennowort_python_next "${Python3_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON3-FENNOWORT_PACKAGE_DEPENDS "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}~), \
python3 (<< ${Python3_VERSION_MAJOR}.${_fennowort_python_next}), python3-numpy")
endif()
set(CPACK_DEBIAN_PYTHON3-FENNOWORT_DESCRIPTION "Python 3 module of the fennowort colony simulation
The module fennowort runs the simulation of the fennowort programs from
Python: a World with a given seed gives the same run as fennowort-sim, and
its cells, genome and pictures come out as numpy arrays. A survey of many
seeds runs on threads and yields one row per seed.")
include(CPack)
