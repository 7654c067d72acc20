# Runs a benchmark as a smoke run (bench/Smoke.h) in an empty folder of its own, its working and temporary
# folder, removed after: cmake -DTARGET=<benchmark> -DFOLDER=<folder> -P SmokeRun.cmake
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
set(ENV{RUNNER_BENCH_SMOKE} 1)
set(ENV{TMPDIR} "${FOLDER}")
execute_process(COMMAND "${TARGET}" --benchmark_min_time=0.000001 WORKING_DIRECTORY "${FOLDER}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
# A benchmark that reports an error still ends with status 0; one that ran nothing prints no table.
if(NOT result EQUAL 0 OR output MATCHES "ERROR OCCURRED" OR NOT output MATCHES "Iterations")
  message(FATAL_ERROR "${TARGET} in a smoke run: ${result}\n${output}${errors}")
endif()
message("${output}")
file(REMOVE_RECURSE "${FOLDER}")
