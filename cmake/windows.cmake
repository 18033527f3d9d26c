# What a Windows build needs beyond the common one: GoogleTest built from Debian's source package
# (Debian has no MinGW package of it) and, in a cross-build, the tests run under Wine.

# GTest::gtest and GTest::gtest_main (GoogleTest names them so) from GoogleTest's sources, built in this tree with this
# compiler. Our warning flags are for our code, not for GoogleTest's.
function(station_googletest_from_source)
  set(STATION_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
      "GoogleTest's sources (Debian package libgtest-dev), for builds without a GoogleTest package")
  if(NOT EXISTS ${STATION_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest's sources are missing in ${STATION_GOOGLETEST_SOURCE}; "
                        "install the Debian package libgtest-dev")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${STATION_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set_target_properties(gtest gtest_main PROPERTIES COMPILE_OPTIONS "")
endfunction()

# Test lists are read when CTest runs, so building needs no Windows to run the test programs on.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# STATION_HOST_PATH_PREFIX goes before a build-tree path that a test hands to a Windows program:
# under Wine, drive Z: is the host's root.
set(STATION_HOST_PATH_PREFIX "")
if(CMAKE_CROSSCOMPILING)
  set(STATION_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "The Wine prefix the tests run in")
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR sh ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh ${STATION_WINEPREFIX})
  endif()
  set(STATION_HOST_PATH_PREFIX Z:)
endif()
