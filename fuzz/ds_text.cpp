// Feeds arbitrary texts to the container text-form readers (stack, queue, list, priority, grid, map; current
// and legacy value forms). A read that fails must leave the container exactly as it was; a read that
// succeeds must write a text that reads back and writes again to the same text.
//
// The first byte picks the reader, the form and whether the rest is taken as the text itself or as the
// bytes a hexadecimal text spells (so that mutations reach the fields, not only the digits). An empty corpus
// folder is seeded with the texts each kind of container writes, a deep one, and texts whose counts claim
// every byte left.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Support/Support_DsGrid.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsPriority.h"
#include "Files/Support/Support_DsSequence.h"
#include "fuzz/FuzzSupport.h"
#include "tests/support/GreedyArrays.h"

namespace {

struct QuietConsole final : tagIConsole {
  void OutputV(const char*, va_list) override {}
};

std::string Take(const char* text) {
  std::string s = text != nullptr ? text : "";
  ScriptText_Release(text);
  return s;
}

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "ds_text: %s\n", what);
    std::abort();
  }
}

template <typename T, typename Make>
void Exercise(const std::string& text, bool legacy, Make make) {
  T* target = make();
  std::string before = Take(target->Write());
  if (!target->Read(text.c_str(), legacy)) {
    Check(Take(target->Write()) == before, "a failed read changed the container");
    delete target;
    return;
  }
  std::string first = Take(target->Write());
  T* again = make();
  Check(again->Read(first.c_str(), false), "a written text does not read back");
  Check(Take(again->Write()) == first, "write, read, write is not the identity");
  delete again;
  delete target;
}

void ExerciseMap(const std::string& text) {
  auto* map = new CDS_Map(64);
  map->AddPair("keep", 1, nullptr);
  std::string before = Take(map->Write());
  if (!map->Read(text.c_str())) {
    Check(Take(map->Write()) == before, "a failed map read changed the map");
  } else {
    std::string first = Take(map->Write());
    CDS_Map again(64);
    Check(again.Read(first.c_str()), "a written map text does not read back");
    Check(Take(again.Write()) == first, "map write, read, write is not the identity");
  }
  delete map;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Silence();
  std::vector<std::vector<uint8_t>> seeds;
  // The plan byte picks the reader of that kind (the current value form, the text as it is).
  auto seed = [&seeds](uint8_t plan, const char* text) {
    std::string written = Take(text);
    seeds.push_back({plan});
    seeds.back().insert(seeds.back().end(), written.begin(), written.end());
  };
  ScriptValue real, word;
  ScriptValue_InitReal(&real, 2.5);
  ScriptValue_InitString(&word, "text");
  CDS_Stack stack;
  stack.Push(&real);
  stack.Push(&word);
  seed(0, stack.Write());
  CDS_Queue queue;
  queue.Enqueue(&word);
  queue.Enqueue(&real);
  seed(1, queue.Write());
  CDS_List list;
  list.Add(&real);
  list.Add(&word);
  seed(2, list.Write());
  CDS_Priority priority;
  priority.Add(&word, &real);
  priority.Add(&real, &real);
  seed(3, priority.Write());
  CDS_Grid grid(2, 3);
  seed(4, grid.Write());
  CDS_Map map(64);
  map.AddPair("number", 1, nullptr);
  map.AddPair("text", 0, "value");
  seed(5, map.Write());
  // A list holding a linked list made of arrays 1,100 deep, as the bytes its text spells (plan 0x12).
  std::vector<uint8_t> deep = {0x12};
  auto u32 = [&deep](uint32_t v) {
    for (int i = 0; i < 4; ++i) deep.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  u32(301);
  u32(1);
  for (int i = 0; i < 1100; ++i) {
    u32(kValueArray);
    u32(1);  // one row
    u32(1);  // of one value
  }
  u32(kValueUndefined);
  seeds.push_back(deep);
  // A list (plan 0x12) and a grid (plan 0x14) of 8 KB whose counts and arrays each claim every byte left.
  constexpr size_t kGreedyBytes = 8 * 1024;
  std::vector<uint8_t> greedyList = test::GreedyListForm(kGreedyBytes);
  greedyList.insert(greedyList.begin(), 0x12);
  seeds.push_back(greedyList);
  std::vector<uint8_t> greedyGrid = test::GreedyGridForm(kGreedyBytes);
  greedyGrid.insert(greedyGrid.begin(), 0x14);
  seeds.push_back(greedyGrid);
  ScriptValue_Free(&word);
  fuzz::SeedEmptyCorpus(*argc, *argv, seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QuietConsole quiet;
  g_Console = &quiet;
  g_OutputConsole = &quiet;
  if (size == 0) return 0;
  uint8_t plan = data[0];
  std::string text;
  if ((plan & 0x10) != 0) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (size_t i = 1; i < size; ++i) {
      text.push_back(kDigits[data[i] >> 4]);
      text.push_back(kDigits[data[i] & 0x0F]);
    }
  } else {
    text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  }
  bool legacy = (plan & 0x20) != 0;
  auto withValue = [](auto* c) {
    ScriptValue v;
    ScriptValue_InitString(&v, "old");
    c->Add(&v);
    ScriptValue_Free(&v);
    return c;
  };
  switch (plan & 0x07) {
    case 0:
      Exercise<CDS_Stack>(text, legacy, [] {
        auto* s = new CDS_Stack();
        ScriptValue v;
        ScriptValue_InitReal(&v, 3);
        s->Push(&v);
        return s;
      });
      break;
    case 1:
      Exercise<CDS_Queue>(text, legacy, [] {
        auto* q = new CDS_Queue();
        ScriptValue v;
        ScriptValue_InitReal(&v, 4);
        q->Enqueue(&v);
        q->Dequeue();
        return q;
      });
      break;
    case 2: Exercise<CDS_List>(text, legacy, [&] { return withValue(new CDS_List()); }); break;
    case 3:
      Exercise<CDS_Priority>(text, legacy, [] {
        auto* p = new CDS_Priority();
        ScriptValue v;
        ScriptValue_InitReal(&v, 5);
        p->Add(&v, &v);
        return p;
      });
      break;
    case 4: Exercise<CDS_Grid>(text, legacy, [] { return new CDS_Grid(2, 3); }); break;
    default: ExerciseMap(text); break;
  }
  return 0;
}
