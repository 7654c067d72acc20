// Games with shaders, played by the runner on the offscreen display: what their frames show, read back by the
// games themselves, and how broken shaders end or let them run.
#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

using namespace gamebuilder;

namespace {

// Each test puts its drawing in the draw event and its checks in the draw end event, which comes
// later in the same frame, so that pixels are read back after they are drawn. Play wraps the
// object in a one-room game, runs it in a separate process and hands back the exit status, the
// game's prints and the runner's diagnostics. The tests then compare the prints as text, so the
// scripts' sample points and the expected strings must change together.
constexpr int32_t kDrawEnd = 73;

// Ignores the draw colour altogether: while this program is set, only the uniform decides what a
// shape looks like.
const char* const kTintFragment = R"(
float4 tint;
float4 main() : COLOR0 { return tint; }
)";

struct Played {
  test::ProcessResult run;
  std::string output;       // the game's own output
  std::string diagnostics;  // the runner's
};

// Plays a game of one room holding one instance of the object, which ends the game after two frames.
Played Play(GameBuilder& game, Object object) {
  object.name = "obj_main";
  // Goes after the events the caller gave. The tests' draw code adds to frames, so the variable
  // must exist before the first draw.
  object.events.push_back({kEventCreate, 0, "frames = 0;"});
  int32_t index = game.AddObject(object);
  Room room;
  room.name = "rm_main";
  // Black reads back as 0, which is none of the colours the tests expect, so a shape that was not
  // drawn cannot pass for a drawn one.
  room.colour = 0x000000;
  room.instances = {{0, 0, index}};
  game.AddRoom(room);
  test::TempDir dir;
  std::vector<uint8_t> bytes = game.Bytes();
  test::WriteFile(dir / "game.win", std::string(bytes.begin(), bytes.end()));
  Played p;
  p.run = test::RunRunner({"-game", dir / "game.win", "-output", dir / "out.txt", "-debugoutput", dir / "diag.txt",
                           "-noerrors"},
                          dir.path());
  // A run that ended early may have left no file. The text then stays empty and the caller's
  // comparison fails with the run's details.
  if (test::FileExists(dir / "out.txt")) p.output = test::ReadFile(dir / "out.txt");
  if (test::FileExists(dir / "diag.txt")) p.diagnostics = test::ReadFile(dir / "diag.txt");
  return p;
}

TEST(Shaders, TintUniformColoursRectanglesAndResetReturnsToTheDrawColour) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "ShaderTint";
  Shader tint;
  tint.name = "sh_tint";
  tint.Pair(3, kPassThroughVertexHLSL, kTintFragment);
  game.AddShader(tint);
  Object o;
  // The uniform is set while the shader is current and must last over two rectangles. The draw
  // colour is red throughout, so the third rectangle turns red only if the reset took the shader
  // away.
  o.events.push_back({kEventDraw, 0,
                      "shader_set(0);"
                      "shader_set_uniform_f(shader_get_uniform(0, \"tint\"), 0, 1, 0, 1);"
                      "draw_set_colour(c_red);"
                      "draw_rectangle(10, 10, 49, 49, false);"
                      "draw_rectangle(60, 10, 99, 49, false);"
                      "shader_reset();"
                      "draw_rectangle(110, 10, 149, 49, false);"});
  // Prints before it counts, so ending at frames == 2 gives exactly two lines. The second shows
  // that a frame starting after a reset draws the same again.
  o.events.push_back({kEventDraw, kDrawEnd,
                      "show_debug_message(string(draw_getpixel(30, 30)) + \" \" + string(draw_getpixel(80, 30))"
                      " + \" \" + string(draw_getpixel(130, 30)) + \" \" + string(shader_is_compiled(0)));"
                      "frames += 1; if (frames == 2) game_end();"});
  Played p = Play(game, o);
  ASSERT_FALSE(p.run.timedOut);
  EXPECT_EQ(p.run.exitCode, 0) << p.run.out << p.run.err;
  // draw_getpixel gives 0xBBGGRR: green is 65280 and red 255, so each frame prints "65280 65280
  // 255 1", the last 1 from shader_is_compiled.
  const std::string frame =
      std::to_string(0x00FF00) + " " + std::to_string(0x00FF00) + " " + std::to_string(0x0000FF) + " 1\n";
  EXPECT_EQ(p.output, frame + frame) << p.diagnostics;
}

// A fragment program that does not compile, or that declares more constants than its register file holds
// (refused before anything is made for them, however many), ends the load with the fatal report.
TEST(Shaders, BrokenFragmentProgramEndsTheLoad) {
  struct Case {
    const char* fragment;
    const char* complaint;
  };
  // The array is indexed by a value known only at run time, so the compiler cannot reduce it to
  // one element. At 16 bytes a float4, its constants would take 1.6 GB if they were made before
  // the check.
  const Case cases[] = {
      {"float4 main() : COLOR0 { return undefined_thing; }", "undefined_thing"},
      {"float4 arr[100000000];\nfloat4 main(float4 col : COLOR0) : COLOR0 { return arr[(int)col.x]; }",
       "the 224 float registers of the pixel program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fragment);
    GameBuilder game(CodeMode::Text);
    game.header.name = "ShaderBrokenFragment";
    Shader broken;
    broken.name = "sh_broken";
    broken.Pair(3, kPassThroughVertexHLSL, c.fragment);
    game.AddShader(broken);
    Object o;
    // Reached only if the load wrongly goes on; game_end then ends that run at once instead of
    // leaving it to the timeout.
    o.events.push_back({kEventDraw, 0, "show_debug_message(\"drawn\"); game_end();"});
    Played p = Play(game, o);
    ASSERT_FALSE(p.run.timedOut);
    EXPECT_EQ(p.run.exitCode, 1) << p.run.out << p.run.err;
    // The fragment report has no colon after the shader's name; the vertex report has one.
    EXPECT_NE(p.diagnostics.find("Error in fragment shader \"sh_broken\"\n\n "), std::string::npos) << p.diagnostics;
    EXPECT_NE(p.output.find("FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_broken"), std::string::npos)
        << p.output;
    EXPECT_NE(p.output.find(c.complaint), std::string::npos) << p.output;
    EXPECT_EQ(p.output.find("drawn"), std::string::npos) << p.output;
  }
}

TEST(Shaders, BrokenVertexProgramIsFatalOnlyWhenSet) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "ShaderBrokenVertex";
  Shader broken;
  broken.name = "sh_broken";
  // The fragment program is a sound one, so the failure can come only from the vertex program.
  broken.Pair(3, "float4 main() : POSITION { return undefined_thing; }", kTintFragment);
  game.AddShader(broken);
  Object o;
  // The print comes before shader_set, so frame 2 still reports 0 and the fatal error follows it.
  // Were setting the shader harmless, the game would reach frame 4 and exit with 0.
  o.events.push_back({kEventDraw, 0,
                      "frames += 1;"
                      "show_debug_message(\"frame \" + string(frames) + \" \" + string(shader_is_compiled(0)));"
                      "if (frames == 2) shader_set(0);"
                      "if (frames == 4) game_end();"});
  Played p = Play(game, o);
  ASSERT_FALSE(p.run.timedOut);
  EXPECT_EQ(p.run.exitCode, 1) << p.run.out << p.run.err;
  EXPECT_NE(p.diagnostics.find("Error in vertex shader \"sh_broken\":\n\n "), std::string::npos) << p.diagnostics;
  EXPECT_NE(p.output.find("frame 1 0\nframe 2 0\n"), std::string::npos) << p.output;
  EXPECT_NE(p.output.find("FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_broken"), std::string::npos)
      << p.output;
  EXPECT_EQ(p.output.find("frame 4"), std::string::npos) << p.output;
}

// A sprite drawn through a shader that samples the base texture shows its texels; an int uniform arrives
// as an integer.
TEST(Shaders, SpriteTexelsAndIntUniformsReachTheShader) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "ShaderSprite";
  // A 2 x 2 page: red, green / blue, white.
  game.AddTexture(EncodePng(2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}));
  Sprite sprite;
  sprite.name = "spr_four";
  sprite.width = sprite.height = 2;
  // The edges are inclusive: a sprite 2 pixels wide ends at 1.
  sprite.right = sprite.bottom = 1;
  sprite.frames = {game.AddTexturePageEntry({0, 0, 2, 2, 0, 0, 2, 2, 2, 2, 0})};
  game.AddSprite(sprite);
  Shader textured;
  textured.name = "sh_textured";
  // Drawn with c_white at alpha 1, the multiplication leaves the texels as they are.
  textured.Pair(3, kPassThroughVertexHLSL,
                "sampler2D vn_BaseTexture;\n"
                "float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 {\n"
                "  return tex2D(vn_BaseTexture, uv) * col;\n"
                "}\n");
  game.AddShader(textured);
  Shader counted;
  counted.name = "sh_int";
  // White stands for any value but 3, so a uniform that is lost or arrives as something else
  // shows.
  counted.Pair(3, kPassThroughVertexHLSL,
               "int n;\nfloat4 main() : COLOR0 { return n == 3 ? float4(0, 1, 0, 1) : float4(1, 1, 1, 1); }\n");
  game.AddShader(counted);
  Object o;
  // At scale 10 the sprite covers 10 to 29 both ways, each texel a block of 10 x 10. The samples
  // at 12 and 27 fall in the first and second block, clear of the seam at 20.
  o.events.push_back({kEventDraw, 0,
                      "shader_set(0); draw_sprite_ext(0, 0, 10, 10, 10, 10, 0, c_white, 1);"
                      "shader_set(1); shader_set_uniform_i(shader_get_uniform(1, \"n\"), 3);"
                      "draw_rectangle(40, 10, 59, 29, false); shader_reset();"});
  o.events.push_back({kEventDraw, kDrawEnd,
                      "show_debug_message(string(draw_getpixel(12, 12)) + \" \" + string(draw_getpixel(27, 12))"
                      " + \" \" + string(draw_getpixel(12, 27)) + \" \" + string(draw_getpixel(27, 27))"
                      " + \" \" + string(draw_getpixel(50, 20)));"
                      "frames += 1; if (frames == 2) game_end();"});
  Played p = Play(game, o);
  ASSERT_FALSE(p.run.timedOut);
  EXPECT_EQ(p.run.exitCode, 0) << p.run.out << p.run.err;
  // Script colours 0xBBGGRR: red, green, blue, white, then the int shader's green.
  const std::string frame = std::to_string(0x0000FF) + " " + std::to_string(0x00FF00) + " " +
                            std::to_string(0xFF0000) + " " + std::to_string(0xFFFFFF) + " " +
                            std::to_string(0x00FF00) + "\n";
  EXPECT_EQ(p.output, frame + frame) << p.diagnostics;
}

}  // namespace
