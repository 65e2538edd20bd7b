# What gets installed, and the Debian package built from it.
#
# Two install components:
#   programs  both programs and their manual pages: what `make install`
#             installs, and what any other package of the programs needs;
#   debian    the files only the .deb carries: the systemd units, the
#             conffile /etc/default/hourplot, the changelog and copyright
#             under /usr/share/doc/hourplot, the lintian overrides.
# The .deb holds both. A package for another system picks `programs`
# (CPACK_COMPONENTS_ALL, or `cmake --install --component programs`) and
# adds its own generator below; nothing here is Debian-only but the
# `debian` component and the CPACK_DEBIAN_* settings.
include(GNUInstallDirs)

set(HOURPLOT_MAINTAINER "the hourplot authors <hourplot@example.org>"
    CACHE STRING "Maintainer of the Debian package: Name <address>")
set(HOURPLOT_DEB_RELEASE 1 CACHE STRING "Debian revision of the package")
set(HOURPLOT_DEB_VERSION ${PROJECT_VERSION}-${HOURPLOT_DEB_RELEASE})

set(packaging_dir ${PROJECT_BINARY_DIR}/packaging)

# The programs, their versions and descriptions: packaging/programs.txt,
# which the zips' scripts read as well.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/programs.txt program_lines REGEX "^[a-z]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/programs.txt)
set(HOURPLOT_PROGRAMS)
foreach(line IN LISTS program_lines)
  if(NOT line MATCHES "^([a-z0-9-]+) +([A-Z0-9]+) +([0-9]+)\\.([0-9]+) +(.+)$")
    message(FATAL_ERROR "packaging/programs.txt: not NAME DOS-NAME VERSION DESCRIPTION: ${line}")
  endif()
  list(APPEND HOURPLOT_PROGRAMS ${CMAKE_MATCH_1})
  set(HOURPLOT_${CMAKE_MATCH_1}_MAJOR ${CMAKE_MATCH_3})
  set(HOURPLOT_${CMAKE_MATCH_1}_MINOR ${CMAKE_MATCH_4})
  set(HOURPLOT_${CMAKE_MATCH_1}_DESCRIPTION "${CMAKE_MATCH_5}")
endforeach()
# What a release build needs of a tree that may hold tests too.
add_custom_target(hourplot_programs)
add_dependencies(hourplot_programs ${HOURPLOT_PROGRAMS})

# The version resource Explorer shows, compiled by windres into an object
# of its own (the programs' compile options are not windres's).
if(WIN32)
  file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE copyright_lines REGEX "^Copyright")
  list(GET copyright_lines 0 HOURPLOT_COPYRIGHT)
  foreach(program IN LISTS HOURPLOT_PROGRAMS)
    set(HOURPLOT_RESOURCE_NAME ${program})
    set(HOURPLOT_RESOURCE_MAJOR ${HOURPLOT_${program}_MAJOR})
    set(HOURPLOT_RESOURCE_MINOR ${HOURPLOT_${program}_MINOR})
    set(HOURPLOT_RESOURCE_DESCRIPTION "${HOURPLOT_${program}_DESCRIPTION}")
    configure_file(${PROJECT_SOURCE_DIR}/packaging/version.rc.in ${packaging_dir}/${program}.rc @ONLY)
    add_custom_command(OUTPUT ${packaging_dir}/${program}.res.o
                       COMMAND ${CMAKE_RC_COMPILER} -O coff -i ${program}.rc -o ${program}.res.o
                       WORKING_DIRECTORY ${packaging_dir}
                       DEPENDS ${packaging_dir}/${program}.rc
                       VERBATIM)
    set_source_files_properties(${packaging_dir}/${program}.res.o PROPERTIES EXTERNAL_OBJECT ON GENERATED ON)
    target_sources(${program} PRIVATE ${packaging_dir}/${program}.res.o)
  endforeach()
endif()

# --- programs ---------------------------------------------------------------

install(TARGETS ${HOURPLOT_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)

# A stripped install (cpack, or cmake --install --strip) also drops the
# compiler's .comment and .note sections, as dh_strip does.
string(CONFIGURE [[
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program @HOURPLOT_PROGRAMS@)
      execute_process(COMMAND "@CMAKE_STRIP@" --remove-section=.comment --remove-section=.note
                              "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/@CMAKE_INSTALL_BINDIR@/${program}"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()
]] strip_code @ONLY)
install(CODE "${strip_code}" COMPONENT programs)

# Manual pages go out compressed; -n leaves the time stamp out, so the same
# source gives the same bytes. In the tree hourplot21.1 is a link to
# hourplot.1, so man -l reads it there; installed it is a .so request, which
# man resolves in its own tree.
file(CONFIGURE OUTPUT ${packaging_dir}/hourplot21.1 CONTENT ".so man1/hourplot.1\n")
set(man_pages)
foreach(program IN LISTS HOURPLOT_PROGRAMS)
  set(page ${program}.1)
  set(source ${PROJECT_SOURCE_DIR}/docs/${page})
  if(page STREQUAL "hourplot21.1")
    set(source ${packaging_dir}/${page})
  endif()
  add_custom_command(OUTPUT ${packaging_dir}/${page}.gz
                     COMMAND gzip -9nc ${source} > ${packaging_dir}/${page}.gz
                     DEPENDS ${source}
                     VERBATIM)
  list(APPEND man_pages ${packaging_dir}/${page}.gz)
endforeach()

# --- debian -----------------------------------------------------------------

configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${packaging_dir}/changelog @ONLY)
add_custom_command(OUTPUT ${packaging_dir}/changelog.Debian.gz
                   COMMAND gzip -9nc ${packaging_dir}/changelog > ${packaging_dir}/changelog.Debian.gz
                   DEPENDS ${packaging_dir}/changelog
                   VERBATIM)

# The machine-readable copyright file takes its copyright line and licence
# text from LICENSE, so the two cannot drift apart.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" copyright_line "${licence}")
set(copyright_holders "${CMAKE_MATCH_1}")
string(FIND "${licence}" "Permission is hereby granted" permission)
string(SUBSTRING "${licence}" ${permission} -1 licence)
string(REGEX REPLACE "\n$" "" licence "${licence}")
string(REPLACE "\n" ";" licence_body "${licence}")
set(licence_text "")
foreach(line IN LISTS licence_body)
  if(line STREQUAL "")
    string(APPEND licence_text " .\n")
  else()
    string(APPEND licence_text " ${line}\n")
  endif()
endforeach()
file(WRITE ${packaging_dir}/copyright.new
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: hourplot\n"
     "\n"
     "Files: *\n"
     "Copyright: ${copyright_holders}\n"
     "License: MIT\n"
     "${licence_text}")
file(COPY_FILE ${packaging_dir}/copyright.new ${packaging_dir}/copyright ONLY_IF_DIFFERENT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

add_custom_target(hourplot_packaging ALL DEPENDS ${man_pages} ${packaging_dir}/changelog.Debian.gz)

install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)

install(FILES packaging/hourplot@.service packaging/hourplot@.timer
        DESTINATION lib/systemd/system COMPONENT debian)
install(FILES ${packaging_dir}/copyright ${packaging_dir}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian)
# What callers see: the picture of the colour bulletin, and the demo
# board's two bulletins to look at before a first run.
install(FILES docs/colour-bulletin.png DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian)
install(FILES docs/sample/BULL7 docs/sample/BULL7.cbs DESTINATION ${CMAKE_INSTALL_DOCDIR}/sample COMPONENT debian)
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME hourplot COMPONENT debian)

# /etc/default/hourplot: under /etc for the prefix /usr (the .deb), under
# PREFIX/etc for any other, so a scratch install never touches the host's
# /etc. The prefix is known only at install time.
string(CONFIGURE [[
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(hourplot_etc /etc)
  else()
    set(hourplot_etc "${CMAKE_INSTALL_PREFIX}/etc")
  endif()
  file(INSTALL "@PROJECT_SOURCE_DIR@/packaging/hourplot.default" DESTINATION "${hourplot_etc}/default"
       RENAME hourplot PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
]] conffile_code @ONLY)
install(CODE "${conffile_code}" COMPONENT debian)

# --- the Debian package ------------------------------------------------------

file(WRITE ${packaging_dir}/conffiles "/etc/default/hourplot\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME hourplot)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${HOURPLOT_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "chart a QX bulletin board's usage by hour as two bulletins")
# Lines of at most 79 characters: CPack passes them as they are.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "hourplot reads the time log of a QX bulletin board system (tmlogger.xbs)\n"
    "and writes two bulletins that chart the board's average usage by hour over\n"
    "the last days: a plain text bulletin and an ANSI-coloured one. It runs\n"
    "beside a DOS emulator, mapping the board's DOS drives onto host\n"
    "directories, once a night from cron or from the systemd timer the package\n"
    "ships.\n"
    "\n"
    "Two programs are built from one source: hourplot draws the plain bulletin\n"
    "in pure ASCII, hourplot21 in code page 437 block glyphs. Both write the\n"
    "same colour bulletin. hourplot-check tells in plain words what a run\n"
    "would find on the board, changing nothing, in the monitoring-plugin way.")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${HOURPLOT_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps knows the build machine's libc. A cross build's libc is
# Debian's -cross package, whose dependency names no package of the
# target; there the programs' own symbol versions give libc6's version
# (packaging/cross_depends.cmake, when cpack runs).
if(CMAKE_CROSSCOMPILING AND DEFINED HOURPLOT_DEB_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${HOURPLOT_DEB_ARCHITECTURE})
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(HOURPLOT_READELF readelf)
  list(TRANSFORM HOURPLOT_PROGRAMS PREPEND ${PROJECT_BINARY_DIR}/ OUTPUT_VARIABLE HOURPLOT_PROGRAM_FILES)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/cross_depends.cmake.in ${packaging_dir}/cross_depends.cmake @ONLY)
  set(CPACK_PROJECT_CONFIG_FILE ${packaging_dir}/cross_depends.cmake)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${packaging_dir}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# The install makes the package's directories by the umask (under 077 the
# .deb would carry /usr/bin as 0700); they are 0755 before it is built.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/directory_modes.cmake)
# Install with DESTDIR and the prefix /usr, so the install code above puts
# the conffile under /etc.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
