# Fails when a file of the lowest layers includes a header of a higher one: run as
#   cmake -DRUNNER_SOURCE_DIR=<source tree> -P cmake/CheckLayers.cmake
# The modules stand in layers, each using only its own and those below it:
#   0 the memory manager and its containers (Platform/)
#   1 platform support: Files/Base/, Files/Support/ but for the containers and the extension calls,
#     and the file layer Files/IO/LoadSave*
#   2 the script engine: Files/Code/, Variable/, Script/, Extension/, the containers and the extension calls
#   3 the runner core, 4 graphics, 5 sprites, effects and physics, 6 audio, 7 buffers, networking and
#     services, 8 the built-ins
# A lower layer reaches a higher one only through a hook the higher one installs.
if(NOT RUNNER_SOURCE_DIR)
  message(FATAL_ERROR "RUNNER_SOURCE_DIR must name the source tree")
endif()

# The layer of a path relative to the source tree, in out_var; -1 for a path outside the modules.
function(runner_layer path out_var)
  set(layer -1)
  if(path MATCHES "^Platform/")
    set(layer 0)
  elseif(path MATCHES "^Files/Support/(Linux/)?Support_(Data_Structures|Ds[A-Za-z]+|DLLM?)\\.")
    set(layer 2)
  elseif(path MATCHES "^Files/(Base|Support)/" OR path MATCHES "^Files/IO/(Linux/)?LoadSave")
    set(layer 1)
  elseif(path MATCHES "^Files/(Code|Variable|Script|Extension)/")
    set(layer 2)
  elseif(path MATCHES "^Files/(Runner|Run|Room|Object|Option|Path|Motion|IO|TimeLine)/")
    set(layer 3)
  elseif(path MATCHES "^Files/(Graphics|Graphics_API|Font)/")
    set(layer 4)
  elseif(path MATCHES "^Files/(Sprite|Background|Particle|Physics|Animation)/")
    set(layer 5)
  elseif(path MATCHES "^Files/Sound/")
    set(layer 6)
  elseif(path MATCHES "^Files/(Buffer|Networking|Debug|Steam|IAP)/")
    set(layer 7)
  elseif(path MATCHES "^Files/Function/")
    set(layer 8)
  endif()
  set(${out_var} ${layer} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE checked RELATIVE ${RUNNER_SOURCE_DIR}
  ${RUNNER_SOURCE_DIR}/Platform/*.h ${RUNNER_SOURCE_DIR}/Platform/*.cpp
  ${RUNNER_SOURCE_DIR}/Files/Base/*.h ${RUNNER_SOURCE_DIR}/Files/Base/*.cpp
  ${RUNNER_SOURCE_DIR}/Files/Support/*.h ${RUNNER_SOURCE_DIR}/Files/Support/*.cpp
  ${RUNNER_SOURCE_DIR}/Files/IO/LoadSave*.h ${RUNNER_SOURCE_DIR}/Files/IO/LoadSave*.cpp
  ${RUNNER_SOURCE_DIR}/Files/IO/Linux/LoadSave*.h ${RUNNER_SOURCE_DIR}/Files/IO/Linux/LoadSave*.cpp)
if(NOT checked)
  message(FATAL_ERROR "no sources under ${RUNNER_SOURCE_DIR}")
endif()

set(faults "")
foreach(file ${checked})
  runner_layer(${file} own)
  file(STRINGS ${RUNNER_SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" header "${line}")
    runner_layer(${header} used)
    if(used GREATER own)
      string(APPEND faults "  ${file} (layer ${own}) includes ${header} (layer ${used})\n")
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "A lower layer includes a higher one:\n${faults}")
endif()
list(LENGTH checked count)
message(STATUS "${count} files of the lowest layers include only their own layer and those below")
