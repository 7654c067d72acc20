# The Debian libraries the runner calls, as one interface target `runner_deps`.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SDL2 REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
find_package(box2d REQUIRED)

pkg_check_modules(DEPS REQUIRED IMPORTED_TARGET
  zlib libpng libjpeg libzip json-c vorbisidec ogg freetype2 openal freealut libmpg123 libcurl libffi)

# giflib ships no pkg-config file on every Debian release.
find_path(GIF_INCLUDE_DIR gif_lib.h REQUIRED)
find_library(GIF_LIBRARY gif REQUIRED)

add_library(runner_deps INTERFACE)
target_include_directories(runner_deps INTERFACE ${GIF_INCLUDE_DIR})
target_link_libraries(runner_deps INTERFACE
  PkgConfig::DEPS ${GIF_LIBRARY} SDL2::SDL2 OpenGL::GL box2d::box2d Threads::Threads ${CMAKE_DL_LIBS})
