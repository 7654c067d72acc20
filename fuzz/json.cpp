// Feeds arbitrary text to json_decode's mapping, writes what it made back as JSON and decodes that again;
// every structure made is freed after each input. An empty corpus folder is seeded with an object, an
// array and a plain text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Function/Function_Json.h"
#include "Files/Support/Support_Data_Structures.h"
#include "fuzz/FuzzSupport.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Silence();
  fuzz::SeedEmptyCorpus(*argc, *argv,
                        {Bytes("{ \"a\": [1, 2.5, {\"b\": null}, true], \"c\": \"d\\/e\", \"n\": 3000000000 }"),
                         Bytes("[1, \"x\", [false]]"), Bytes("hello")});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  int32_t map = Json_DecodeText(text.c_str());
  if (map >= 0) {
    std::string encoded;
    if (!Json_MapToText(map, &encoded)) __builtin_trap();
    // What was written is an object, so it always reads back.
    int32_t again = Json_DecodeText(encoded.c_str());
    if (again < 0) __builtin_trap();
    std::string twice;
    Json_MapToText(again, &twice);
  }
  Ds_FreeAll();
  return 0;
}
