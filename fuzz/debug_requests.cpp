// Sends arbitrary debugger requests to the dispatcher, over containers and a buffer of every page size the
// answers read: the input is the command word and its parameters, behind a correct header (the server
// passes on only such requests). Every read must stay inside the request and every write inside the reply.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Debug/Debug_Link.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_DsGrid.h"
#include "Files/Support/Support_DsSequence.h"
#include "fuzz/FuzzSupport.h"

namespace {

void Words(std::vector<uint8_t>* out, std::initializer_list<uint32_t> words) {
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(w >> (8 * i)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Silence();
  auto* list = new CDS_List();
  for (int i = 0; i < 120; ++i) {
    ScriptValue v;
    ScriptValue_InitReal(&v, i);
    list->Add(&v);
  }
  Ds_Add(kDsList, list);
  Ds_Add(kDsGrid, new CDS_Grid(30, 20));
  Ds_Add(kDsGrid, new CDS_Grid(3, 2));
  Buffer_Create(3000, kBufferFixed, 1);
  Buffer_Create(0, kBufferGrow, 1);
  std::vector<std::vector<uint8_t>> seeds(6);
  Words(&seeds[0], {1, 7, 3});
  Words(&seeds[1], {12, 3, 0, 0, 100, 5, 0, 0xFFFFFFFF, 5, 1, 4});
  Words(&seeds[2], {15, 2, 0, 5, 1, 0});
  Words(&seeds[3], {16, 0, 0, 1, 0, 1, 4, 0x41414141});
  Words(&seeds[4], {18, 3, 1, 0, 0, 10, 0x7F, 12, 1, 5, 0, 0xFFFFFFFF});
  Words(&seeds[5], {8, 2, 16, 0, 1, 0xFFFFFFF0, 0xFFFFFFFF, 0});
  fuzz::SeedEmptyCorpus(*argc, *argv, seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::vector<uint8_t> request;
  Words(&request, {kDebugMagic, 44, static_cast<uint32_t>(12 + size)});
  request.insert(request.end(), data, data + size);
  Buffer_Standard reply(64, kBufferGrow, 1);
  ProcessDebugPacket(nullptr, &reply, request.data(), static_cast<int32_t>(request.size()));
  Debug_SetStepMode(kStepNone);
  VM_ClearAllBreakpoints();
  return 0;
}
