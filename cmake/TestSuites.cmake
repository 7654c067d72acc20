# Run by CTest before the tests: lists the test suites of one test program (EXECUTABLE) and writes a test for
# each (OUTPUT), run as one process. Starting a sanitized test program costs most of a second of processor
# time (the address sanitizer registers every global, the leak checker scans at exit), more than most tests
# themselves: a process per suite rather than per test starts some 270 programs instead of 1,350, about ten
# minutes less on two processors. A failing suite's output names the failing tests.
execute_process(COMMAND "${EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  OUTPUT_VARIABLE listing RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}")
endif()

# The listing: "Suite." lines, each followed by "  Test" lines; either may carry a "  # ..." comment.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
set(suite "")
set(count 0)
macro(emit_suite)
  if(NOT suite STREQUAL "" AND count GREATER 0)
    math(EXPR timeout "${TIMEOUT_PER_TEST} * ${count}")
    string(APPEND script
      "add_test([==[${PREFIX}${suite}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${PREFIX}${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==] "
      "TIMEOUT ${timeout})\n")
  endif()
endmacro()
foreach(line IN LISTS lines)
  string(REGEX REPLACE " *#.*" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    emit_suite()
    set(suite "${CMAKE_MATCH_1}")
    set(count 0)
  elseif(line MATCHES "^  [^ ]")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
emit_suite()
file(WRITE "${OUTPUT}" "${script}")
