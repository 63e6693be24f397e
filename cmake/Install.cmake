# Install rules and the Debian package.
#
#   cmake --install build [--prefix /usr]          (DESTDIR=... is honoured)
#   cmake --build build --target package           (or: cd build && cpack -G DEB)
#
# installs or packages the two programs, their man pages, the window program's
# desktop entry, AppStream metainfo and hicolor icons, and bash completion for
# the runner (the package fennowort); and, when it is built, the Python module
# (the package python3-fennowort). The packaging files live in packaging/.
include(GNUInstallDirs)

# Each package is a component; what names none is the programs'.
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

install(TARGETS fennowort-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(manpages fennowort-sim.1)
if(TARGET fennowort)
  install(TARGETS fennowort RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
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

install(FILES ${packaging}/fennowort-sim.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME fennowort-sim)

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
  install(FILES ${installed_${page}} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES ${installed_changelog} ${packaging}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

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
set(CPACK_DEBIAN_FENNOWORT_PACKAGE_NAME fennowort)
# fennowort-sim --film runs ffmpeg when it is asked for; the runner works without it.
set(CPACK_DEBIAN_FENNOWORT_PACKAGE_SUGGESTS ffmpeg)
set(CPACK_DEBIAN_FENNOWORT_DESCRIPTION "colony of coloured cells grown by a random genome
fennowort grows a colony of coloured square cells on an unbounded grid from a
single seed cell. One genome of 90 random rules, shared by every cell, decides
each tick whether a cell buds a child into a neighbouring square or changes one
of its own state values. A genome that does not grow is replaced by a new one.
.
The window program, fennowort, shows the colony and lets you zoom, pan, change
the speed and restart. The headless runner, fennowort-sim, runs the same
simulation without a window: a given seed always gives the same run, and it
can print the genome and every cell.")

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
