# Install rules and the Debian package.
#   make install [PREFIX=/usr/local] [DESTDIR=...]  ->  cmake --install
#   make package                                    ->  cpack -G DEB, the package in build/package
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
# Debian drops the section from installed programs. This runs after CPack's strip.
if(CMAKE_OBJCOPY AND NOT WIN32)
  foreach(program IN LISTS STATION_PROGRAMS)
    install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${program}>\"
      COMMAND_ERROR_IS_FATAL ANY)")
  endforeach()
endif()

# The licence and the changelog where Debian expects them. The copyright file takes its notice
# and text from LICENSE.
set(STATION_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${STATION_PACKAGE_NAME})
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(Permission.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: no copyright line followed by the permission notice")
endif()
set(STATION_COPYRIGHT ${CMAKE_MATCH_1})
# The licence text as a field of the copyright file: each line indented, empty lines as " .".
string(REPLACE "\n\n" "\n.\n" licence "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " licence "${licence}")
set(STATION_LICENSE_TEXT " ${licence}")
configure_file(packaging/debian/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${STATION_DOC_DIR})

set(changelog ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
file(STRINGS ${changelog} changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^${STATION_PACKAGE_NAME} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog: the first entry must be version ${PROJECT_VERSION}")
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

set(STATION_MAINTAINER "Packet station tools maintainers <maintainers@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${STATION_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${STATION_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "packet-radio station tools: 7PLUS server, lister, locators, EMS report")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${STATION_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The settings file as a conffile, and systemd told of new and changed units; no unit is
# enabled or started by the package.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/conffiles
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst ${PROJECT_SOURCE_DIR}/packaging/debian/prerm
    ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack puts the summary in front as the first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Command-line tools for an amateur-radio packet station, for a PC or a
Raspberry Pi: four small servers and calculators, each started once per
request and writing CR LF lines, the host that serves them to remote
stations, and the remote station's side:
 - torven, a 7PLUS encoding server: the station's terminal or node software
   starts it for a remote station with the name of a file from the offer
   directory; it writes the file as 7PLUS part files and prints the read
   commands that send them;
 - lismet, which lists the files of the offer directory matching a DOS
   pattern, sorted, as 8.3 names;
 - qth, a locator calculator: Maidenhead and QRA locators, degrees, the
   great-circle distance and the courses each way;
 - velorin, a report of an expanded-memory manager, in German, answered
   from an emulation file on hosts without one;
 - station-host, which serves one connected remote station: it runs the
   servers for it and sends the 7PLUS part files their read commands name;
 - partjoin, for the receiving station: it joins the 7PLUS parts found in
   a captured session back into the file and names the parts to ask for
   again;
 - partfetch, which fetches files from a station as 7PLUS parts over TCP,
   a TNC's AGW interface or a program's link, asks again for what came
   damaged, and writes each file when it is whole.
The package also holds systemd socket units for station-host, disabled until
enabled, with the station's settings in /etc/default/station-host, and
ax25d.conf and uronode.conf lines as examples.")

# A cross build's toolchain file names the target's architecture; otherwise it is the host's.
if(NOT STATION_DEB_ARCH)
  execute_process(COMMAND dpkg --print-architecture
                  OUTPUT_VARIABLE STATION_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE arch_status ERROR_QUIET)
endif()
if(STATION_DEB_ARCH)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${STATION_DEB_ARCH})
endif()

# The real library versions when dpkg-shlibdeps is there (it is, wherever dpkg-dev is) and file,
# through which CPack picks the programs out; else the libraries every C++ program here links.
find_program(DPKG_SHLIBDEPS_PROGRAM dpkg-shlibdeps)
find_program(FILE_PROGRAM file)
if(DPKG_SHLIBDEPS_PROGRAM AND FILE_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()

include(CPack)
