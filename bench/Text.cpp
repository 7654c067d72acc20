// Text drawing: 1,000 draw_text calls of 40 characters a frame, with a font file rendered by FreeType
// (DejaVu Sans 16, its glyph cache warm) and with a data-file font on a texture page. One iteration is one
// frame (begin, the draws, end without presenting). Runs on SDL's offscreen driver unless another is chosen.
//
// The same work as whole programs, beside LÖVE 11 (bench/love/text/main.lua): the first run writes a game
// that draws 20 such frames with DejaVu Sans and ends, into bench/text/ of the build folder with the font
// beside it; time
//   runner -game bench/text/text.win -noerrors
// against
//   love .../bench/love/text /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
// (both with SDL_VIDEODRIVER=offscreen and no vertical sync), frames per second = 20 / wall seconds.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Files/Font/Font_List.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Run/Run_CommandLine.h"
#include "bench/Device.h"
#include "bench/QuietRunner.h"
#include "bench/Smoke.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace {

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kLine = "The quick brown fox jumps over 13 lazy d";  // 40 characters
const int kCalls = bench::Sized(1000, 10);
constexpr int kFrames = 20;

// The whole-program twin's game: one object draws the lines every frame and ends the game after 200 frames.
void WriteTwinGame() {
  std::filesystem::create_directories("bench/text");
  std::filesystem::copy_file(kDejaVu, "bench/text/DejaVuSans.ttf", std::filesystem::copy_options::skip_existing);
  gamebuilder::GameBuilder game(gamebuilder::CodeMode::Text);
  game.header.name = "TextBench";
  game.header.flags &= ~0x2u;  // no vertical sync
  gamebuilder::Object painter;
  painter.name = "obj_painter";
  painter.events.push_back({gamebuilder::kEventCreate, 0,
                            "global.f = font_add(\"DejaVuSans.ttf\", 16, false, false, 32, 128); frames = 0;"});
  painter.events.push_back({gamebuilder::kEventDraw, 0,
                            "draw_set_font(global.f);"
                            "var i; for (i = 0; i < " + std::to_string(kCalls) + "; i += 1)"
                            " draw_text((i mod 10) * 60, (i div 10) * 4, \"" + std::string(kLine) + "\");"
                            "frames += 1; if (frames >= " + std::to_string(kFrames) + ") game_end();"});
  int32_t object = game.AddObject(painter);
  gamebuilder::Room room;
  room.name = "rm_text";
  room.speed = 100000;
  room.instances = {{0, 0, object}};
  game.AddRoom(room);
  game.WriteFile("bench/text/text.win");
}

// A data-file font of the printable ASCII characters, 7 x 12 cells on a white 256 x 128 page.
void LoadDataFileFont() {
  gamebuilder::GameBuilder game;
  game.AddTexture(gamebuilder::EncodePng(256, 128, std::vector<uint32_t>(256 * 128, 0xFFFFFFFF)));
  int32_t page = game.AddTexturePageEntry({0, 0, 256, 128, 0, 0, 256, 128, 256, 128, 0});
  gamebuilder::Font font;
  font.name = "fnt_bench";
  font.pageEntry = page;
  for (int c = 32; c < 127; ++c) {
    int i = c - 32;
    font.glyphs.push_back({static_cast<uint16_t>(c), static_cast<int16_t>((i % 32) * 8),
                           static_cast<int16_t>((i / 32) * 13), 7, 12, 8, 0});
  }
  game.AddFont(font);
  bench::LoadGameFile(game.Bytes());
}

void DrawFrames(benchmark::State& state) {
  GR_Draw_SetColour(0xFFFFFF);
  for (auto _ : state) {
    GR_D3D_Start_Frame();
    for (int i = 0; i < kCalls; ++i)
      GR_Text_Draw(static_cast<float>((i % 10) * 60), static_cast<float>((i / 10) * 4), kLine, -1, -1);
    GR_D3D_Finish_Frame(false);
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DrawTextFreeType(benchmark::State& state) {
  if (!bench::OpenDevice()) {
    state.SkipWithError("no graphics device");
    return;
  }
  WriteTwinGame();
  LoadDataFileFont();
  std::filesystem::copy_file(kDejaVu, "DejaVuSans.ttf", std::filesystem::copy_options::skip_existing);
  g_RunOptions.gamePath = (std::filesystem::current_path() / "data.win").string();
  int32_t font = Font_Add("DejaVuSans.ttf", 16, false, false, 32, 128);
  GR_Text_SetFont(font);
  GR_Text_Draw(0, 0, kLine, -1, -1);  // the cache warm
  DrawFrames(state);
  Font_Delete(font);
}
BENCHMARK(BM_DrawTextFreeType)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawTextDataFileFont(benchmark::State& state) {
  if (!bench::OpenDevice()) {
    state.SkipWithError("no graphics device");
    return;
  }
  LoadDataFileFont();
  GR_Text_SetFont(0);
  DrawFrames(state);
}
BENCHMARK(BM_DrawTextDataFileFont)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
