// Feeds arbitrary bytes to the saved-game loader of a running game: a small game of two rooms (one
// persistent) with instances, variables and tiles is started once; each input is loaded as a save from a
// buffer, and a save that is accepted is undone by loading the game's own save again. An empty corpus
// folder is first seeded with that save, and with one whose arrays claim every byte left.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_VM.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_SaveGame.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/Variable_Access.h"
#include "Platform/MemoryManager.h"
#include "fuzz/FuzzSupport.h"
#include "tests/support/GreedyArrays.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace {

std::vector<uint8_t> g_GoodSave;

std::vector<uint8_t> GameBytes() {
  using namespace gamebuilder;
  GameBuilder game(CodeMode::Text);
  Object keeper;
  keeper.name = "obj_keeper";
  keeper.persistent = true;
  // deep: a linked list made of arrays, 1,100 deep.
  keeper.events = {{kEventCreate, 0,
                    "hp = 3; name = \"k\"; list[2] = 1.5; global.score_text = \"s\"; deep = 0;"
                    "for (i = 0; i < 1100; i += 1) { link = 0; link[0] = deep; deep = link; }"}};
  game.AddObject(keeper);
  Object thing;
  thing.name = "obj_thing";
  thing.depth = 5;
  thing.events = {{kEventCreate, 0, "mark = 7;"}, {kEventStep, 0, "if (room == 0) room_goto(1);"}};
  game.AddObject(thing);
  Room kept;
  kept.name = "rm_kept";
  kept.persistent = true;
  kept.caption = "kept";
  kept.instances = {{.object = 0}, {.object = 1}, {.x = 4, .y = 4, .object = 1}};
  kept.tiles.resize(2);
  kept.views.resize(1);
  game.AddRoom(kept);
  Room plain;
  plain.name = "rm_plain";
  plain.instances = {{.object = 1}};
  game.AddRoom(plain);
  return game.Bytes();
}

bool StartGameOnce() {
  // The first frame moved into the second room, the first kept; one more frame there.
  if (!fuzz::StartPlaying(GameBytes())) return false;
  Run_Frame();
  Buffer_Standard buffer(1024, kBufferGrow, 1);
  Run_WriteSaveGame(&buffer);
  g_GoodSave.assign(buffer.m_data, buffer.m_data + buffer.m_position);
  return true;
}

bool Load(const uint8_t* data, size_t size) {
  Buffer_Standard buffer(static_cast<int32_t>(size), kBufferFixed, 1);
  if (size > 0) std::memcpy(buffer.m_data, data, size);
  return Run_LoadFromBuffer(&buffer);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Silence();
  if (!StartGameOnce()) __builtin_trap();
  std::atexit(fuzz::EndPlaying);
  // The good save with global.score_text's value made arrays each claiming every byte left, 8 KB of them.
  std::vector<uint8_t> greedy = g_GoodSave;
  const char kName[] = "score_text";  // with its NUL
  auto at = std::search(greedy.begin(), greedy.end(), kName, kName + sizeof kName);
  if (at == greedy.end()) __builtin_trap();
  greedy.erase(at + sizeof kName, greedy.end());
  test::AppendGreedyArrays(&greedy, greedy.size() + 8 * 1024);
  fuzz::SeedEmptyCorpus(*argc, *argv, {g_GoodSave, greedy});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  if (Load(data, size)) {
    // What an accepted save left must hold together: walk the running room and the id table.
    for (CInstance* instance = g_RunRoom->m_Active.first; instance != nullptr; instance = instance->i_next)
      (void)Instance_Get(instance->i_id);
    if (!Load(g_GoodSave.data(), g_GoodSave.size())) __builtin_trap();
  }
  return 0;
}
