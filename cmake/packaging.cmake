# Install rules: make install [PREFIX=/usr/local] [DESTDIR=...] runs cmake --install. The Debian
# package (debian/) is what this installs under /usr.
include(GNUInstallDirs)

set(STATION_PROGRAMS torven lismet qth velorin partjoin partfetch)
# station-host is built where it can run (not on Windows).
if(TARGET station-host)
  list(APPEND STATION_PROGRAMS station-host)
endif()

# The built programs side by side in bin/ of each build tree (build/release/bin/ for make).
set_target_properties(${STATION_PROGRAMS} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

install(TARGETS ${STATION_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The compiler's and the C library's version strings in .comment serve no one at run time;
# Debian drops the section from installed programs.
if(CMAKE_OBJCOPY AND NOT WIN32)
  foreach(program IN LISTS STATION_PROGRAMS)
    install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${program}>\"
      COMMAND_ERROR_IS_FATAL ANY)")
  endforeach()
endif()

# The licence and the changelog where Debian expects them, from debian/, whose copyright file
# must carry LICENSE's notice and text.
set(STATION_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${STATION_PACKAGE_NAME})
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(Permission.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: no copyright line followed by the permission notice")
endif()
set(copyright_line "Copyright: ${CMAKE_MATCH_1}\n")
# The licence text as a field of the copyright file: each line indented, empty lines as " .".
string(REPLACE "\n\n" "\n.\n" licence "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " licence "${licence}")
file(READ ${PROJECT_SOURCE_DIR}/debian/copyright copyright)
string(FIND "${copyright}" "${copyright_line}" line_at)
string(FIND "${copyright}" "\nLicense: Expat\n ${licence}\n" text_at)
if(line_at EQUAL -1 OR text_at EQUAL -1)
  message(FATAL_ERROR "debian/copyright: not the notice and text of LICENSE")
endif()
install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright DESTINATION ${STATION_DOC_DIR})

set(changelog ${PROJECT_SOURCE_DIR}/debian/changelog)
file(STRINGS ${changelog} changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^${STATION_PACKAGE_NAME} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "debian/changelog: the first entry must be version ${PROJECT_VERSION}")
endif()
station_install_prefixed(${changelog} ${STATION_DOC_DIR} GZIP)

# The systemd units where systemd looks for a package's units, disabled until the operator
# enables one, with the station's settings in a configuration file of their own (a conffile of
# the package, which an upgrade keeps). Written for the install prefix, like the examples: the
# ax25d and node lines and their notes, and a sample emulated expanded-memory manager.
file(GLOB units CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/remote/*.socket
                                  ${PROJECT_SOURCE_DIR}/examples/remote/*.service)
foreach(unit IN LISTS units)
  station_install_prefixed(${unit} lib/systemd/system)
endforeach()
station_install_prefixed(${PROJECT_SOURCE_DIR}/examples/remote/default/station-host default SYSCONF)
foreach(example README.md ax25d.conf uronode.conf)
  station_install_prefixed(${PROJECT_SOURCE_DIR}/examples/remote/${example} ${STATION_DOC_DIR}/examples/remote)
endforeach()
install(FILES examples/ems/manager.ems DESTINATION ${STATION_DOC_DIR}/examples/ems)

# The installed examples are Linux's (systemd units, ax25d and node lines).
if(BUILD_TESTING AND NOT WIN32)
  add_test(NAME install_for_prefix
           COMMAND sh ${PROJECT_SOURCE_DIR}/tests/install/check_install.sh ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR})
endif()
