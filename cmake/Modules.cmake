# One object library per module folder (Platform/, Files/<Module>/ with its Linux/ half), gathered into the
# static library `runner_core` that the runner, the tests, the benchmarks and the tools link. New source
# files are picked up without editing this file.
set(RUNNER_MODULE_OBJECTS)

include(${CMAKE_CURRENT_LIST_DIR}/BuiltInImages.cmake)

function(runner_add_module name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
  if(name STREQUAL "Base")
    list(APPEND sources ${RUNNER_BUILTIN_IMAGES_SOURCE})
  endif()
  if(sources)
    add_library(mod_${name} OBJECT ${sources})
    target_include_directories(mod_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(mod_${name} PUBLIC runner_deps)
    set(RUNNER_MODULE_OBJECTS ${RUNNER_MODULE_OBJECTS} $<TARGET_OBJECTS:mod_${name}> PARENT_SCOPE)
  endif()
endfunction()

runner_add_module(Platform ${PROJECT_SOURCE_DIR}/Platform)
file(GLOB module_dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Files/*)
foreach(dir ${module_dirs})
  if(IS_DIRECTORY ${dir})
    get_filename_component(name ${dir} NAME)
    runner_add_module(${name} ${dir})
  endif()
endforeach()

add_library(runner_core STATIC ${RUNNER_MODULE_OBJECTS})
target_include_directories(runner_core PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(runner_core PUBLIC runner_deps)
