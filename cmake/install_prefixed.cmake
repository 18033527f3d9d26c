# station_install_prefixed(SOURCE DESTINATION [ROFF] [GZIP] [SYSCONF])
#
# Installs SOURCE into DESTINATION after writing, at install time, a copy in which @BINDIR@,
# @PKGLIBEXECDIR@, @DOCDIR@ and @SYSCONFDIR@ name those directories under the prefix being
# installed to: /usr in the Debian package, PREFIX for make install. ROFF escapes the hyphens of
# the paths for a manual page; GZIP compresses the copy as Debian ships manual pages and
# changelogs; SYSCONF takes DESTINATION as relative to the configuration directory (/etc for
# the prefix /usr, PREFIX/etc otherwise), known only once the prefix is, and keeps a file that
# is already there.
include(GNUInstallDirs)
set(STATION_PACKAGE_NAME packet-station-tools)
find_program(GZIP_PROGRAM gzip REQUIRED)

function(station_install_prefixed source destination)
  cmake_parse_arguments(arg "ROFF;GZIP;SYSCONF" "" "" ${ARGN})
  get_filename_component(name "${source}" NAME)
  set(output "${PROJECT_BINARY_DIR}/prefixed/${destination}/${name}")
  set(gzip "")
  if(arg_GZIP)
    set(gzip "${GZIP_PROGRAM}")
  endif()
  install(CODE "
    set(STATION_SOURCE \"${source}\")
    set(STATION_OUTPUT \"${output}\")
    set(STATION_DIRS BINDIR \"${CMAKE_INSTALL_BINDIR}\"
                     PKGLIBEXECDIR \"${CMAKE_INSTALL_LIBEXECDIR}/${STATION_PACKAGE_NAME}\"
                     DOCDIR \"${CMAKE_INSTALL_DATAROOTDIR}/doc/${STATION_PACKAGE_NAME}\")
    set(STATION_ROFF ${arg_ROFF})
    set(STATION_GZIP \"${gzip}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/prefixed_file.cmake\")")
  if(arg_GZIP)
    string(APPEND output .gz)
  endif()
  if(arg_SYSCONF)
    # prefixed_file.cmake has just set sysconfdir for this prefix. A file there is the
    # operator's: a second install keeps it as it is, as an upgrade of the package does.
    set(kept "\$ENV{DESTDIR}\${sysconfdir}/${destination}/${name}")
    install(CODE "
      if(EXISTS \"${kept}\")
        message(STATUS \"Kept: ${kept}\")
      else()
        file(INSTALL DESTINATION \"\${sysconfdir}/${destination}\" TYPE FILE FILES \"${output}\")
      endif()")
  else()
    install(FILES "${output}" DESTINATION "${destination}")
  endif()
endfunction()
