# Install rules and the Debian package.
#   make install [PREFIX=/usr/local] [DESTDIR=...]  ->  cmake --install
#   make package                                    ->  cpack -G DEB, the package in build/package
include(GNUInstallDirs)

set(STATION_PACKAGE_NAME packet-station-tools)
install(TARGETS torven lismet qth velorin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The examples: units and configuration lines for remote use, the wrapper they call, and a
# sample emulated expanded-memory manager.
set(STATION_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${STATION_PACKAGE_NAME})
install(FILES
          examples/remote/README.md
          examples/remote/ax25d.conf
          examples/remote/torven.socket
          examples/remote/torven@.service
          examples/remote/lismet.socket
          examples/remote/lismet@.service
        DESTINATION ${STATION_DOC_DIR}/examples/remote)
install(FILES examples/ems/manager.ems DESTINATION ${STATION_DOC_DIR}/examples/ems)
install(PROGRAMS examples/remote/station-request
        DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/${STATION_PACKAGE_NAME})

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
# CPack puts the summary in front as the first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Four small command-line tools for an amateur-radio packet station, for a PC
or a Raspberry Pi, each started once per request and writing CR LF lines:
 - torven, a 7PLUS encoding server: the station's terminal or node software
   starts it for a remote station with the name of a file from the offer
   directory; it writes the file as 7PLUS part files and prints the read
   commands that send them;
 - lismet, which lists the files of the offer directory matching a DOS
   pattern, sorted, as 8.3 names;
 - qth, a locator calculator: Maidenhead and QRA locators, degrees, the
   great-circle distance and the courses each way;
 - velorin, a report of an expanded-memory manager, in German, answered
   from an emulation file on hosts without one.
The package also holds systemd socket units and ax25d.conf lines for
running the servers as remote commands.")

# A cross build's toolchain file names the target's architecture; otherwise it is the host's.
if(NOT STATION_DEB_ARCH)
  execute_process(COMMAND dpkg --print-architecture
                  OUTPUT_VARIABLE STATION_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE arch_status ERROR_QUIET)
endif()
if(STATION_DEB_ARCH)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${STATION_DEB_ARCH})
endif()

# The real library versions when dpkg-shlibdeps is there (it is, wherever dpkg-dev is);
# else the libraries every C++ program here links.
find_program(DPKG_SHLIBDEPS_PROGRAM dpkg-shlibdeps)
if(DPKG_SHLIBDEPS_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()

include(CPack)
