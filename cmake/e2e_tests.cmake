# station_e2e_tests(PROGRAM [DEFINITION...]): the end-to-end tests in PROGRAM_e2e_test.cpp,
# which run the built PROGRAM as a user would. They find it through the definition
# <PROGRAM in upper case>_PROGRAM; further definitions are passed on as they are. A path that a
# test hands to a program of a Windows build starts with STATION_HOST_PATH_PREFIX (cmake/windows.cmake).
function(station_e2e_tests program)
  set(tests ${program}_e2e_tests)
  string(TOUPPER ${program} upper)
  add_executable(${tests} ${program}_e2e_test.cpp)
  target_link_libraries(${tests} PRIVATE test_support GTest::gtest_main)
  target_compile_definitions(${tests} PRIVATE ${upper}_PROGRAM="${STATION_HOST_PATH_PREFIX}$<TARGET_FILE:${program}>" ${ARGN})
  add_dependencies(${tests} ${program})
  gtest_discover_tests(${tests})
endfunction()
