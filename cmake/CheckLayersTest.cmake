# Shows that the layer check sees each kind of upward include and lets the allowed ones pass: runs it on
# the fixture tree and compares the faults it names with the ones planted there.
#   cmake -DRUNNER_SOURCE_DIR=<source tree> -P cmake/CheckLayersTest.cmake
set(fixture ${RUNNER_SOURCE_DIR}/tests/fixtures/layers)
execute_process(
  COMMAND ${CMAKE_COMMAND} -DRUNNER_SOURCE_DIR=${fixture} -P ${CMAKE_CURRENT_LIST_DIR}/CheckLayers.cmake
  RESULT_VARIABLE result ERROR_VARIABLE report OUTPUT_VARIABLE report_out)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with upward includes:\n${report_out}")
endif()

set(expected
  "Files/Base/Base_Upward.h (layer 1) includes Files/Graphics/Graphics_Window.h (layer 4)"
  "Files/IO/Linux/LoadSave_UpwardM.h (layer 1) includes Files/Variable/Variable_Global.h (layer 2)"
  "Files/IO/LoadSave_Upward.h (layer 1) includes Files/Run/Run_Async.h (layer 3)"
  "Files/Support/Linux/Support_UpwardM.h (layer 1) includes Files/Run/Run_Main.h (layer 3)"
  "Files/Support/Support_DsFixture.h (layer 2) includes Files/Function/Function_Data_Structures.h (layer 8)"
  "Files/Support/Support_Upward.h (layer 1) includes Files/Code/Code_Value.h (layer 2)"
  "Platform/Platform_Upward.h (layer 0) includes Files/Base/VCL.h (layer 1)")
string(REGEX MATCHALL "[A-Za-z_/]+\\.h \\(layer [0-9]\\) includes [A-Za-z_/]+\\.h \\(layer [0-9]\\)" named "${report}")
if(NOT named STREQUAL expected)
  string(REPLACE ";" "\n  " named_lines "${named}")
  string(REPLACE ";" "\n  " expected_lines "${expected}")
  message(FATAL_ERROR "the check named:\n  ${named_lines}\nand should have named:\n  ${expected_lines}\n${report}")
endif()
message(STATUS "the check names exactly the seven planted upward includes")
