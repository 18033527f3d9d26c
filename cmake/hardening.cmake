# Release builds take Debian's hardening flags from dpkg-buildflags where it is installed (package
# dpkg-dev): fortified libc calls, the stack protector, read-only relocations bound at start.
# The build type keeps deciding optimisation and debug information; Debug, sanitizer and fuzz
# builds keep their own flags. The flags are Debian's for Linux: a build for another system (a
# Windows cross build) goes without them.
option(STATION_DPKG_BUILDFLAGS "Release builds: add the hardening flags of dpkg-buildflags" ON)
find_program(DPKG_BUILDFLAGS_PROGRAM dpkg-buildflags)
if(STATION_DPKG_BUILDFLAGS AND DPKG_BUILDFLAGS_PROGRAM AND CMAKE_BUILD_TYPE STREQUAL "Release"
   AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    # Run in the source tree, whose path -ffile-prefix-map then keeps out of the binaries.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env
                            "DEB_BUILD_MAINT_OPTIONS=hardening=+all $ENV{DEB_BUILD_MAINT_OPTIONS}"
                            ${DPKG_BUILDFLAGS_PROGRAM} --get ${kind}
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(g[0-9]*|O.*)$")
    if(kind STREQUAL "LDFLAGS")
      add_link_options(${flags})
    else()
      add_compile_options(${flags})
    endif()
    message(STATUS "Hardening ${kind} from dpkg-buildflags: ${flags}")
  endforeach()
endif()
