// Shaders: the SHDR chunk, compiling the Direct3D 9 source pair (and only it), the uniform table of the two
// stages and its lookups, the register packing of the setters, the wanted and current shader, the built-ins,
// and pixels drawn through shaders compared with the fixed-function pipeline's.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Light.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Shader.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Sprite/Sprite_Main.h"
#include "GraphicsFixture.h"
#include "support/GameFixture.h"
#include "support/TestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"
#include "tools/gamebuilder/VectorData.h"

namespace gfx {
namespace {

using gamebuilder::kPassThroughVertexHLSL;
using gamebuilder::Shader;

// A pixel program with declarations and a colour of its own; it may read the vertex colour (col) and the
// texture coordinate (uv).
std::string PixelHLSL(const std::string& declarations, const std::string& colour) {
  return declarations + "\nfloat4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 { return " + colour +
         "; }\n";
}

Shader HLSLShader(const std::string& name, const std::string& declarations, const std::string& colour) {
  Shader s;
  s.name = name;
  s.Pair(3, kPassThroughVertexHLSL, PixelHLSL(declarations, colour));
  return s;
}

// A GLSL pair that compiles and draws the colour, for the pairs the runner keeps and never reads.
std::pair<std::string, std::string> PairGLSL(const char* colour) {
  return {
      "attribute vec3 in_Position;\nuniform mat4 vn_Matrices[5];\n"
      "void main() { gl_Position = vn_Matrices[4] * vec4(in_Position, 1.0); }\n",
      std::string("void main() { gl_FragColor = ") + colour + "; }\n"};
}

class Shaders : public Screen {
 protected:
  void SetUp() override {
    Screen::SetUp();
    GR_Shader_Register();
  }
  void TearDown() override {
    GR_Shader_FreeAll();
    Code_Function_Free();
    Error_Free();
    Screen::TearDown();
  }

  // Builds a game holding the shaders (and gaps where an entry is null) and loads its SHDR chunk.
  bool Load(const std::vector<const Shader*>& shaders, int32_t version = 14) {
    gamebuilder::GameBuilder game;
    game.header.version = static_cast<uint8_t>(version);
    for (const Shader* s : shaders) {
      if (s != nullptr)
        game.AddShader(*s);
      else
        game.AddGap(gamebuilder::GameBuilder::Kind::Shader);
    }
    built = game.Build();
    return LoadBuilt();
  }
  bool LoadEach(const std::vector<Shader>& shaders) {
    std::vector<const Shader*> list;
    for (const Shader& s : shaders) list.push_back(&s);
    return Load(list);
  }
  bool LoadBuilt() {
    GR_Shader_FreeAll();
    Runner_ClearLoadError();
    Runner_AdoptFileCopy(built.bytes.data(), static_cast<uint32_t>(built.bytes.size()));
    const gamebuilder::ChunkSpan& span = built.Chunk("SHDR");
    return GR_Shader_LoadChunk(g_GameDataFile + span.data(), span.length, g_GameDataFile);
  }

  static double Call(const char* name, std::vector<ScriptValue> args) {
    ScriptValue result = CallBuiltIn(name, std::move(args));
    EXPECT_EQ(result.kind, kValueReal) << name;
    double value = result.real;
    ScriptValue_Free(&result);
    return value;
  }
  static double Call(const char* name, std::initializer_list<double> reals) { return Call(name, Reals(reals)); }
  static ScriptValue Text(const char* text) {
    ScriptValue v;
    ScriptValue_InitString(&v, text);
    return v;
  }
  static ScriptValue Real(double r) {
    ScriptValue v;
    ScriptValue_InitReal(&v, r);
    return v;
  }
  static ScriptValue Array(const std::vector<double>& values) {
    ScriptValue v;
    v.kind = kValueArray;
    v.arr = ScriptArray_Create(nullptr);
    for (size_t i = 0; i < values.size(); ++i) {
      ScriptValue e = Real(values[i]);
      ScriptValue_ArraySet(&v, &e, static_cast<int32_t>(i));
    }
    return v;
  }
  static double Uniform(int32_t shader, const char* name) {
    std::vector<ScriptValue> args = {Real(shader), Text(name)};
    double index = Call("shader_get_uniform", args);
    for (ScriptValue& v : args) ScriptValue_Free(&v);
    return index;
  }
  // Fills the screen with a rectangle in the draw colour, flushed.
  static void FillRect(float x1, float y1, float x2, float y2) {
    GR_Draw_Rectangle(x1, y1, x2, y2, false);
    GR_Batch_Flush();
  }

  gamebuilder::BuiltGame built;
};

TEST_F(Shaders, ChunkEntriesBecomeRecordsInOrder) {
  Shader plain = HLSLShader("sh_plain", "", "float4(1, 1, 1, 1)");
  Shader one = plain, two = plain;
  one.name = "sh_one";
  one.version = 1;
  one.blobs[0] = {1, 2, 3};
  one.blobs[3] = {4};
  two.name = "sh_two";
  two.version = 2;
  for (auto& blob : two.blobs) blob = {9, 9};
  ASSERT_TRUE(Load({&plain, nullptr, &one, &two}));
  ASSERT_EQ(g_ShaderCount, 3);
  // The gap adds nothing: the entry after it gets index 1.
  EXPECT_STREQ(g_Shaders[1]->name, "sh_one");
  EXPECT_EQ(g_Shaders[1]->index, 1);
  struct Case {
    int32_t shader;
    bool blobs[6];
    int32_t sizes[4];
  };
  const Case cases[] = {
      {0, {false, false, false, false, false, false}, {0, 0, 0, 0}},  // bit 31 clear: no version word
      {1, {true, false, false, true, false, false}, {3, 0, 0, 1}},    // version 1: blobs 1..4 only
      {2, {true, true, true, true, true, true}, {2, 2, 2, 2}},        // version 2: all six
  };
  for (const Case& c : cases) {
    const CShader* s = g_Shaders[c.shader];
    EXPECT_EQ(s->kind, 1) << s->name;
    for (int b = 0; b < 6; ++b) EXPECT_EQ(s->blobs[b] != nullptr, c.blobs[b]) << s->name << " blob " << b + 1;
    for (int b = 0; b < 4; ++b) EXPECT_EQ(s->blobSizes[b], c.sizes[b]) << s->name << " blob " << b + 1;
    EXPECT_EQ(s->attributeCount, 3);
    EXPECT_STREQ(s->attributeNames[1], "in_Colour");
    EXPECT_EQ(s->errorText, nullptr) << s->errorText;
  }
  EXPECT_EQ(g_Shaders[2]->blobs[4][0], 9);
}

TEST_F(Shaders, EmptyChunkAddsNothing) {
  gamebuilder::GameBuilder game;
  game.AddChunk("SHDR", [](gamebuilder::ChunkWriter& w) { w.U32(0); });
  built = game.Build();
  EXPECT_TRUE(LoadBuilt());
  EXPECT_EQ(g_ShaderCount, 0);
}

TEST_F(Shaders, DamagedChunksAreRefusedBeforeAnythingIsAdded) {
  Shader good = HLSLShader("sh_good", "", "float4(1, 1, 1, 1)");
  good.version = 1;
  good.blobs[0] = {1, 2, 3, 4};
  struct Damage {
    const char* what;
    std::function<void(gamebuilder::BuiltGame&, uint32_t chunk, uint32_t entry)> damage;
  };
  const Damage damages[] = {
      {"a count past the chunk", [](auto& g, uint32_t c, uint32_t) { g.PutU32(c, 1000); }},
      {"an entry offset past the file",
       [](auto& g, uint32_t c, uint32_t) { g.PutU32(c + 8, static_cast<uint32_t>(g.bytes.size()) - 8); }},
      {"a text offset past the file", [](auto& g, uint32_t, uint32_t e) { g.PutU32(e + 12, 0x7FFFFFF0); }},
      {"a text starting at the end of the file",
       [](auto& g, uint32_t, uint32_t e) { g.PutU32(e + 8, static_cast<uint32_t>(g.bytes.size())); }},
      {"a huge attribute count", [](auto& g, uint32_t, uint32_t e) { g.PutU32(e + 40, 0x40000000); }},
      {"a blob past the file", [](auto& g, uint32_t, uint32_t e) { g.PutU32(e + 4 * 16 + 4, 0x7FFFFFF0); }},
  };
  for (const Damage& d : damages) {
    ASSERT_TRUE(Load({&good, &good}));
    ASSERT_EQ(g_ShaderCount, 2);
    uint32_t chunk = built.Chunk("SHDR").data();
    uint32_t entry = built.U32At(chunk + 4);
    d.damage(built, chunk, entry);
    EXPECT_FALSE(LoadBuilt()) << d.what;
    EXPECT_NE(Runner_GetLoadError(), nullptr) << d.what;
    EXPECT_EQ(g_ShaderCount, 0) << d.what;
  }
  Runner_ClearLoadError();
}

// Without both texts of the Direct3D 9 pair a shader is invalid, whatever the other pairs hold.
TEST_F(Shaders, EntryWithoutTheThirdPairIsAnInvalidShader) {
  Shader none;
  none.name = "sh_none";
  Shader noFragment = HLSLShader("sh_no_fragment", "", "float4(1, 1, 1, 1)");
  noFragment.texts[5] = "";
  Shader noVertex = HLSLShader("sh_no_vertex", "", "float4(1, 1, 1, 1)");
  noVertex.texts[4] = "";
  auto [vertex, fragment] = PairGLSL("vec4(1.0)");
  Shader otherPairs;
  otherPairs.name = "sh_other_pairs";
  otherPairs.Pair(1, vertex, fragment).Pair(2, vertex, fragment).Pair(4, vertex, fragment);
  const Shader* shaders[] = {&none, &noFragment, &noVertex, &otherPairs};
  test::ConsoleCapture console;
  ASSERT_TRUE(Load({std::begin(shaders), std::end(shaders)}));
  for (int i = 0; i < static_cast<int>(std::size(shaders)); ++i) {
    SCOPED_TRACE(shaders[i]->name);
    ASSERT_NE(g_Shaders[i]->errorText, nullptr);
    EXPECT_STREQ(g_Shaders[i]->errorText, "Invalid shader");
    EXPECT_EQ(Call("shader_is_compiled", {static_cast<double>(i)}), 0);
    EXPECT_EQ(Uniform(i, "vn_Matrices"), -1);
  }
  EXPECT_NE(console.diagnostics.text.find(
                "Invalid shader (is it marked as incompatible type for this target?) \"sh_other_pairs\":\n"),
            std::string::npos)
      << console.diagnostics.text;
}

TEST_F(Shaders, LookupPrefersTheUnderscoreSpelling) {
  Shader both = HLSLShader("sh_both", "float4 tint;\nfloat4 _tint;", "tint + _tint");
  Shader onlyPrefixed = HLSLShader("sh_prefixed", "float4 _tint;", "_tint");
  ASSERT_TRUE(Load({&both, &onlyPrefixed}));
  for (int32_t s = 0; s < 2; ++s) {
    int32_t index = static_cast<int32_t>(Uniform(s, "tint"));
    ASSERT_GE(index, 0);
    EXPECT_STREQ(g_Shaders[s]->deviceData->uniforms[index].name, "_tint");
  }
  EXPECT_EQ(Uniform(0, "missing"), -1);
  // The built-in uniforms are found once, when the shader is compiled.
  EXPECT_GE(g_Shaders[0]->builtIn[kUniformMatrices], 0);
  EXPECT_EQ(g_Shaders[0]->builtIn[kUniformBaseTexture], -1);
  EXPECT_EQ(g_Shaders[0]->builtIn[kUniformLightsColour], -1);
}


// Values given through the setters arrive in the uniform's own layout: a fragment program shows them as
// a colour.
TEST_F(Shaders, SettersPackValuesIntoTheUniformsLayout) {
  struct Case {
    const char* what;
    const char* declarations;
    const char* colour;
    const char* setter;
    std::vector<double> values;  // an array for the array setters, else the values after the handle
    uint32_t expected;
  };
  const Case cases[] = {
      // Three columns: each register takes three values and a 0.
      {"float3[2] from 6 values", "float3 v[2];", "float4(v[1] + v[0], 1)", "shader_set_uniform_f_array",
       {0, 1, 0, 1, 0, 0}, 0xFFFFFF00},
      // Seven values for two float4: repacked, the last slot 0.
      {"float4[2] from 7 values", "float4 v[2];", "float4(v[1].rgb, v[1].a == 0 ? 1 : 0.5)",
       "shader_set_uniform_f_array", {0, 0, 0, 0, 1, 0, 1}, 0xFFFF00FF},
      {"float4[2] from 8 values", "float4 v[2];", "v[1]", "shader_set_uniform_f_array", {1, 0, 0, 1, 0, 1, 0, 1},
       kGreen},
      // 20 values: one matrix (each value row by row), the other four ignored.
      {"float4x4[2] from 20 values", "float4x4 m[2];", "float4(m[0][0][0], m[0][3][3], m[1][0][0], 1)",
       "shader_set_uniform_matrix_array", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1},
       0xFFFFFF00},
      {"float4x4 from 15 values", "float4x4 m[2];", "float4(m[0][0][0], 0, 0, 1)", "shader_set_uniform_matrix_array",
       std::vector<double>(15, 1.0), kBlack},
      {"one float value", "float4 v;", "v + float4(0, 0, 0, 1)", "shader_set_uniform_f", {1}, kRed},
      {"four float values", "float4 v;", "v", "shader_set_uniform_f", {0, 1, 0, 1}, kGreen},
      {"five values are refused", "float4 v;", "v + float4(0, 0, 0, 1)", "shader_set_uniform_f", {1, 1, 1, 1, 1},
       kBlack},
      {"an int arrives as an integer", "int n;", "n == 3 ? float4(0, 1, 0, 1) : float4(1, 1, 1, 1)",
       "shader_set_uniform_i", {3.7}, kGreen},
      {"int[2] from an array", "int k[2];", "k[1] == 7 && k[0] == -2 ? float4(0, 1, 0, 1) : float4(1, 1, 1, 1)",
       "shader_set_uniform_i_array", {-2.5, 7.9}, kGreen},
      // A number no integer holds arrives as the lowest one, as every conversion of the runner gives it.
      {"an int of 1e30", "int n;", "n < -2147483000 ? float4(0, 1, 0, 1) : float4(1, 1, 1, 1)",
       "shader_set_uniform_i", {1e30}, kGreen},
      {"int[2] of NaN and -1e30", "int k[2];",
       "k[0] < -2147483000 && k[1] < -2147483000 ? float4(0, 1, 0, 1) : float4(1, 1, 1, 1)",
       "shader_set_uniform_i_array", {std::nan(""), -1e30}, kGreen},
  };
  std::vector<Shader> shaders;
  for (const Case& c : cases) shaders.push_back(HLSLShader(c.what, c.declarations, c.colour));
  ASSERT_TRUE(LoadEach(shaders));
  test::TempDir dir;
  Console_SetLogFile(kConsoleGameOutput, dir / "out.txt");
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(cases)); ++i) {
    const Case& c = cases[i];
    ASSERT_EQ(g_Shaders[i]->errorText, nullptr) << c.what << ": " << g_Shaders[i]->errorText;
    Call("shader_set", {static_cast<double>(i)});
    double uniform = Uniform(i, std::string(c.declarations).find(" m[") != std::string::npos ? "m"
                                : std::string(c.declarations).find(" n;") != std::string::npos ? "n"
                                : std::string(c.declarations).find(" k[") != std::string::npos ? "k"
                                                                                                 : "v");
    ASSERT_GE(uniform, 0) << c.what;
    std::vector<ScriptValue> args = {Real(uniform)};
    if (std::string(c.setter).find("array") != std::string::npos) {
      args.push_back(Array(c.values));
    } else {
      for (double v : c.values) args.push_back(Real(v));
    }
    EXPECT_EQ(Call(c.setter, args), -1) << c.what;
    for (ScriptValue& v : args) ScriptValue_Free(&v);
    FillRect(10, 10, 50, 50);
    EXPECT_EQ(ReadScreen().At(30, 30), c.expected) << c.what;
  }
  Call("shader_reset", {});
  Console_SetLogFile(kConsoleGameOutput, "");
  std::string log = test::ReadFile(dir / "out.txt");
  EXPECT_NE(log.find("Illegal array count"), std::string::npos) << log;
  EXPECT_NE(log.find("shader_set_uniform_f: Illegal argument count"), std::string::npos) << log;
}

// The wanted shader becomes current at once when scripts choose it; a uniform write applies a change still
// pending, and choosing the current shader again changes nothing (the open batch stays open).
TEST_F(Shaders, WantedShaderBecomesCurrent) {
  Shader red = HLSLShader("sh_red", "float4 tint;", "float4(1, 0, 0, 1)");
  Shader tinted =
      HLSLShader("sh_tint", "sampler2D vn_BaseTexture;\nfloat4 tint;", "tint * tex2D(vn_BaseTexture, uv).a");
  ASSERT_TRUE(Load({&red, &tinted}));
  CShader* a = g_Shaders[0];
  CShader* b = g_Shaders[1];

  Call("shader_set", {-1});
  EXPECT_EQ(g_WantedShader, nullptr);
  EXPECT_EQ(g_ShaderChanged, 0);
  GR_Shader_SetWanted(a);
  EXPECT_EQ(g_ShaderChanged, 1);
  GR_Shader_SetWanted(nullptr);  // back to what is current
  EXPECT_EQ(g_ShaderChanged, 0);

  Call("shader_set", {0});
  EXPECT_EQ(g_CurrentShader, a);
  EXPECT_EQ(g_ShaderChanged, 0);
  EXPECT_EQ(g_BaseTextureStage, -1);  // no base texture sampler: the batcher binds none
  GR_Draw_Rectangle(0, 0, 10, 10, false);
  Call("shader_set", {0});
  EXPECT_GE(g_BatchState.primitiveType, 0) << "choosing the current shader again flushed the batch";

  // Pending: the uniform lands in b, applied first.
  GR_Shader_SetWanted(b);
  EXPECT_EQ(g_CurrentShader, a);
  std::vector<ScriptValue> args = {Real(Uniform(1, "tint")), Real(0), Real(0), Real(1), Real(1)};
  Call("shader_set_uniform_f", args);
  EXPECT_EQ(g_CurrentShader, b);
  EXPECT_EQ(g_BaseTextureStage, b->deviceData->uniforms[b->builtIn[kUniformBaseTexture]].registerIndex);
  GR_Draw_Rectangle(20, 20, 40, 40, false);  // the white texture's alpha 1: the tint shows
  GR_Batch_Flush();
  EXPECT_EQ(ReadScreen().At(30, 30), kBlue);

  Call("shader_reset", {});
  EXPECT_EQ(g_CurrentShader, nullptr);
  EXPECT_EQ(g_BaseTextureStage, 0);
  GR_Draw_SetColour(kScriptGreen);
  FillRect(20, 20, 40, 40);
  EXPECT_EQ(ReadScreen().At(30, 30), kGreen);
}

// A uniform set between two rectangles ends the first batch: each is drawn with its own value.
TEST_F(Shaders, UniformWriteSplitsTheBatch) {
  Shader tinted = HLSLShader("sh_tint", "float4 tint;", "tint");
  ASSERT_TRUE(Load({&tinted}));
  Call("shader_set", {0});
  double tint = Uniform(0, "tint");
  auto setTint = [&](double r, double g, double b) {
    std::vector<ScriptValue> args = {Real(tint), Real(r), Real(g), Real(b), Real(1)};
    Call("shader_set_uniform_f", args);
  };
  setTint(1, 0, 0);
  GR_Batch_Flush();
  int32_t before = g_DrawCalls;
  GR_Draw_Rectangle(0, 0, 20, 20, false);
  setTint(0, 1, 0);
  GR_Draw_Rectangle(30, 0, 50, 20, false);
  GR_Batch_Flush();
  EXPECT_EQ(g_DrawCalls - before, 2);
  Image screen = ReadScreen();
  EXPECT_EQ(screen.At(10, 10), kRed);
  EXPECT_EQ(screen.At(40, 10), kGreen);
  Call("shader_reset", {});
}

// Pass-through shaders (texture times vertex colour, or the vertex colour alone, through the runner's
// matrices) draw exactly what the fixed-function pipeline draws: the same pixels covered, the same texels.
TEST_F(Shaders, PassThroughShadersDrawTheFixedPipelinesPixels) {
  Shader textured = HLSLShader("sh_textured", "sampler2D vn_BaseTexture;", "tex2D(vn_BaseTexture, uv) * col");
  Shader colour = HLSLShader("sh_colour", "", "col");
  // An entry that names no attributes, its inputs declared in another order: each is fed by its semantic.
  // It writes no texture coordinate, which the pixel program declares (and then reads as 0).
  Shader unnamed = HLSLShader("sh_unnamed", "", "col");
  unnamed.attributes.clear();
  unnamed.texts[4] =
      "float4x4 vn_Matrices[5];\n"
      "struct VSIn { float4 col : COLOR0; float3 pos : POSITION; };\n"
      "struct VSOut { float4 pos : POSITION; float4 col : COLOR0; };\n"
      "VSOut main(VSIn i) { VSOut o; o.pos = mul(vn_Matrices[4], float4(i.pos, 1)); o.col = i.col; return o; }\n";
  ASSERT_TRUE(Load({&textured, &colour, &unnamed}));
  for (int32_t i = 0; i < g_ShaderCount; ++i) ASSERT_EQ(g_Shaders[i]->errorText, nullptr) << g_Shaders[i]->errorText;
  std::vector<uint32_t> pixels = {0xFFFF0000, 0xFF00FF00, 0x800000FF, 0xFFFFFFFF, 0xFF102030, 0xFF405060,
                                  0xFF708090, 0xFFA0B0C0, 0xFF00FFFF};
  int32_t texture = GR_Texture_CreateFromPixels(3, 3, pixels.data(), static_cast<uint32_t>(pixels.size() * 4));
  ASSERT_GE(texture, 0);
  auto texturedScene = [&] {
    GR_Draw_Clear(0);
    GR_Texture_DrawExt(texture, 1.5f, 1.5f, 100.3f, 80.6f, 17.0f, 13.0f, 33.0f, 0xFFFFFF, 1.0f);
    GR_Texture_DrawExt(texture, 0, 0, 300, 200, 10, 10, 0, 0x40C0FF, 0.75f);
    GR_Batch_Flush();
    return ReadScreen();
  };
  auto untexturedScene = [&] {
    GR_Draw_Clear(0);
    GR_Draw_SetColour(0x3080FF);
    GR_Draw_Triangle(400.25f, 100.5f, 500.75f, 150.5f, 420.5f, 260.25f, false);
    GR_Draw_RectangleColour(20.5f, 300.25f, 200.75f, 400.5f, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, false);
    GR_Batch_Flush();
    return ReadScreen();
  };
  struct Case {
    int32_t shader;
    std::function<Image()> scene;
  };
  const Case cases[] = {{0, texturedScene}, {1, untexturedScene}, {2, untexturedScene}};
  for (const Case& c : cases) {
    Image fixed = c.scene();
    Call("shader_set", {static_cast<double>(c.shader)});
    Image shaded = c.scene();
    Call("shader_reset", {});
    int differing = 0;
    for (size_t i = 0; i < fixed.pixels.size(); ++i)
      if (fixed.pixels[i] != shaded.pixels[i] && differing++ < 5)
        ADD_FAILURE() << g_Shaders[c.shader]->name << " pixel " << i % fixed.width << "," << i / fixed.width << ": "
                      << std::hex << shaded.pixels[i] << " expected " << fixed.pixels[i];
    EXPECT_EQ(differing, 0) << g_Shaders[c.shader]->name;
  }
  GR_Texture_Free(texture);
}

// Under a shader that samples its base texture, a vector sprite's solid fills and strokes read the white
// texel: they show their own colours, as without the shader.
TEST_F(Shaders, VectorFillsAndStrokesGiveAShaderTheWhiteTexel) {
  Shader textured = HLSLShader("sh_textured", "sampler2D vn_BaseTexture;", "tex2D(vn_BaseTexture, uv) * col");
  ASSERT_TRUE(Load({&textured}));
  using namespace gamebuilder;
  constexpr float kPixel = 20;  // vector units
  VectorMeshData stroke;
  stroke.lineStyle = 0;
  stroke.linePoints = {{15 * kPixel, 0}, {25 * kPixel, 0}, {15 * kPixel, 20 * kPixel}, {25 * kPixel, 20 * kPixel}};
  stroke.lineTriangles = {{0, 1, 2}, {1, 3, 2}};
  VectorData data;
  data.items = {VectorShape(0, {VectorSolid(0xFFFF0000)}, {VectorRectangle(0, 0, 10 * kPixel, 20 * kPixel, 0), stroke},
                            {0xFF00FF00})};
  data.frames.push_back({{VectorShow(0, 1)}, {0, 30 * kPixel, 0, 30 * kPixel}});
  data.bounds = {0, 30 * kPixel, 0, 30 * kPixel};
  CSprite sprite;
  std::vector<uint8_t> bytes = WriteVectorData(data);
  std::string damage;
  ASSERT_TRUE(sprite.LoadVectorData(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, 0, &damage)) << damage;
  sprite.kind = kSpriteVector;
  GR_SetBlendFactors(2, 1);
  auto scene = [&] {
    GR_Draw_Clear(0);
    sprite.Draw(0, 100, 50);
    GR_Batch_Flush();
    return ReadScreen();
  };
  Image fixed = scene();
  Call("shader_set", {0});
  Image shaded = scene();
  Call("shader_reset", {});
  EXPECT_EQ(fixed.At(105, 60) & 0xFFFFFF, 0xFE0000u);
  EXPECT_EQ(fixed.At(120, 60) & 0xFFFFFF, 0x00FE00u);
  EXPECT_EQ(shaded.At(105, 60), fixed.At(105, 60)) << "the fill";
  EXPECT_EQ(shaded.At(120, 60), fixed.At(120, 60)) << "the stroke";
}

// Translated programs draw what their constants say: a vector, a matrix of an array picked by a float, and
// constants of two kinds (which cannot share a register array and stay uniforms of their own).
TEST_F(Shaders, TranslatedProgramsDrawWhatTheirConstantsSay) {
  struct Case {
    const char* what;
    const char* declarations;
    const char* colour;
    uint32_t expected;
  };
  const Case cases[] = {
      {"tint", "float4 tint;", "tint", 0xFF00FFFF},
      // A block with no members beside the globals: no constant of it leads the choice of the register array.
      {"an empty cbuffer beside a float4", "cbuffer Empty { };\nfloat4 tint;", "tint", 0xFF00FFFF},
      {"a float4 beside an empty cbuffer", "float4 tint;\ncbuffer Empty { };", "tint", 0xFF00FFFF},
      {"matrix array by index", "float4x4 colours[3];\nfloat which;", "mul(colours[(int)which], float4(0, 1, 0, 0))",
       kGreen},
      {"an int beside a float4", "float4 tint;\nint mode;", "mode == 2 ? tint : float4(1, 1, 1, 1)", 0xFF00FFFF},
      // The float constants cannot form a register array apart (a matrix row is chosen at run time): every
      // constant stays a uniform of its own.
      {"a matrix row chosen by an int", "float4x4 colours;\nint mode;", "colours[mode - 1]", kWhite},
  };
  std::vector<Shader> shaders;
  for (const Case& c : cases) shaders.push_back(HLSLShader(c.what, c.declarations, c.colour));
  ASSERT_TRUE(LoadEach(shaders));
  for (int32_t s = 0; s < static_cast<int32_t>(std::size(cases)); ++s) {
    const Case& c = cases[s];
    ASSERT_EQ(g_Shaders[s]->errorText, nullptr) << c.what << ": " << g_Shaders[s]->errorText;
    Call("shader_set", {static_cast<double>(s)});
    if (double tint = Uniform(s, "tint"); tint >= 0) {
      std::vector<ScriptValue> args = {Real(tint), Real(0.0), Real(1.0), Real(1.0), Real(1.0)};
      Call("shader_set_uniform_f", args);
    }
    if (double colours = Uniform(s, "colours"); colours >= 0) {
      std::vector<double> values(48, 0.0);
      for (int m = 0; m < 3; ++m)
        for (int k = 0; k < 4; ++k) values[16 * m + 4 + k] = m == 2 ? (k == 1 || k == 3 ? 1.0 : 0.0) : 1.0;
      std::vector<ScriptValue> args = {Real(colours), Array(values)};
      Call("shader_set_uniform_matrix_array", args);
      ScriptValue_Free(&args[1]);
      std::vector<ScriptValue> which = {Real(Uniform(s, "which")), Real(2)};
      Call("shader_set_uniform_f", which);
    }
    if (double mode = Uniform(s, "mode"); mode >= 0) {
      std::vector<ScriptValue> args = {Real(mode), Real(2)};
      Call("shader_set_uniform_i", args);
    }
    FillRect(10, 10, 50, 50);
    EXPECT_EQ(ReadScreen().At(30, 30), c.expected) << c.what;
    Call("shader_reset", {});
  }
}

// Constants that do not join the register array stay in blocks of plain uniforms, as many as the program's
// declarations make (globals of mixed kinds, each cbuffer): every constant of every block is found by its own
// name in either stage, and a value set through it reaches the program. Each constant set to 1 adds an
// eighth to the red the program draws.
TEST_F(Shaders, ConstantsOfEveryPlainBlockAreFoundByName) {
  struct Case {
    const char* what;
    bool vertexStage;
    const char* declarations;
    std::vector<std::pair<const char*, char>> constants;  // name, kind: f float, i int, b bool
  };
  const Case cases[] = {
      {"mixed globals and a mixed cbuffer", false, "float a;\nint b;\ncbuffer Extra { float c; int d; bool e; };",
       {{"a", 'f'}, {"b", 'i'}, {"c", 'f'}, {"d", 'i'}, {"e", 'b'}}},
      {"float globals and two cbuffers of ints", false, "float a;\ncbuffer One { int b; };\ncbuffer Two { int c; };",
       {{"a", 'f'}, {"b", 'i'}, {"c", 'i'}}},
      {"two mixed cbuffers", false, "cbuffer One { float a; int b; };\ncbuffer Two { bool c; float d; };",
       {{"a", 'f'}, {"b", 'i'}, {"c", 'b'}, {"d", 'f'}}},
      {"mixed globals and three cbuffers", false,
       "bool a;\nfloat b;\ncbuffer One { int c; float d; };\ncbuffer Two { bool e; };\ncbuffer Three { int f; };",
       {{"a", 'b'}, {"b", 'f'}, {"c", 'i'}, {"d", 'f'}, {"e", 'b'}, {"f", 'i'}}},
      {"the vertex program's mixed globals and cbuffers", true,
       "float a;\nint b;\ncbuffer One { int c; float d; };\ncbuffer Two { bool e; };",
       {{"a", 'f'}, {"b", 'i'}, {"c", 'i'}, {"d", 'f'}, {"e", 'b'}}},
  };
  std::vector<Shader> shaders;
  for (const Case& c : cases) {
    std::string sum = "0.0";
    for (const auto& [name, kind] : c.constants)
      sum += kind == 'f' ? std::string(" + ") + name
             : kind == 'i' ? std::string(" + (float)") + name
                           : std::string(" + (") + name + " ? 1.0 : 0.0)";
    const std::string colour = "float4((" + sum + ") * 0.125, 0, 0, 1)";
    if (!c.vertexStage) {
      shaders.push_back(HLSLShader(c.what, c.declarations, colour));
      continue;
    }
    Shader s;
    s.name = c.what;
    s.Pair(3,
           std::string("float4x4 vn_Matrices[5];\n") + c.declarations +
               "\nstruct VSOut { float4 pos : POSITION; float4 col : COLOR0; };\n"
               "VSOut main(float4 pos : POSITION) { VSOut o; o.pos = mul(vn_Matrices[4], pos); o.col = " +
               colour + "; return o; }\n",
           PixelHLSL("", "col"));
    shaders.push_back(s);
  }
  ASSERT_TRUE(LoadEach(shaders));
  for (int32_t s = 0; s < static_cast<int32_t>(std::size(cases)); ++s) {
    const Case& c = cases[s];
    ASSERT_EQ(g_Shaders[s]->errorText, nullptr) << c.what << ": " << g_Shaders[s]->errorText;
    Call("shader_set", {static_cast<double>(s)});
    int32_t set = 0;
    for (const auto& [name, kind] : c.constants) {
      double uniform = Uniform(s, name);
      EXPECT_GE(uniform, 0) << c.what << ": " << name;
      std::vector<ScriptValue> args = {Real(uniform), Real(1)};
      Call(kind == 'f' ? "shader_set_uniform_f" : "shader_set_uniform_i", args);
      set += uniform >= 0 ? 1 : 0;
      GR_Draw_Clear(0);
      FillRect(10, 10, 50, 50);
      const uint32_t red = ReadScreen().At(30, 30) >> 16 & 0xFF;
      EXPECT_NEAR(red, set * 255.0 / 8, 1.5) << c.what << ": after " << name;
    }
    Call("shader_reset", {});
  }
}

// A constant both stages declare has an entry for each, vertex stage first; the lookup answers the vertex
// one, so a value set by name reaches only the vertex program's copy.
TEST_F(Shaders, UniformOfBothStagesIsSetInTheVertexStageOnly) {
  Shader both;
  both.name = "sh_both_stages";
  both.Pair(
      3,
      "float4x4 vn_Matrices[5];\nfloat4 tint;\n"
      "struct VSOut { float4 pos : POSITION; float4 col : COLOR0; };\n"
      "VSOut main(float4 pos : POSITION) { VSOut o; o.pos = mul(vn_Matrices[4], pos); o.col = tint; return o; }\n",
      "float4 tint;\n"
      "float4 main(float4 col : COLOR0) : COLOR0 { return float4(col.r, tint.g, 0, 1); }\n");
  ASSERT_TRUE(Load({&both}));
  ASSERT_EQ(g_Shaders[0]->errorText, nullptr) << g_Shaders[0]->errorText;
  const ShaderDeviceData* data = g_Shaders[0]->deviceData;
  std::vector<int32_t> entries;
  for (int32_t i = 0; i < data->uniformCount; ++i)
    if (std::string(data->uniforms[i].name) == "tint") entries.push_back(i);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(data->uniforms[entries[0]].vertexStage, 1);
  EXPECT_EQ(data->uniforms[entries[1]].vertexStage, 0);
  EXPECT_EQ(Uniform(0, "tint"), entries[0]);

  Call("shader_set", {0});
  std::vector<ScriptValue> args = {Real(Uniform(0, "tint")), Real(1), Real(1), Real(1), Real(1)};
  Call("shader_set_uniform_f", args);
  FillRect(10, 10, 50, 50);
  EXPECT_EQ(ReadScreen().At(30, 30), kRed) << "the pixel program's tint is still 0";
  // The pixel program's copy is an entry of its own.
  const double green[4] = {0, 1, 0, 0};
  EXPECT_TRUE(GR_Shader_SetFloat(entries[1], 4, green));
  FillRect(10, 10, 50, 50);
  EXPECT_EQ(ReadScreen().At(30, 30), 0xFFFFFF00);
  Call("shader_reset", {});
}

// Constants and samplers sit at the registers their declarations name, in either stage, for every stage or
// for the one compiled ("register(ps, c1)"); the other constants take the lowest registers left, in
// declaration order, never overlapping, each kind (float, integer, bool) in registers of its own. A matrix
// write goes on past its constant into the registers after it, and no further than its stage's register file.
TEST_F(Shaders, RegistersAreWhereTheDeclarationsNameThem) {
  auto vertex = [](const char* declarations) {
    return std::string(declarations) +
           "\nstruct VSOut { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };\n"
           "VSOut main(float4 pos : POSITION, float2 uv : TEXCOORD0) {\n"
           "  VSOut o; o.pos = mul(vn_Matrices[4], pos); o.col = shade; o.uv = uv; return o; }\n";
  };
  const char* const sampledColour = "tex2D(a, uv) * tint + tex2D(b, uv) * base.a + float4(base.rgb, 0)";
  Shader after, before, sampled, spilled, scalars, profiled, vertexProfiled, mixed;
  after.name = "sh_after";  // the matrices cannot fit below the named register
  after.Pair(3, vertex("float4x4 vn_Matrices[5];\nfloat4 shade : register(c4);"), PixelHLSL("", "col"));
  before.name = "sh_before";
  before.Pair(3, vertex("float4x4 vn_Matrices[5];\nfloat4 shade : register(c0);"), PixelHLSL("", "col"));
  sampled = HLSLShader("sh_sampled",
                       "float4 tint : register(c1);\nfloat4 base;\n"
                       "sampler2D a : register(s1);\nsampler2D b : register(S0);",
                       sampledColour);
  spilled = HLSLShader("sh_spilled", "float4x4 m;\nfloat4 next;", "next + m[0] * 0.5");
  scalars = HLSLShader("sh_scalars", "float x;\nfloat y;", "float4(x, y, 0, 1)");  // a register each
  // The registers of sh_sampled named for the pixel stage; those named for the vertex stage do not apply.
  profiled = HLSLShader("sh_profiled",
                        "float4 tint : register(ps, c1);\nfloat4 base : register(vs, c1);\n"
                        "sampler2D a : register(vs, s0) : register(ps, s1);\nsampler2D b : register(ps_3_0, S0);",
                        sampledColour);
  vertexProfiled.name = "sh_vertex_profiled";
  vertexProfiled.Pair(3, vertex("float4x4 vn_Matrices[5];\nfloat4 shade : register(vs, c30) : register(c2);"),
                      PixelHLSL("", "col"));
  mixed = HLSLShader("sh_mixed", "bool flag;\nfloat4 tint : register(c2);\nfloat4 base;\nbool on : register(b3);",
                     "flag && on ? tint + base : float4(1, 1, 1, 1)");
  ASSERT_TRUE(Load({&after, &before, &sampled, &spilled, &scalars, &profiled, &vertexProfiled, &mixed}));
  for (int32_t i = 0; i < g_ShaderCount; ++i) ASSERT_EQ(g_Shaders[i]->errorText, nullptr) << g_Shaders[i]->errorText;
  struct Placed {
    int32_t shader;
    const char* name;
    int32_t registerIndex;
  };
  const Placed placed[] = {{0, "shade", 4},  {0, "vn_Matrices", 5}, {1, "shade", 0}, {1, "vn_Matrices", 1},
                           {2, "tint", 1},   {2, "base", 0},        {2, "a", 1},     {2, "b", 0},
                           {3, "m", 0},      {3, "next", 4},        {4, "x", 0},     {4, "y", 1},
                           {5, "tint", 1},   {5, "base", 0},        {5, "a", 1},     {5, "b", 0},
                           {6, "shade", 30}, {6, "vn_Matrices", 0}, {7, "tint", 2},  {7, "base", 0},
                           {7, "flag", 0},   {7, "on", 3}};
  for (const Placed& p : placed) {
    int32_t index = static_cast<int32_t>(Uniform(p.shader, p.name));
    ASSERT_GE(index, 0) << p.name;
    EXPECT_EQ(g_Shaders[p.shader]->deviceData->uniforms[index].registerIndex, p.registerIndex)
        << g_Shaders[p.shader]->name << " " << p.name;
  }
  auto setFloat = [&](int32_t shader, const char* name, std::vector<double> values) {
    std::vector<ScriptValue> args = {Real(Uniform(shader, name))};
    for (double v : values) args.push_back(Real(v));
    Call("shader_set_uniform_f", args);
  };
  auto setMatrices = [&](int32_t shader, const char* name, const std::vector<double>& values) {
    std::vector<ScriptValue> args = {Real(Uniform(shader, name)), Array(values)};
    Call("shader_set_uniform_matrix_array", args);
    ScriptValue_Free(&args[1]);
  };

  // In the vertex stage: the colour comes through and the matrices still place the rectangle, even after they
  // are uploaded again.
  for (int32_t s : {0, 1, 6}) {
    Call("shader_set", {static_cast<double>(s)});
    setFloat(s, "shade", {0, 1, 0, 1});
    GR_Shader_UploadMatrices();
    GR_Draw_Clear(0);
    FillRect(10, 10, 50, 50);
    Image screen = ReadScreen();
    EXPECT_EQ(screen.At(30, 30), kGreen) << g_Shaders[s]->name;
    EXPECT_NE(screen.At(70, 30), kGreen) << g_Shaders[s]->name;
    Call("shader_reset", {});
  }

  // In the pixel stage, with a texture on each of the two named stages.
  std::vector<uint32_t> red(4, kRed), green(4, kGreen);
  int32_t redTexture = GR_Texture_CreateFromPixels(2, 2, red.data(), 16);
  int32_t greenTexture = GR_Texture_CreateFromPixels(2, 2, green.data(), 16);
  for (int32_t s : {2, 5}) {
    std::vector<ScriptValue> args = {Real(s), Text("a")};
    EXPECT_EQ(Call("shader_get_sampler_index", args), 1) << g_Shaders[s]->name;
    for (ScriptValue& v : args) ScriptValue_Free(&v);
    Call("shader_set", {static_cast<double>(s)});
    Call("texture_set_stage", {1, static_cast<double>(greenTexture)});
    Call("texture_set_stage", {0, static_cast<double>(redTexture)});
    setFloat(s, "tint", {1, 1, 1, 1});
    setFloat(s, "base", {0, 0, 1, 0});
    FillRect(10, 10, 50, 50);
    EXPECT_EQ(ReadScreen().At(30, 30), 0xFF00FFFF) << g_Shaders[s]->name;
    Call("shader_reset", {});
  }
  GR_Texture_Free(redTexture);
  GR_Texture_Free(greenTexture);

  // Constants of two kinds are still written where the program reads them.
  Call("shader_set", {7});
  setFloat(7, "tint", {0, 1, 0, 1});
  setFloat(7, "base", {0, 0, 0, 0});
  for (const char* flag : {"flag", "on"}) {
    std::vector<ScriptValue> set = {Real(Uniform(7, flag)), Real(1)};
    Call("shader_set_uniform_i", set);
  }
  FillRect(10, 10, 50, 50);
  EXPECT_EQ(ReadScreen().At(30, 30), kGreen);
  Call("shader_reset", {});

  // Two matrices from m's first register: the second one's first row lands in next. Written to next itself,
  // only its one register is left in the file.
  std::vector<double> two(32, 0.0);
  two[16] = 1;
  two[19] = 1;
  Call("shader_set", {3});
  setMatrices(3, "m", two);
  FillRect(10, 10, 50, 50);
  EXPECT_EQ(ReadScreen().At(30, 30), kRed);
  std::rotate(two.begin(), two.begin() + 16, two.end());
  two[1] = 1;
  setMatrices(3, "next", two);
  FillRect(10, 10, 50, 50);
  EXPECT_EQ(ReadScreen().At(30, 30), 0xFFFFFF00);

  Call("shader_set", {4});
  setFloat(4, "x", {1});
  setFloat(4, "y", {1});
  FillRect(10, 10, 50, 50);
  EXPECT_EQ(ReadScreen().At(30, 30), 0xFFFFFF00);
  Call("shader_reset", {});
}

// The table holds only the constants the program reads. One it never reads, reads only for a result that
// nothing uses, or reads in a function never called has no entry (its name answers -1) and takes no
// registers: the constants after it sit where the program reads them, and a matrix write from the constant
// before it runs on into the next one read.
TEST_F(Shaders, ConstantsTheProgramNeverReadsAreLeftOut) {
  Shader between = HLSLShader("sh_between", "float4x4 m;\nfloat4 unused;\nfloat4 next;", "next + m[0] * 0.5");
  Shader dead = HLSLShader("sh_dead",
                           "float4 early;\nfloat4 ignored;\nfloat4 uncalled;\nfloat4 late;\n"
                           "float4 Uncalled() { return uncalled; }\n"
                           "float4 Keep(float4 c) { float4 unusedResult = ignored * 2; return c; }",
                           "Keep(early + late)");
  Shader mixed =
      HLSLShader("sh_mixed_unused", "float4 first;\nfloat4 unused;\nbool flag;\nfloat4 tint;", "flag ? tint : first");
  ASSERT_TRUE(Load({&between, &dead, &mixed}));
  for (int32_t i = 0; i < g_ShaderCount; ++i) ASSERT_EQ(g_Shaders[i]->errorText, nullptr) << g_Shaders[i]->errorText;
  struct Case {
    int32_t shader;
    const char* name;
    int32_t registerIndex;  // -1: no entry
  };
  const Case cases[] = {{0, "unused", -1},   {0, "m", 0},     {0, "next", 4}, {1, "ignored", -1},
                        {1, "uncalled", -1}, {1, "early", 0}, {1, "late", 1}, {2, "unused", -1},
                        {2, "first", 0},     {2, "tint", 1},  {2, "flag", 0}};
  for (const Case& c : cases) {
    int32_t index = static_cast<int32_t>(Uniform(c.shader, c.name));
    if (c.registerIndex < 0) {
      EXPECT_EQ(index, -1) << g_Shaders[c.shader]->name << " " << c.name;
      continue;
    }
    ASSERT_GE(index, 0) << g_Shaders[c.shader]->name << " " << c.name;
    EXPECT_EQ(g_Shaders[c.shader]->deviceData->uniforms[index].registerIndex, c.registerIndex)
        << g_Shaders[c.shader]->name << " " << c.name;
  }

  // Two matrices from m: the second one's first row is next.
  std::vector<double> two(32, 0.0);
  two[16] = 1;
  two[19] = 1;
  Call("shader_set", {0});
  std::vector<ScriptValue> args = {Real(Uniform(0, "m")), Array(two)};
  Call("shader_set_uniform_matrix_array", args);
  ScriptValue_Free(&args[1]);
  FillRect(10, 10, 50, 50);
  EXPECT_EQ(ReadScreen().At(30, 30), kRed);
  Call("shader_reset", {});
}

// The float constants share one register file whatever other kinds the program declares: two matrices
// written from m's first register run on into v, four registers after it.
TEST_F(Shaders, AMatrixWriteRunsOnIntoTheFloatsBesideConstantsOfOtherKinds) {
  struct Case {
    const char* what;
    const char* declarations;
    const char* colour;
  };
  const Case cases[] = {
      {"floats alone", "float4x4 m : register(c2);\nfloat4 v : register(c6);", "v + m[0] * 0.5"},
      {"a bool", "bool flag;\nfloat4x4 m : register(c2);\nfloat4 v : register(c6);",
       "flag ? float4(1, 1, 1, 1) : v + m[0] * 0.5"},
      {"an int after them", "float4x4 m : register(c2);\nfloat4 v : register(c6);\nint mode;",
       "mode == 3 ? float4(1, 1, 1, 1) : v + m[0] * 0.5"},
      {"ints and bools between them", "float4x4 m : register(c2);\nint4 counts[2];\nbool on;\nfloat4 v : register(c6);",
       "on || counts[1].y == 3 ? float4(1, 1, 1, 1) : v + m[0] * 0.5"},
  };
  std::vector<Shader> shaders;
  for (const Case& c : cases) shaders.push_back(HLSLShader(c.what, c.declarations, c.colour));
  ASSERT_TRUE(LoadEach(shaders));
  // The second matrix's first row is green.
  std::vector<double> two(32, 0.0);
  two[17] = 1;
  two[19] = 1;
  for (int32_t s = 0; s < static_cast<int32_t>(std::size(cases)); ++s) {
    const Case& c = cases[s];
    ASSERT_EQ(g_Shaders[s]->errorText, nullptr) << c.what << ": " << g_Shaders[s]->errorText;
    int32_t v = static_cast<int32_t>(Uniform(s, "v"));
    ASSERT_GE(v, 0) << c.what;
    EXPECT_EQ(g_Shaders[s]->deviceData->uniforms[v].registerIndex, 6) << c.what;
    Call("shader_set", {static_cast<double>(s)});
    std::vector<ScriptValue> args = {Real(Uniform(s, "m")), Array(two)};
    Call("shader_set_uniform_matrix_array", args);
    ScriptValue_Free(&args[1]);
    GR_Draw_Clear(0);
    FillRect(10, 10, 50, 50);
    EXPECT_EQ(ReadScreen().At(30, 30), kGreen) << c.what;
    Call("shader_reset", {});
  }
}

// A constant that does not fit its stage's register file of its kind (256 float registers in the vertex
// program, 16 integer ones) is refused as the compiler refuses it, with the compile-error report, and at once:
// nothing is made for registers it cannot have. One the program never reads takes no registers, but is
// refused when it alone is larger than the file.
TEST_F(Shaders, ConstantsPastTheRegisterFileAreRefusedAtOnce) {
  struct Case {
    const char* declarations;
    const char* colour;
    bool refused;
  };
  const Case cases[] = {
      {"float4 arr[10000000];", "arr[(int)pos.x]", true},
      {"float4 arr[100000000];", "arr[(int)pos.x]", true},
      {"float4x4 m[600000000];", "m[(int)pos.x][0]", true},
      {"float4 arr[4000000000];", "arr[(int)pos.x]", true},
      {"float4 grid[70000][70000];", "grid[(int)pos.x][(int)pos.y]", true},
      {"struct Bone { float4 rows[3]; };\nBone bones[100000000];", "bones[(int)pos.x].rows[1]", true},
      {"struct Skin { float4 rows[100000000]; };\nSkin skin;", "skin.rows[(int)pos.x]", true},
      // 2^28 registers of 16 bytes: the struct's declared size wraps to one register.
      {"struct Skin { float4 rows[268435456]; float4 tail; };\nSkin skin;", "skin.rows[(int)pos.x] + skin.tail", true},
      {"float4 unused[100000000];", "pos", true},
      {"float4 pair[2] : register(c255);", "pair[(int)pos.x]", true},
      {"float4 pair[2] : register(c254);", "pair[(int)pos.x]", false},
      {"float4 lots[256];", "lots[(int)pos.x]", false},
      {"float4 lots[257];", "lots[(int)pos.x]", true},
      {"int4 counts[17];", "float4(counts[(int)pos.x])", true},
      {"int4 counts[16];", "float4(counts[(int)pos.x])", false},
  };
  std::vector<Shader> shaders;
  for (const Case& c : cases) {
    Shader s;
    s.name = c.declarations;
    s.Pair(3,
           std::string(c.declarations) +
               "\nstruct VSOut { float4 pos : POSITION; float4 col : COLOR0; };\n"
               "VSOut main(float4 pos : POSITION) { VSOut o; o.pos = pos; o.col = " +
               c.colour + "; return o; }\n",
           PixelHLSL("", "col"));
    shaders.push_back(s);
  }
  test::ConsoleCapture console;
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  ASSERT_TRUE(LoadEach(shaders));
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kB more at the peak";
  for (int32_t s = 0; s < static_cast<int32_t>(std::size(cases)); ++s) {
    const Case& c = cases[s];
    const CShader* shader = g_Shaders[s];
    if (!c.refused) {
      EXPECT_EQ(shader->errorText, nullptr) << c.declarations << ": " << shader->errorText;
      continue;
    }
    ASSERT_NE(shader->errorText, nullptr) << c.declarations;
    EXPECT_NE(std::string(shader->errorText).find("registers of the vertex program"), std::string::npos)
        << shader->errorText;
    EXPECT_EQ(shader->fragmentFailed, 0);
    EXPECT_NE(console.diagnostics.text.find("Error in vertex shader \"" + std::string(c.declarations) + "\":\n\n "),
              std::string::npos)
        << console.diagnostics.text;
    EXPECT_EQ(Call("shader_is_compiled", {static_cast<double>(s)}), 0) << c.declarations;
  }
}

TEST_F(Shaders, MalformedHLSLFailsWithTheTranslatorsLog) {
  Shader broken;
  broken.name = "sh_broken";
  broken.Pair(3, "float4 main( : POSITION { return 0; }", "float4 main() : COLOR0 { return 1; }");
  test::ConsoleCapture console;
  ASSERT_TRUE(Load({&broken}));
  const CShader* s = g_Shaders[0];
  ASSERT_NE(s->errorText, nullptr);
  EXPECT_NE(std::string(s->errorText).find("ERROR"), std::string::npos) << s->errorText;
  EXPECT_EQ(s->fragmentFailed, 0);
  EXPECT_NE(console.diagnostics.text.find("Error in vertex shader \"sh_broken\":\n\n "), std::string::npos)
      << console.diagnostics.text;
  EXPECT_EQ(Call("shader_is_compiled", {0}), 0);
}

TEST_F(Shaders, TextureStagesAndTexelSizes) {
  std::vector<uint32_t> pixels(256 * 4, 0xFF00FF00);
  int32_t texture = GR_Texture_CreateFromPixels(256, 4, pixels.data(), static_cast<uint32_t>(pixels.size() * 4));
  ASSERT_GE(texture, 0);
  struct Case {
    double handle;
    double width, height;
  };
  const Case cases[] = {{-1, 1, 1}, {static_cast<double>(texture), 1.0 / 256, 1.0 / 4}, {16000, 1, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(Call("texture_get_texel_width", {c.handle}), c.width) << c.handle;
    EXPECT_EQ(Call("texture_get_texel_height", {c.handle}), c.height) << c.handle;
  }
  // Stages outside 0..8 are passed over without a word; texture -1 unbinds.
  test::TempDir dir;
  Console_SetLogFile(kConsoleGameOutput, dir / "out.txt");
  EXPECT_EQ(Call("texture_set_stage", {9, static_cast<double>(texture)}), -1);
  EXPECT_EQ(Call("texture_set_stage", {-1, static_cast<double>(texture)}), -1);
  EXPECT_EQ(Call("texture_set_stage", {1, static_cast<double>(texture)}), -1);
  EXPECT_EQ(Call("texture_set_stage", {1, -1}), -1);
  EXPECT_EQ(Call("shaders_are_supported", {}), 1);
  Console_SetLogFile(kConsoleGameOutput, "");
  EXPECT_EQ(test::ReadFile(dir / "out.txt"), "");
  GR_Texture_Free(texture);
}

// A shader whose sampler is not the base texture reads what texture_set_stage bound, never the batch's.
TEST_F(Shaders, ShaderWithoutBaseTextureBindsNoTexture) {
  Shader other = HLSLShader("sh_other", "sampler2D s_other;", "tex2D(s_other, uv)");
  ASSERT_TRUE(Load({&other}));
  std::vector<uint32_t> red(4, kRed), green(4, kGreen);
  int32_t a = GR_Texture_CreateFromPixels(2, 2, red.data(), 16);
  int32_t b = GR_Texture_CreateFromPixels(2, 2, green.data(), 16);
  double sampler = 0;
  {
    std::vector<ScriptValue> args = {Real(0), Text("s_other")};
    sampler = Call("shader_get_sampler_index", args);
    for (ScriptValue& v : args) ScriptValue_Free(&v);
  }
  EXPECT_EQ(sampler, 0);
  Call("shader_set", {0});
  Call("texture_set_stage", {sampler, static_cast<double>(a)});
  GR_Texture_DrawExt(b, 0, 0, 10, 10, 20, 20, 0, 0xFFFFFF, 1.0f);
  GR_Batch_Flush();
  EXPECT_EQ(ReadScreen().At(15, 15), kRed);
  Call("shader_reset", {});
  GR_Texture_Free(a);
  GR_Texture_Free(b);
}

// Misuse of the built-ins is reported, not fatal, and changes nothing.
TEST_F(Shaders, BuiltInsReportMisuse) {
  Shader plain = HLSLShader("sh_plain", "float4 v;", "v");
  ASSERT_TRUE(Load({&plain}));
  struct Case {
    const char* name;
    std::vector<ScriptValue> args;
    const char* message;
    double result;
  };
  std::vector<Case> cases = {
      {"shader_set", {}, "shader_set: Illegal argument count", -1},
      {"shader_set", {Text("sh")}, "Illegal argument type", -1},
      {"shader_set", {Real(1)}, "Illegal shader handle", -1},
      {"shader_reset", {Real(1)}, "shader_reset: Illegal argument count", -1},
      {"shader_get_uniform", {Real(0)}, "shader_get_uniform: Illegal argument count", 0},
      {"shader_get_uniform", {Real(0), Real(1)}, "Illegal argument type", 0},
      {"shader_get_uniform", {Real(-1), Text("v")}, "Illegal shader handle", 0},
      {"shader_get_sampler_index", {Real(0)}, "shader_get_sampler_index: Illegal argument count", 0},
      {"shader_set_uniform_i", {Real(0)}, "shader_set_uniform_i: Illegal argument count", -1},
      {"shader_set_uniform_i", {Real(0), Text("1")}, "Illegal argument type", -1},
      {"shader_set_uniform_f", {Real(0), Real(1), Real(2), Real(3), Real(4), Real(5)},
       "shader_set_uniform_f: Illegal argument count", -1},
      {"shader_set_uniform_f_array", {Real(0), Real(1)}, "Illegal argument type", -1},
      {"shader_set_uniform_i_array", {Real(0), Array({})}, "Illegal array count", -1},
      {"shader_set_uniform_matrix", {Text("m")}, "Illegal argument type", -1},
      {"shader_set_uniform_matrix_array", {Real(0)}, "shader_set_uniform_matrix_array: Illegal argument count", -1},
      {"shader_is_compiled", {}, "shader_is_compiled: Illegal argument count", 0},
      {"shader_is_compiled", {Real(3)}, "Illegal shader handle", 0},
      {"shaders_are_supported", {Real(1)}, "shaders_are_supported: Illegal argument count", 0},
      {"texture_set_stage", {Real(1)}, "texture_set_stage: Illegal argument count", -1},
      {"texture_set_stage", {Real(1), Text("tex")}, "Illegal argument type", -1},
  };
  test::TempDir dir;
  for (Case& c : cases) {
    Console_SetLogFile(kConsoleGameOutput, dir / "out.txt");
    EXPECT_EQ(Call(c.name, c.args), c.result) << c.name;
    Console_SetLogFile(kConsoleGameOutput, "");
    std::string log = test::ReadFile(dir / "out.txt");
    EXPECT_NE(log.find(c.message), std::string::npos) << c.name << ": " << log;
    std::remove((dir / "out.txt").c_str());
    for (ScriptValue& v : c.args) ScriptValue_Free(&v);
  }
  EXPECT_EQ(g_CurrentShader, nullptr);
}

// Only the Direct3D 9 pair is compiled: with all four pairs present the third draws, and texts in the
// other pairs that would not compile do not matter.
TEST_F(Shaders, OnlyTheThirdPairIsCompiled) {
  auto [redVertex, redFragment] = PairGLSL("vec4(1.0, 0.0, 0.0, 1.0)");
  auto [greenVertex, greenFragment] = PairGLSL("vec4(0.0, 1.0, 0.0, 1.0)");
  Shader all = HLSLShader("sh_all", "", "float4(0, 0, 1, 1)");
  all.Pair(1, redVertex, redFragment).Pair(2, greenVertex, greenFragment).Pair(4, redVertex, redFragment);
  Shader broken = HLSLShader("sh_broken_others", "", "float4(0, 0, 1, 1)");
  broken.Pair(1, "broken", "broken").Pair(2, "broken", "broken").Pair(4, "broken", "broken");
  ASSERT_TRUE(Load({&all, &broken}));
  for (int32_t i = 0; i < g_ShaderCount; ++i) {
    ASSERT_EQ(g_Shaders[i]->errorText, nullptr) << g_Shaders[i]->name << ": " << g_Shaders[i]->errorText;
    Call("shader_set", {static_cast<double>(i)});
    FillRect(10, 10, 50, 50);
    EXPECT_EQ(ReadScreen().At(30, 30), kBlue) << g_Shaders[i]->name;
    Call("shader_reset", {});
  }
}

// The lights reach a shader when it is applied: colour times enable, the ambient colour's bytes, the
// lighting switch; a light defined while the shader is current waits for the next change of shader.
TEST_F(Shaders, LightsAreUploadedWhenTheShaderIsApplied) {
  Shader lit = HLSLShader("sh_lit",
                          "float4 vn_Lights_Colour[8];\nfloat4 vn_Lights_Direction[8];\n"
                          "float4 vn_AmbientColour;\nbool vn_LightingEnabled;",
                          "vn_LightingEnabled ? float4(vn_Lights_Colour[1].rgb, 1) : "
                          "float4(vn_Lights_Direction[1].xyz, vn_AmbientColour.a)");
  ASSERT_TRUE(Load({&lit}));
  Light_Reset();
  Light_DefineDirection(1, 0, -2, 0, kScriptGreen);
  Light_Enable(1, true);
  Light_SetLighting(false);
  auto shown = [&] {
    FillRect(10, 10, 50, 50);
    return ReadScreen().At(30, 30);
  };
  Call("shader_set", {0});
  EXPECT_EQ(shown(), kGreen) << "towards the light, (0, 1, 0); the ambient's top byte as alpha";
  Light_SetLighting(true);
  EXPECT_EQ(shown(), kGreen) << "a change while the shader is current";
  Call("shader_reset", {});
  Call("shader_set", {0});
  EXPECT_EQ(shown(), kGreen) << "the light's colour times its enable";
  Light_Enable(1, false);
  Call("shader_reset", {});
  Call("shader_set", {0});
  EXPECT_EQ(shown(), kBlack) << "a light that is off";
  Call("shader_reset", {});
  Light_SetLighting(false);
  Light_Reset();
}

}  // namespace
}  // namespace gfx
