// Feeds arbitrary text to json_decode's mapping, writes what it made back as JSON and decodes that again;
// every structure made is freed after each input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Files/Function/Function_Json.h"
#include "Files/Support/Support_Data_Structures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  int32_t map = Json_DecodeText(text.c_str());
  if (map >= 0) {
    std::string encoded;
    if (!Json_MapToText(map, &encoded)) __builtin_trap();
    int32_t again = Json_DecodeText(encoded.c_str());
    // What was written is an object, so it always reads back.
    if (again < 0) __builtin_trap();
    std::string twice;
    Json_MapToText(again, &twice);
  }
  Ds_FreeAll();
  return 0;
}
