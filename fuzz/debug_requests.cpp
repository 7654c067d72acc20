// Sends arbitrary debugger requests to the dispatcher of a small running game (a script, an object with a
// step event, a room with an instance and its creation code, a timeline), over containers of every kind and
// buffers of every page size the answers read: the input is the command word and its parameters, behind a
// correct header (the server passes on only such requests). Every read must stay inside the request and
// every write inside the reply or the watch's own code, and nothing a failed watch leaves on the machine's
// stack may leak: tools/fuzz.sh debug_requests.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_VM.h"
#include "Files/Code/Code_Value.h"
#include "Files/Debug/Debug_Link.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Room.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Script/Script_Main.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_DsGrid.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsPriority.h"
#include "Files/Support/Support_DsSequence.h"
#include "Files/Variable/Variable_Access.h"
#include "fuzz/FuzzSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace {

void Words(std::vector<uint8_t>* out, std::initializer_list<uint32_t> words) {
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(w >> (8 * i)));
}

std::vector<uint8_t> GameBytes() {
  using namespace gamebuilder;
  GameBuilder game(CodeMode::Bytecode);
  game.AddScript("scr_five", "push.d 5\nconv.d.v\npop.v.v local.t\npush.v local.t\nret.v\n");
  Object object;
  object.name = "obj_counter";
  object.events = {{kEventStep, 0, "push.v self.hits\npush.e 1\nadd.i.v\npop.v.v self.hits\n"},
                   {kEventCreate, 0, "push.e 0\npop.v.i self.hits\n"}};
  int32_t index = game.AddObject(object);
  game.AddTimeline(Timeline{.name = "tl_one", .moments = {{.time = 3, .code = "push.e 1\npop.v.i global.m\n"}}});
  game.AddRoom(Room{.name = "rm_fuzz",
                    .creationCode = "push.e 2\npop.v.i global.r\n",
                    .instances = {{.x = 8, .y = 8, .object = index, .creationCode = "push.e 3\npop.v.i self.c\n"}}});
  return game.Bytes();
}

bool StartGameOnce() { return fuzz::StartPlaying(GameBytes()); }

void EndGameAtExit() {
  Debug_FreeWatchInstance();
  fuzz::EndPlaying();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Silence();
  if (!StartGameOnce()) __builtin_trap();
  std::atexit(EndGameAtExit);
  auto* list = new CDS_List();
  for (int i = 0; i < 120; ++i) {
    ScriptValue v;
    ScriptValue_InitReal(&v, i);
    list->Add(&v);
  }
  Ds_Add(kDsList, list);
  Ds_Add(kDsGrid, new CDS_Grid(30, 20));
  Ds_Add(kDsGrid, new CDS_Grid(3, 2));
  ScriptValue key, value;
  ScriptValue_InitReal(&key, 1);
  ScriptValue_InitReal(&value, 2);
  auto* map = new CDS_Map();
  map->Add(&key, &value);
  Ds_Add(kDsMap, map);
  auto* stack = new CDS_Stack();
  stack->Push(&value);
  Ds_Add(kDsStack, stack);
  auto* queue = new CDS_Queue();
  queue->Enqueue(&value);
  queue->Enqueue(&key);
  queue->Dequeue();
  Ds_Add(kDsQueue, queue);
  auto* priority = new CDS_Priority();
  priority->Add(&value, &key);
  Ds_Add(kDsPriority, priority);
  Buffer_Create(3000, kBufferFixed, 1);
  Buffer_Create(0, kBufferGrow, 1);
  std::vector<std::vector<uint8_t>> seeds(11);
  Words(&seeds[0], {1, 7, 3});
  Words(&seeds[1], {12, 3, 0, 0, 100, 5, 0, 0xFFFFFFFF, 5, 1, 4});
  Words(&seeds[2], {15, 2, 0, 5, 1, 0});
  Words(&seeds[3], {16, 0, 0, 1, 0, 1, 4, 0x41414141});
  Words(&seeds[4], {18, 3, 1, 0, 0, 10, 0x7F, 12, 1, 5, 0, 0xFFFFFFFF});
  Words(&seeds[5], {8, 2, 16, 0, 1, 0xFFFFFFF0, 0xFFFFFFFF, 0});
  Words(&seeds[6], {2});
  Words(&seeds[7], {7, 3, 100001, 0, 0xFFFFFFFF});
  // A watch: push.v self.x (its id from a fix-up), a push of a text of its own, ret.v.
  auto text = [](std::vector<uint8_t>* out, const char* t) {
    Words(out, {static_cast<uint32_t>(std::strlen(t))});
    out->insert(out->end(), t, t + std::strlen(t));
  };
  Words(&seeds[8], {9, 1, 5});
  text(&seeds[8], "x");
  Words(&seeds[8], {20, 0xC0500000, 0xA0000000, 0xC0060000, 0, 0x0C500000, 1});
  text(&seeds[8], "x");
  Words(&seeds[8], {1, 0, 1});
  text(&seeds[8], "scr_five");
  Words(&seeds[8], {1, 12, 1});
  text(&seeds[8], "b");
  Words(&seeds[8], {1, 12});
  Words(&seeds[9], {11, 2, 0, 1, 0xFFFFFFFF, 1, 1, 12});
  Words(&seeds[10], {12, 4, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0xFFFFFFFF});
  // A short request of every kind: each ends one field before its last (a count or a length past its
  // bytes), and the commands without fields come bare.
  const std::vector<std::vector<uint32_t>> shortRequests = {{1, 7},
                                                            {2},
                                                            {3},
                                                            {4},
                                                            {6},
                                                            {7, 2, 100001},
                                                            {8, 1, 0, 0},
                                                            {8, 2, 4, 0, 1},
                                                            {9, 1, 1, 1},
                                                            {9, 2, 1, 1, 0x41, 12},
                                                            {10},
                                                            {11, 1, 0, 0},
                                                            {12, 1, 0, 0},
                                                            {13},
                                                            {14},
                                                            {15, 1, 0},
                                                            {16, 0, 0, 0, 0},
                                                            {16, 0, 0, 0, 0, 0, 0},
                                                            {16, 0, 0, 0, 0, 1, 100, 0x41414141},
                                                            {17, 1, 0},
                                                            {18, 2, 1, 0, 0, 16, 0, 0, 0, 0},
                                                            {18, 1}};
  for (const std::vector<uint32_t>& words : shortRequests) {
    seeds.emplace_back();
    for (uint32_t w : words)
      for (int i = 0; i < 4; ++i) seeds.back().push_back(static_cast<uint8_t>(w >> (8 * i)));
  }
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
