# cmake "-DPAGES=a.1;b.1" -P mandoc_lint.cmake
# Fails when mandoc -T lint says anything at all about a page. mandoc is looked for when the
# test runs, so that installing it needs no new configuration; where it is missing the test is
# skipped (its property SKIP_REGULAR_EXPRESSION), except where CI runs (CI=true), which installs it.
find_program(MANDOC mandoc)
if(NOT MANDOC)
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "mandoc is not installed (Debian package mandoc), and CI must run this check")
  endif()
  message(NOTICE "mandoc is not installed (Debian package mandoc), so the manual pages are not linted by it")
  return()
endif()
foreach(page IN LISTS PAGES)
  execute_process(COMMAND ${MANDOC} -T lint -W all ${page}
                  RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT status EQUAL 0 OR NOT said STREQUAL "")
    message(FATAL_ERROR "mandoc -T lint ${page} (exit ${status}):\n${said}")
  endif()
endforeach()
