# The crash-safety suite's corpus and the report of an undisturbed run over
# it, made once before the suite's tests (a CTest fixture) instead of once
# in each test's process:
#   cmake -DLOGGEN=... -DKESSALO=... -DDIR=... -P crash_safety_setup.cmake
# The suite makes the same itself when run without it.
file(REMOVE_RECURSE "${DIR}")
execute_process(COMMAND "${LOGGEN}" --out "${DIR}/search" --total 40M --large 30M
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the corpus could not be written: ${status}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "LOCALAPPDATA=${DIR}/reference/local"
                        "${KESSALO}" --cli --root "${DIR}/search" --out "${DIR}/reference/report"
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the reference run failed: ${status}\n${errors}")
endif()
file(TOUCH "${DIR}/complete")
