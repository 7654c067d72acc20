# The built-in image table, compiled into the runner: u32 count, then per image its u32 size and u32 offset
# from the table's first byte, then the images (the PNG files of Files/Base/Images in name order), each
# starting on a 4-byte boundary. Written as a C++ byte array into the build folder; the module of
# Files/Base compiles it.
file(GLOB builtin_images CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Files/Base/Images/image*.png)
list(SORT builtin_images)
list(LENGTH builtin_images builtin_image_count)

function(runner_le32 value out)
  math(EXPR hex "${value}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${hex}" 2 -1 hex)
  string(LENGTH "${hex}" length)
  while(length LESS 8)
    string(PREPEND hex "0")
    math(EXPR length "${length} + 1")
  endwhile()
  string(SUBSTRING "${hex}" 6 2 b0)
  string(SUBSTRING "${hex}" 4 2 b1)
  string(SUBSTRING "${hex}" 2 2 b2)
  string(SUBSTRING "${hex}" 0 2 b3)
  set(${out} "${b0}${b1}${b2}${b3}" PARENT_SCOPE)
endfunction()

math(EXPR builtin_offset "4 + 8 * ${builtin_image_count}")
runner_le32(${builtin_image_count} builtin_header)
set(builtin_data "")
foreach(image ${builtin_images})
  file(SIZE ${image} size)
  file(READ ${image} bytes HEX)
  math(EXPR padding "(4 - ${size} % 4) % 4")
  string(REPEAT "00" ${padding} pad)
  string(APPEND bytes "${pad}")
  runner_le32(${size} size_bytes)
  runner_le32(${builtin_offset} offset_bytes)
  string(APPEND builtin_header "${size_bytes}${offset_bytes}")
  string(APPEND builtin_data "${bytes}")
  math(EXPR builtin_offset "${builtin_offset} + ${size} + ${padding}")
endforeach()

string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," builtin_array "${builtin_header}${builtin_data}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n" builtin_array "${builtin_array}")
file(WRITE ${PROJECT_BINARY_DIR}/generated/BuiltInImages.cpp.new
  "// The built-in image table, made by cmake/BuiltInImages.cmake from Files/Base/Images.\n"
  "#include <cstdint>\n\n"
  "extern const uint8_t g_BuiltInImageTable[];\n"
  "alignas(16) const uint8_t g_BuiltInImageTable[] = {\n${builtin_array}\n};\n")
configure_file(${PROJECT_BINARY_DIR}/generated/BuiltInImages.cpp.new ${PROJECT_BINARY_DIR}/generated/BuiltInImages.cpp
  COPYONLY)
set(RUNNER_BUILTIN_IMAGES_SOURCE ${PROJECT_BINARY_DIR}/generated/BuiltInImages.cpp)
