// Feeds arbitrary bytes to the game file loader as a whole file image: the container scan, both chunk
// walks with the fix-up chains and the resource checks, then the debug information file reader. An empty
// corpus folder is first seeded with games written by the test game builder.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Files/Background/Background_Main.h"
#include "Files/Base/VCL.h"
#include "Files/Code/Code_Function.h"
#include "Files/Font/Font_FontVN.h"
#include "Files/Font/Font_List.h"
#include "Files/Graphics/Graphics_Shader.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Platform/MemoryManager.h"
#include "fuzz/FuzzSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace {

std::vector<std::vector<uint8_t>> Seeds() {
  using namespace gamebuilder;
  std::vector<std::vector<uint8_t>> seeds;
  for (CodeMode mode : {CodeMode::Bytecode, CodeMode::Text}) {
    for (uint8_t version : {8, 9, 11, 14}) {
      GameBuilder game(mode);
      bool text = mode == CodeMode::Text;
      game.header.version = version;
      game.options.oldLayout = version == 9;
      game.options.constants = {{"VersionMajor", "1"}, {"Speed", "2"}};
      game.AddScript("scr", text ? "return argument0;" : "push.v -8.argument0\nret.v\n");
      Object o;
      o.name = "obj";
      o.shapePoints = {{0, 0}, {4, 4}};
      o.events = {{kEventCreate, 0, text ? "x = 1;" : "push.e 1\npop.v.i self.x\n"},
                  {kEventCollision, 0, text ? "y = 2;" : "push.v self.x\npush.e 2\nadd.i.v\npop.v.v self.y\n"},
                  {kEventKeyPress, 32, text ? "call();" : "call.i fn 0\npopz.v\nb skip\nskip:\n"}};
      game.AddObject(o);
      Object child;
      child.name = "child";
      child.parent = 2;  // a loop: child <- looped <- child
      child.events = {{kEventStep, 0, text ? "z = 3;" : "push.e 3\npop.v.i self.z\n"}};
      game.AddObject(child);
      Object looped;
      looped.name = "looped";
      looped.parent = 1;
      looped.events = {{kEventCollision, 1, text ? "w = 4;" : "push.e 4\npop.v.i self.w\n"}};
      game.AddObject(looped);
      Room r;
      r.name = "room";
      r.creationCode = text ? "a = 1;" : "push.s \"t\"\npop.v.s global.a\n";
      r.backgrounds.resize(1);
      r.views.resize(1);
      r.instances = {{.x = 1, .y = 1, .object = 0, .creationCode = text ? "b = 2;" : "push.e 2\npop.v.i self.b\n"}};
      r.tiles.resize(1);
      game.AddRoom(r);
      game.AddPath(Path{.name = "p", .points = {{0, 0, 100}}});
      game.AddTimeline(Timeline{.name = "t", .moments = {{3, text ? "c = 3;" : "push.e 3\npop.v.i self.c\n"}}});
      // A 9 x 2 sprite with a frame on the page and one without, one bit mask (rows of two bytes), and a
      // background on the page.
      Sprite sprite;
      sprite.name = "spr";
      sprite.width = 9;
      sprite.height = 2;
      sprite.right = 8;
      sprite.bottom = 1;
      sprite.precise = true;
      sprite.frames = {0, -1};
      sprite.masks = {{"#.......#", ".#......."}};
      game.AddSprite(sprite);
      game.AddBackground(Background{.name = "bg", .page = 0});
      game.AddTexture({0x89, 'P', 'N', 'G'});
      game.AddTexturePageEntry({0, 0, 9, 2, 0, 0, 9, 2, 9, 2, 0});
      // Fonts: one on the page entry with glyphs out of code order, an empty slot, one without an entry.
      Font font;
      font.name = "fnt";
      font.pageEntry = 0;
      font.glyphs = {{'B', 0, 0, 2, 3, 2, 0}, {'A', 2, 0, 2, 3, 3, 1}};
      game.AddFont(font);
      game.AddGap(GameBuilder::Kind::Font);
      font.pageEntry = -1;
      font.faceName = "";
      game.AddFont(font);
      seeds.push_back(game.Bytes());
    }
  }
  return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Silence();
  fuzz::SeedEmptyCorpus(*argc, *argv, Seeds());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  uint32_t n = static_cast<uint32_t>(size);
  auto copy = [&] {
    uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC(n > 0 ? n : 1, false));
    if (n > 0) std::memcpy(block, data, n);
    return block;
  };

  // Most inputs get a FORM length that matches, so changes of size still reach the chunks.
  uint8_t* image = copy();
  if (n >= 8 && image[0] == 'F') GameFile_Put32(image + 4, n - 8);
  Runner_AdoptFileImage(image, n);
  Runner_LoadFirstPass(g_GameDataFile, g_GameDataFileSize);
  Runner_LoadChunks(g_GameDataFile, g_GameDataFileSize);
  // The objects' parent chains come from the file and may loop: every walk over them must end.
  ObjectLists_Rebuild();
  // What the loader hands on must lie inside the image.
  for (int32_t i = -1; i <= Runner_GetStringCount(); ++i)
    if (const char* text = Runner_GetString(i)) (void)std::strlen(text);
  CodeEntryView view;
  for (int32_t i = 0; i < Runner_GetCodeCount(); ++i)
    if (Runner_GetCodeEntry(i, &view) && view.length > 0)
      (void)std::strlen(view.name), (void)view.bytecode[view.length - 1];
  // Every font's name and glyphs, and its page entry, lie inside the image.
  for (int32_t i = 0; i < Font_GetCount(); ++i) {
    const CFontVN* font = Font_Get(i);
    if (font == nullptr) continue;
    (void)std::strlen(Font_GetName(i));
    for (int32_t g = 0; g < font->glyphCount; ++g) (void)font->FindGlyph(font->glyphs[g]->code);
    if (font->pageEntry != nullptr) (void)font->pageEntry->texture;
  }

  Runner_ReadDebugFile(copy(), n);
  for (int32_t i = -1; i < 4; ++i) {
    const uint8_t* words;
    uint32_t count;
    if (Runner_GetDebugLines(i, &words, &count) && count > 0) (void)words[4 * count - 1];
    if (const char* text = Runner_GetDebugSource(i)) (void)std::strlen(text);
  }
  // As at the end of a run: the built-ins the first walk registered go with the game.
  Code_Function_Free();
  Object_FreeAll();
  Room_FreeAll();
  Font_Free();
  Background_Free();
  GR_Shader_FreeAll();
  Runner_FreeGameFile();
  GR_Texture_FreeAll();
  return 0;
}
