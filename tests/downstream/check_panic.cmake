# Runs EXE, which stops on a safety check inside vesk's library code, and
# fails unless it aborted with the panic line and a stack trace whose frame in
# rk4Integrate names its file and line (LOCATED) or at least its function.
execute_process(COMMAND ${EXE} ERROR_VARIABLE err RESULT_VARIABLE status)
if(status EQUAL 0)
  message(FATAL_ERROR "${EXE} exited with 0 instead of stopping:\n${err}")
endif()
if(NOT err MATCHES "^panic: integer overflow\n#0 0x")
  message(FATAL_ERROR "${EXE} wrote no panic line and trace:\n${err}")
endif()
set(frame "\n#[0-9]+ 0x[0-9a-f]+ in vesk_geodesic::rk4Integrate\\([^\n]*\\)")
if(LOCATED)
  string(APPEND frame " at /[^\n]*/src/vesk_geodesic/rk4\\.cpp:[0-9]+\n")
endif()
if(NOT err MATCHES "${frame}")
  message(FATAL_ERROR "${EXE}'s stack trace has no frame matching '${frame}':\n${err}")
endif()
