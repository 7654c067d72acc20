// The drawing built-ins called through the built-in function table, as compiled code calls them.
#include <SDL.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_D3D.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Run/Run_Main.h"
#include "GraphicsFixture.h"
#include "support/TestSupport.h"

namespace gfx {
namespace {

// Calls the drawing, colour, texture and display built-ins by name and checks them by what they
// return, by the globals they leave behind or by the pixels read back from the screen. SetUp
// registers the two function tables on top of the screen fixture, and the Call helpers turn
// numbers into script values and expect a real in return. Tests that provoke errors send the game
// output to a file, end the redirection and then search the text. The settings are globals shared
// by the whole process, so several tests finish by setting them again.
class BuiltIns : public Screen {
 protected:
  void SetUp() override {
    Screen::SetUp();
    Function_Graphics_Init();
    Function_D3D_Init();
  }
  // Undoes SetUp in reverse: the function table goes first, then the screen its built-ins draw on.
  void TearDown() override {
    Code_Function_Free();
    Screen::TearDown();
  }

  // The kind check is an EXPECT, so an answer that is not a real is reported under the built-in's
  // name and the test carries on with whatever the real field holds.
  static double Call(const char* name, std::vector<ScriptValue> args) {
    ScriptValue result = CallBuiltIn(name, std::move(args));
    EXPECT_EQ(result.kind, kValueReal) << name;
    return result.real;
  }
  // Braced numbers, and empty braces too, choose this overload. A caller passing strings or
  // pointers has to spell out std::vector<ScriptValue> to reach the other one.
  static double Call(const char* name, std::initializer_list<double> reals) { return Call(name, Reals(reals)); }
};

struct ResultCase {
  const char* name;
  std::vector<double> args;
  double result;
};

// Where the desktop's mode cannot change (SDL's offscreen driver here) only the mode in use is accepted; the
// device is reset after every change asked for, accepted or not, which frees the surfaces; a test changes
// nothing.
TEST_F(BuiltIns, OnlyTheModeInUseIsAcceptedAndEveryChangeResetsTheDevice) {
  // The table is built from the mode in use, so it holds on any desktop; width + 16 is a size sure
  // to differ from it.
  const double width = Call("display_get_width", {}), height = Call("display_get_height", {});
  const double bits = Call("display_get_colordepth", {});
  ASSERT_GT(width, 0);
  // resets is separate from result because a refused change, such as display_set_size with a wrong
  // width, answers 0 and still resets the device.
  struct Case {
    const char* name;
    std::vector<double> args;
    double result;
    bool resets;
  };
  // The second display_set_all row asks for 16 bits when the desktop has 32 and for 32 otherwise,
  // so that depth is never the current one.
  const Case cases[] = {
      {"display_set_size", {width, height}, 1, true},
      {"display_set_size", {width + 16, height}, 0, true},
      {"display_set_all", {width, 0, 0, bits}, 1, true},  // 0 leaves the height out
      {"display_set_all", {width, height, 0, bits == 32 ? 16.0 : 32.0}, 0, true},
      {"display_set_colordepth", {bits}, 1, true},
      {"display_set_frequency", {1000}, 0, true},
      {"display_test_all", {width, height, 0, 0}, 1, false},
      {"display_test_all", {width + 16, height, 0, 0}, 0, false},
  };
  for (const Case& c : cases) {
    // A new surface for every row is the probe for a reset: it must exist before the call, or its
    // absence afterwards would say nothing about that call.
    int32_t surface = GR_Surface_Create(8, 8, -1);
    ASSERT_TRUE(GR_Surface_Exists(surface));
    std::vector<ScriptValue> args;
    for (double r : c.args) args.push_back(Reals({r})[0]);
    EXPECT_EQ(Call(c.name, args), c.result) << c.name << "(" << c.args[0] << ", ...)";
    EXPECT_EQ(GR_Surface_Exists(surface), !c.resets) << c.name << "(" << c.args[0] << ", ...)";
    // Only the display_test_all rows should still have their surface here; after a reset the id no
    // longer names one.
    GR_Surface_Free(surface, true);
  }
}

// Script colours keep red in the low byte, green in the next and blue in the third: 255, 128, 0
// gives 255 + 128 * 256 = 33023, and the red of 0x123456 is 0x56. Hue runs over 0 to 255 rather
// than degrees, so pure green, a third of the way round, is 85.
TEST_F(BuiltIns, ColourArithmetic) {
  // Merging rounds each channel by itself. For 0x0000FF and 0xFF0000 at 0.25, red is 255 * 0.75 =
  // 191.25, kept as 0xBF, and blue is 255 * 0.25 = 63.75, kept as 0x40.
  const ResultCase cases[] = {
      {"make_colour_rgb", {255, 128, 0}, 255 + 128 * 256},
      {"make_color_rgb", {300, 0, 0}, 300},  // no clamping: red runs over into green
      {"make_colour", {1.9, 0, 0}, 1},       // truncated
      {"make_colour_rgb", {0, 0, 255}, 0xFF0000},
      {"colour_get_red", {0x123456}, 0x56},
      {"colour_get_green", {0x123456}, 0x34},
      {"color_get_blue", {0x123456}, 0x12},
      {"colour_get_red", {-1}, -1},
      {"colour_get_red", {2.5}, 2},  // colours round half to even
      {"make_colour_hsv", {0, 255, 255}, 0x0000FF},
      {"colour_get_hue", {0x00FF00}, 85},
      {"colour_get_saturation", {0x00FF00}, 255},
      {"colour_get_value", {0x808080}, 128},
      {"merge_colour", {0x000000, 0xFFFFFF, 0.5}, 0x808080},
      {"merge_color", {0x0000FF, 0xFF0000, 0.25}, 0x4000BF},
  };
  for (const ResultCase& c : cases) {
    std::vector<ScriptValue> args;
    for (double r : c.args) {
      ScriptValue v;
      ScriptValue_InitReal(&v, r);
      args.push_back(v);
    }
    // The message reads args[0], so a row added to the table needs at least one argument.
    EXPECT_EQ(Call(c.name, args), c.result) << c.name << "(" << c.args[0] << ", ...)";
  }
}

TEST_F(BuiltIns, DrawColourAndAlpha) {
  // Alpha is set before the colour so that reading it back also shows that a new colour leaves it
  // alone. It is kept as a byte: 0.5 * 255 = 127.5 is cut to 127.
  Call("draw_set_alpha", {0.5});
  Call("draw_set_colour", {0x0000FF});
  EXPECT_EQ(Call("draw_get_colour", {}), 0x0000FF);
  EXPECT_DOUBLE_EQ(Call("draw_get_alpha", {}), 127.0 / 255.0);
  // Values above 1 are clamped, so 2 reads back as 1.
  Call("draw_set_alpha", {2});
  EXPECT_EQ(Call("draw_get_alpha", {}), 1.0);
  Call("draw_set_color", {0x123456});
  // The stored colour has red and blue swapped against script order, with alpha on top: 0x123456
  // at full alpha becomes FF, 56, 34, 12.
  EXPECT_EQ(g_DrawColour, 0xFF563412u);
}

TEST_F(BuiltIns, CirclePrecisionIsStoredAsTheLayerAllows) {
  // The stored values are multiples of 4 from 4 to 64: 2 is raised to 4, 100 is cut to 64, and 30
  // drops to 28.
  const std::pair<double, int32_t> cases[] = {{2, 4}, {30, 28}, {100, 64}, {29.6, 28}};
  for (auto [given, stored] : cases) {
    Call("draw_set_circle_precision", {given});
    EXPECT_EQ(g_CirclePrecision, stored) << given;
  }
}

TEST_F(BuiltIns, DrawStateSettings) {
  // Blend factors are rounded, not cut: 1.6 becomes 2.
  Call("draw_set_blend_mode_ext", {2, 1.6});
  EXPECT_EQ(g_BlendSrc, 2);
  EXPECT_EQ(g_BlendDest, 2);
  Call("draw_set_blend_mode", {1});
  EXPECT_EQ(g_BlendDest, 2);
  Call("draw_set_blend_mode", {0});
  Call("draw_set_alpha_test", {0.6});
  EXPECT_EQ(Call("draw_get_alpha_test", {}), 1);
  Call("draw_set_alpha_test", {0.5});  // the alpha-test flag needs more than a half
  EXPECT_EQ(Call("draw_get_alpha_test", {}), 0);
  Call("draw_set_alpha_test_ref_value", {40.5});
  EXPECT_EQ(Call("draw_get_alpha_test_ref_value", {}), 40);
  Call("draw_set_alpha_test_ref_value", {0});
  // Each channel has its own bit in the mask, the first argument 1 and the third 4. The second
  // argument, 0.5, does not switch its channel on, which leaves 1 + 4.
  Call("draw_set_colour_write_enable", {1, 0.5, 1, 0});
  EXPECT_EQ(g_ColourWriteMask, 1 + 4);
  Call("draw_set_color_write_enable", {1, 1, 1, 1});
}

TEST_F(BuiltIns, DrawEventFlagChecksItsArgument) {
  test::TempDir dir;
  Console_SetLogFile(kConsoleGameOutput, dir / "out.txt");
  Call("draw_enable_drawevent", {0});
  EXPECT_EQ(g_GameState.drawingEnabled, 0);
  // The missing argument here and the string below must each log an error and leave drawingEnabled
  // at the 0 just set.
  Call("draw_enable_drawevent", {});
  ScriptValue text;
  ScriptValue_InitString(&text, "yes");
  Call("draw_enable_drawevent", std::vector<ScriptValue>{text});
  ScriptValue_Free(&text);
  EXPECT_EQ(g_GameState.drawingEnabled, 0);
  // Here 0.5 counts as on, unlike the alpha-test flag, which needs more than a half.
  Call("draw_enable_drawevent", {0.5});
  EXPECT_EQ(g_GameState.drawingEnabled, 1);
  Console_SetLogFile(kConsoleGameOutput, "");
  std::string out = test::ReadFile(dir / "out.txt");
  EXPECT_NE(out.find("Illegal argument count"), std::string::npos) << out;
  EXPECT_NE(out.find("Illegal argument type"), std::string::npos) << out;
}

TEST_F(BuiltIns, ShapesDrawWithTheDrawColour) {
  Call("draw_set_colour", {0x00FF00});
  Call("draw_rectangle", {10, 10, 20, 20, 0.4});  // below a half: filled
  Call("draw_rectangle", {40, 10, 50, 20, 0.5});  // outlined
  // This circle brings its own colours, so the green draw colour must not show: script 0xFF0000 is
  // blue.
  Call("draw_circle_colour", {100, 100, 10, 0xFF0000, 0xFF0000, 0});
  // Kind 4 fills a triangle from the three vertices. Its right angle is at (200, 200) with sides
  // of 60, so (205, 205) lies well inside.
  Call("draw_primitive_begin", {4});
  Call("draw_vertex_colour", {200, 200, 0x0000FF, 1});
  Call("draw_vertex_colour", {260, 200, 0x0000FF, 1});
  Call("draw_vertex_colour", {200, 260, 0x0000FF, 1});
  Call("draw_primitive_end", {});
  Image image = ReadScreen();
  EXPECT_EQ(image.At(15, 15), kGreen);
  EXPECT_EQ(image.At(45, 15), 0u);
  EXPECT_EQ(image.At(40, 15), kGreen);
  EXPECT_EQ(image.At(100, 100), kBlue);
  EXPECT_EQ(image.At(205, 205), kRed);
}

TEST_F(BuiltIns, HealthBarMergesThroughTheMiddleColour) {
  // The middle colour has red and green at about 128 each. Halfway to it from red gives red (255 +
  // 128) / 2, about 0xC0, and green 128 / 2 = 0x40.
  Call("draw_healthbar", {10, 10, 110, 20, 25, 0, 0x0000FF, 0x00FF00, 0, 0, 0});
  Image image = ReadScreen();
  // A quarter of the way: halfway from red to the mix of red and green.
  EXPECT_EQ(image.At(15, 15), 0xFFC04000u);
  // The bar runs from x 10 to 110, so 25 percent ends near x 35. Beyond that nothing is drawn, and
  // the cleared screen shows.
  EXPECT_EQ(image.At(60, 15), 0u);
}

TEST_F(BuiltIns, PixelsReadBackInScriptOrder) {
  Call("draw_clear", {0x102030});
  EXPECT_EQ(Call("draw_getpixel_ext", {5, 5}), 0xFF102030u);
  EXPECT_EQ(Call("draw_getpixel", {5.4, 5}), 0x102030);
  // An alpha of 0.5 is cut to 127, 0x7F, just as draw_set_alpha does it.
  Call("draw_clear_alpha", {0x102030, 0.5});
  EXPECT_EQ(Call("draw_getpixel_ext", {5, 5}), 0x7F102030u);
  // A position off the screen has no pixel and reads as 0.
  EXPECT_EQ(Call("draw_getpixel", {-3, 5}), 0);
}

TEST_F(BuiltIns, MissingArgumentsReadAsZero) {
  Call("draw_set_colour", {0xFFFFFF});
  // All zeros mean a filled rectangle from (0, 0) to (0, 0). Both corners belong to it, so exactly
  // the pixel checked is painted.
  Call("draw_rectangle", {});
  EXPECT_EQ(ReadScreen().At(0, 0), kWhite);
}

TEST_F(BuiltIns, TextureQueriesTakeSlotIdsOnly) {
  std::vector<uint32_t> pixels(100 * 3, 0xFFFFFFFF);
  // 1200 is the byte size of the whole block, 100 * 3 pixels of 4 bytes. The texture is rounded up
  // to 128 x 4, and the size queries answer the fraction the image uses.
  int32_t id = GR_Texture_CreateFromPixels(100, 3, pixels.data(), 1200);
  ScriptValue pointer;
  // The pointer value carries the slot id itself in place of an address, the other form in which
  // texture_exists takes an id.
  ScriptValue_InitPointer(&pointer, reinterpret_cast<void*>(static_cast<intptr_t>(id)));
  // An id without a slot answers 0 for existence but 1 for width and height. Fractions are rounded
  // away, so id + 0.4 still finds the slot.
  const ResultCase cases[] = {
      {"texture_exists", {static_cast<double>(id)}, 1},
      {"texture_exists", {-1}, 0},
      {"texture_exists", {static_cast<double>(kFirstPageEntryHandle)}, 0},  // a page entry is not a slot
      {"texture_get_width", {static_cast<double>(id)}, 100.0 / 128.0},
      {"texture_get_height", {static_cast<double>(id) + 0.4}, 3.0 / 4.0},
      {"texture_get_width", {-1}, 1},
      {"texture_get_height", {99999}, 1},
  };
  for (const ResultCase& c : cases) {
    EXPECT_FLOAT_EQ(Call(c.name, {c.args[0]}), c.result) << c.name << " " << c.args[0];
  }
  EXPECT_EQ(Call("texture_exists", std::vector<ScriptValue>{pointer}), 1);
  GR_Texture_Free(id);
  // The pointer holds only the number, so it stops naming a texture once the slot is freed.
  EXPECT_EQ(Call("texture_exists", std::vector<ScriptValue>{pointer}), 0);
}

TEST_F(BuiltIns, TextureSettingsAndCornerIds) {
  Call("texture_set_interpolation", {1});
  EXPECT_TRUE(GR_GetTextureInterpolation());
  // The _ext call touches one stage: 2.4 selects stage 2, while stage 3 keeps the 1 from the call
  // for all stages.
  Call("texture_set_interpolation_ext", {2.4, 0});
  EXPECT_EQ(g_TextureInterpolation[2], 0);
  EXPECT_EQ(g_TextureInterpolation[3], 1);
  Call("texture_set_interpolation", {0.4});
  EXPECT_FALSE(GR_GetTextureInterpolation());
  Call("texture_set_repeat", {0});
  EXPECT_FALSE(GR_GetTextureRepeat());
  Call("texture_set_repeat_ext", {1, 1});
  EXPECT_EQ(g_TextureRepeat[1], 1);
  Call("texture_set_repeat", {1});

  // shader_enable_corner_id answers -1 whatever happens; only one real argument changes the flag.
  test::TempDir dir;
  std::string out = dir / "out.txt";
  Console_SetLogFile(kConsoleGameOutput, out);
  EXPECT_EQ(Call("shader_enable_corner_id", {0.6}), -1);
  EXPECT_EQ(g_CornerIdEnabled, 1);
  // The flag is 1 at this point, so the two refused calls can be seen to leave it alone.
  EXPECT_EQ(Call("shader_enable_corner_id", {0.6, 1}), -1);
  ScriptValue text;
  ScriptValue_InitString(&text, "0");
  EXPECT_EQ(Call("shader_enable_corner_id", std::vector<ScriptValue>{text}), -1);
  ScriptValue_Free(&text);
  EXPECT_EQ(g_CornerIdEnabled, 1);
  EXPECT_EQ(Call("shader_enable_corner_id", {0.5}), -1);
  EXPECT_EQ(g_CornerIdEnabled, 0);
  // Alpha blending: only one real argument changes it.
  Call("draw_enable_alphablend", {0});
  EXPECT_EQ(g_RenderStateCache.GetRenderState(EngineState::AlphaBlend), 0);
  // Both names act on the same AlphaBlend state, so the 0 set through the first must survive this
  // two-argument call.
  Call("Kest_EnableAlphaBlend", {1, 2});
  EXPECT_EQ(g_RenderStateCache.GetRenderState(EngineState::AlphaBlend), 0);
  Call("Kest_EnableAlphaBlend", {1.7});
  EXPECT_EQ(g_RenderStateCache.GetRenderState(EngineState::AlphaBlend), 1);
  Call("draw_texture_flush", {});
  Console_SetLogFile(kConsoleGameOutput, "");
  std::string log = test::ReadFile(out);
  // The log names draw_enable_corner_id although the built-in is called as
  // shader_enable_corner_id, so the search has to use the logged name.
  EXPECT_NE(log.find("draw_enable_corner_id: Illegal argument count"), std::string::npos);
  EXPECT_NE(log.find("draw_enable_corner_id: Illegal argument type"), std::string::npos);
  EXPECT_NE(log.find("Illegal argument count"), std::string::npos);
  Error_Free();
}

// A fatal run-time error ends the game at the end of the frame (new-room code -400) and the run with
// status 1.
TEST_F(BuiltIns, AnUnknownTextureEndsTheGame) {
  // A slot id that is not in use, a handle that names no page entry, and a negative value other than -1.
  for (double texture : {7.0, 20000.0, -5.0}) {
    test::TempDir dir;
    std::string out = dir / "out.txt";
    Console_SetLogFile(kConsoleGameOutput, out);
    // The call logs the error but still opens the primitive, which is why vertices can be added
    // below.
    Call("draw_primitive_begin_texture", {4, texture});
    Console_SetLogFile(kConsoleGameOutput, "");
    EXPECT_EQ(g_NewRoom, kNewRoomQuit) << texture;
    EXPECT_EQ(g_ProcessExitCode, 1) << texture;
    EXPECT_NE(test::ReadFile(out).find("Illegal texture supplied."), std::string::npos) << texture;
    // The primitive keeps the value, which names no texture: it draws untextured.
    EXPECT_EQ(g_Primitive.texture, static_cast<int32_t>(texture));
    Call("draw_vertex", {10, 10});
    Call("draw_vertex", {20, 10});
    Call("draw_vertex", {10, 20});
    Call("draw_primitive_end", {});
    EXPECT_EQ(ReadScreen().At(12, 12), kWhite) << texture;
    // The process lives on after the fatal error, so its traces are cleared by hand. Otherwise the
    // next texture would find the quit code and exit status already set, and its checks would
    // prove nothing.
    g_NewRoom = kNewRoomNone;
    g_ProcessExitCode = 0;
    Error_Free();
    SDL_FlushEvent(SDL_QUIT);  // the quit the fatal error posted
  }
}

}  // namespace
}  // namespace gfx
