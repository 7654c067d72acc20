# Replays a fuzz target's seeds: the target writes them into the empty folder it is given and runs each.
# cmake -DTARGET=<fuzz target> -DFOLDER=<folder> -P ReplaySeeds.cmake
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
execute_process(COMMAND "${TARGET}" "${FOLDER}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
# A target that wrote no seeds ran nothing, which would pass unseen.
if(NOT result EQUAL 0 OR NOT output MATCHES "(^|\n)[1-9][0-9]* inputs run")
  message(FATAL_ERROR "${TARGET} on its seeds: ${result}\n${output}${errors}")
endif()
message("${output}")
file(REMOVE_RECURSE "${FOLDER}")
