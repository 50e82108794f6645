# Runs EXE and fails unless its standard output is the content of EXPECTED.
execute_process(COMMAND ${EXE} OUTPUT_VARIABLE actual RESULT_VARIABLE status)
file(READ ${EXPECTED} expected)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${EXE} exited with ${status}")
endif()
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "${EXE} printed\n${actual}\ninstead of\n${expected}")
endif()
