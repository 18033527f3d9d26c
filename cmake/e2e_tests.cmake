# station_program_tests(TESTS SOURCE PROGRAMS program... [LINK library...] [DEFINITIONS definition...]
#                       [PROPERTIES property value...]): tests in SOURCE that run the built PROGRAMS
# as a user would. They find each through the definition <PROGRAM in upper case, '-' as '_'>_PROGRAM;
# they link test_support (or the LINK libraries) and GoogleTest's main; further definitions are
# passed on as they are, PROPERTIES to every test found. A path that a test hands to a program
# of a Windows build starts with STATION_HOST_PATH_PREFIX (cmake/windows.cmake).
function(station_program_tests tests source)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "PROGRAMS;LINK;DEFINITIONS;PROPERTIES")
  if(NOT arg_LINK)
    set(arg_LINK test_support)
  endif()
  set(definitions)
  foreach(program IN LISTS arg_PROGRAMS)
    string(TOUPPER ${program} upper)
    string(REPLACE "-" "_" upper ${upper})
    list(APPEND definitions ${upper}_PROGRAM="${STATION_HOST_PATH_PREFIX}$<TARGET_FILE:${program}>")
  endforeach()
  add_executable(${tests} ${source})
  target_link_libraries(${tests} PRIVATE ${arg_LINK} GTest::gtest_main)
  target_compile_definitions(${tests} PRIVATE ${definitions} ${arg_DEFINITIONS})
  add_dependencies(${tests} ${arg_PROGRAMS})
  if(arg_PROPERTIES)
    gtest_discover_tests(${tests} PROPERTIES ${arg_PROPERTIES})
  else()
    gtest_discover_tests(${tests})
  endif()
endfunction()

# station_e2e_tests(PROGRAM [DEFINITION...]): the end-to-end tests of one tool, in
# PROGRAM_e2e_test.cpp.
function(station_e2e_tests program)
  station_program_tests(${program}_e2e_tests ${program}_e2e_test.cpp PROGRAMS ${program} DEFINITIONS ${ARGN})
endfunction()
