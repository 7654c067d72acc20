# The Debian libraries the runner calls, as one interface target `runner_deps`.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SDL2 REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
find_package(box2d REQUIRED)

pkg_check_modules(DEPS REQUIRED IMPORTED_TARGET
  zlib libpng libjpeg libzip json-c vorbisidec ogg freetype2 openal freealut libmpg123 libcurl libffi
  spirv-cross-c-shared stb xcursor libcdio libcdio_cdda x11 xrandr)

# libcurl and libzip are opened when a game first asks for them, by the versioned name of the library built
# against (its SONAME), so the functions found match the headers compiled with.
foreach(dep curl zip)
  find_library(LIB${dep}_PATH ${dep} HINTS ${DEPS_LIBRARY_DIRS} REQUIRED)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${LIB${dep}_PATH} OUTPUT_VARIABLE dep_headers RESULT_VARIABLE dep_status)
  string(REGEX MATCH "SONAME +([^\n]+)" dep_soname "${dep_headers}")
  if(NOT dep_status EQUAL 0 OR NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "Cannot read the versioned name of ${LIB${dep}_PATH}")
  endif()
  string(TOUPPER ${dep} DEP)
  set(RUNNER_LIB${DEP}_SONAME "${CMAKE_MATCH_1}")
endforeach()
set_property(SOURCE ${PROJECT_SOURCE_DIR}/Files/IO/Linux/LoadSave_HttpM.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  RUNNER_LIBCURL_SONAME="${RUNNER_LIBCURL_SONAME}")
set_property(SOURCE ${PROJECT_SOURCE_DIR}/Files/Object/Object_CommandUnzip.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  RUNNER_LIBZIP_SONAME="${RUNNER_LIBZIP_SONAME}")

# The shader translator: glslang's HLSL front end (static libraries; its CMake package asks for tools that
# glslang-dev does not install) and SPIRV-Cross.
set(GLSLANG_LIBRARIES)
foreach(lib glslang SPIRV glslang-default-resource-limits MachineIndependent GenericCodeGen OSDependent OGLCompiler
            SPIRV-Tools-opt SPIRV-Tools)
  find_library(GLSLANG_${lib}_LIBRARY ${lib} REQUIRED)
  list(APPEND GLSLANG_LIBRARIES ${GLSLANG_${lib}_LIBRARY})
endforeach()

# giflib ships no pkg-config file on every Debian release.
find_path(GIF_INCLUDE_DIR gif_lib.h REQUIRED)
find_library(GIF_LIBRARY gif REQUIRED)

add_library(runner_deps INTERFACE)
target_include_directories(runner_deps INTERFACE ${GIF_INCLUDE_DIR})
target_link_libraries(runner_deps INTERFACE
  PkgConfig::DEPS ${GIF_LIBRARY} SDL2::SDL2 OpenGL::GL box2d::box2d ${GLSLANG_LIBRARIES} Threads::Threads
  ${CMAKE_DL_LIBS})

# glslang is built without run-time type information: the translator, which derives nothing from its classes,
# is compiled the same way so that nothing asks for its type records.
set_source_files_properties(${PROJECT_SOURCE_DIR}/Files/Graphics_API/Linux/GraphicsAPI_Translator.cpp
  PROPERTIES COMPILE_OPTIONS "-fno-rtti;-fno-sanitize=vptr")
