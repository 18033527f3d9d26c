# cmake -DGROFF=... -DPAGE=page.1 -P lint_page.cmake
# Fails when groff says anything at all about the page.
execute_process(COMMAND ${GROFF} -ww -z -man ${PAGE}
                RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT status EQUAL 0 OR NOT said STREQUAL "")
  message(FATAL_ERROR "groff -ww -z -man ${PAGE} (exit ${status}):\n${said}")
endif()
# Bytes beyond ASCII render differently from one formatter to the next: pages stay ASCII.
file(READ ${PAGE} text)
string(REGEX MATCH "[^\t\n -~]" stray "${text}")
if(NOT stray STREQUAL "")
  message(FATAL_ERROR "${PAGE} holds a byte that is not printable ASCII")
endif()
