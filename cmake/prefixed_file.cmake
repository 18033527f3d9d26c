# Run at install time by station_install_prefixed (install_prefixed.cmake): writes
# STATION_OUTPUT, a copy of STATION_SOURCE in which every @NAME@ of STATION_DIRS (pairs of a
# name and a directory relative to the install prefix) becomes that directory under
# CMAKE_INSTALL_PREFIX, and @SYSCONFDIR@ the configuration directory (left in sysconfdir for the
# caller). STATION_ROFF escapes the hyphens of the directories for roff; STATION_GZIP, when not
# empty, is the gzip that then compresses the copy.
string(REGEX REPLACE "/+$" "" prefix "${CMAKE_INSTALL_PREFIX}")
# The system's own programs in /usr keep their configuration in /etc, as GNUInstallDirs has it.
if(prefix STREQUAL "/usr")
  set(sysconfdir /etc)
else()
  set(sysconfdir "${prefix}/etc")
endif()
file(READ "${STATION_SOURCE}" text)
set(dirs ${STATION_DIRS} SYSCONFDIR "${sysconfdir}")
while(dirs)
  list(POP_FRONT dirs name dir)
  if(NOT IS_ABSOLUTE "${dir}")
    set(dir "${prefix}/${dir}")
  endif()
  if(STATION_ROFF)
    string(REPLACE "-" "\\-" dir "${dir}")
  endif()
  string(REPLACE "@${name}@" "${dir}" text "${text}")
endwhile()
file(WRITE "${STATION_OUTPUT}" "${text}")
if(STATION_GZIP)
  execute_process(COMMAND "${STATION_GZIP}" -n -9 -f "${STATION_OUTPUT}" COMMAND_ERROR_IS_FATAL ANY)
endif()
