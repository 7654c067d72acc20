// 3D models: the file's bytes, what a reader accepts and refuses, the built-ins that save and load through
// the save area, and the recordings a model keeps per texture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "D3DFixture.h"
#include "Files/Graphics/Graphics_Model.h"
#include "Files/Graphics/Graphics_Prim3D.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_Recorder.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/GraphicsAPI_Device.h"
#include "support/GameFixture.h"
#include "support/Sandbox.h"
#include "support/SmallDisk.h"

namespace gfx {
namespace {

// Exercises 3D models end to end: a model is built in a slot by built-ins or parsed from text,
// then judged by the text it writes, its records and recordings, or the pixels it draws. Slot
// numbers are the handle throughout, and the two helpers turn one into the model behind it for
// direct inspection. Text written by one model is read into a second and compared, so writer and
// reader check each other. A recording exists only once the model has been drawn, so tests that
// look at one draw first.
class Models : public D3D {
 protected:
  static C3DModel* Model(int32_t index) { return GR_Model_Get(index); }
  // The length is passed explicitly, so a zero byte inside the text reaches the reader instead of
  // ending it.
  static bool Read(int32_t index, const std::string& text) {
    return GR_Model_ReadFile(Model(index), reinterpret_cast<const uint8_t*>(text.data()),
                             static_cast<int32_t>(text.size()));
  }
};

TEST_F(Models, TheFileIsTextWithFixedColumnsAndCrLf) {
  int32_t m = static_cast<int32_t>(Call("d3d_model_create", {}));
  Call("d3d_model_cylinder", {m, 0, 0, 0, 10, 10, 20.5, 1, 1, 1, 24});
  Call("d3d_model_vertex_colour", {m, 1, 2, 3, 255, 0.5});
  Call("d3d_model_primitive_begin", {m, 4});
  Call("d3d_model_primitive_end", {m});
  // After the version and the record count comes one line per call, in call order: the kind
  // unpadded, then ten values, each taking eleven characters with four decimals. Values a call did
  // not give are written as zeros, as the five after the vertex's 0.5.
  const std::string expected =
      "100\r\n4\r\n"
      "11     0.0000     0.0000     0.0000    10.0000    10.0000    20.5000     1.0000     1.0000     1.0000    "
      "24.0000\r\n"
      "3     1.0000     2.0000     3.0000   255.0000     0.5000     0.0000     0.0000     0.0000     0.0000     "
      "0.0000\r\n"
      "0     4.0000     0.0000     0.0000     0.0000     0.0000     0.0000     0.0000     0.0000     0.0000     "
      "0.0000\r\n"
      "1     0.0000     0.0000     0.0000     0.0000     0.0000     0.0000     0.0000     0.0000     0.0000     "
      "0.0000\r\n";
  EXPECT_EQ(GR_Model_WriteFile(Model(m)), expected);
  // Read back, the cylinder is closed and has 24 steps, as integers.
  int32_t copy = GR_Model_Create();
  ASSERT_TRUE(Read(copy, expected));
  ASSERT_EQ(Model(copy)->count, 4);
  const ModelPrimitive& cylinder = *Model(copy)->records[0];
  EXPECT_EQ(cylinder.kind, kModelCylinder);
  // The steps were written as "24.0000" but are looked up as an integer, while the height in
  // column 5 is looked up as a float: the reader has to choose the type by kind and column.
  EXPECT_EQ(cylinder.val[8].i, 1);
  EXPECT_EQ(cylinder.val[9].i, 24);
  EXPECT_EQ(cylinder.val[5].f, 20.5f);
  EXPECT_EQ(GR_Model_WriteFile(Model(copy)), expected);
}

TEST_F(Models, AReaderTakesOnlyWholeModelFiles) {
  struct Case {
    const char* what;
    std::string text;
    bool accepted;
    int32_t records;
  };
  const std::string line = "2 1 2 3 0 0 0 0 0 0 0\n";
  // A refused file must leave no records, even when good lines came before the fault, as with two
  // lines where three were counted. The zero-byte text is split into two literals so that "\0"
  // followed by "1" is not read as one octal escape; its length 6 is given because the zeros would
  // otherwise cut it short.
  const Case cases[] = {
      {"no records", "100\r\n0\r\n", true, 0},
      {"line feeds and blank lines", "\n100\n\n2\n" + line + "\n" + line, true, 2},
      {"a vertex with colour", "100\n1\n3 1 2 3 255 0.5 0 0 0 0 0\n", true, 1},
      {"version 101", "101\r\n1\r\n" + line, false, 0},
      {"100 and a space", "100 \r\n0\r\n", false, 0},
      {"fewer lines than counted", "100\n3\n" + line + line, false, 0},
      {"a huge count", "100\n2000000000\n" + line, false, 0},
      {"a short line", "100\n1\n2 1 2 3 0 0 0 0 0 0\n", false, 0},
      {"text for a number", "100\n1\n2 1 2 x 0 0 0 0 0 0 0\n", false, 0},
      {"nothing", "", false, 0},
      {"a zero byte ends a line",
       std::string("100\0"
                   "1\0",
                   6) +
           line,
       true, 1},
  };
  for (const Case& c : cases) {
    // A fresh model for each case, so a count of 0 or 2 cannot be left over from the case before.
    int32_t m = GR_Model_Create();
    EXPECT_EQ(Read(m, c.text), c.accepted) << c.what;
    EXPECT_EQ(Model(m)->count, c.records) << c.what;
    GR_Model_Destroy(m);
  }
  int32_t m = GR_Model_Create();
  ASSERT_TRUE(Read(m, "100\n1\n3 1 2 3 255 0.5 0 0 0 0 0\n"));
  const ModelPrimitive& v = *Model(m)->records[0];
  EXPECT_EQ(v.val[0].f, 1.0f);
  EXPECT_EQ(v.val[3].i, 255);
  EXPECT_EQ(v.val[4].f, 0.5f);
}

// A colour is an integer all the way: past 2^24 a float would drop its low bits (0x0FFFFFFF, white,
// would become 0x10000000 and draw black).
TEST_F(Models, ColoursPastTwentyFourBitsAreKeptWhole) {
  // 16777217 is 2^24 + 1, the first whole number a float cannot hold; 268435455 is 0x0FFFFFFF.
  for (double colour : {16777217.0, 268435455.0}) {
    int32_t m = static_cast<int32_t>(Call("d3d_model_create", {}));
    Call("d3d_model_primitive_begin", {m, kPrimitiveTriangleList});
    for (int32_t corner = 0; corner < 3; ++corner) Call("d3d_model_vertex_colour", {m, corner, 0, 0, colour, 1});
    Call("d3d_model_primitive_end", {m});
    std::string text = GR_Model_WriteFile(Model(m));
    std::string number = std::to_string(static_cast<int64_t>(colour)) + ".0000";
    // "16777217.0000" is 13 characters, wider than its column, so the spaces searched for on both
    // sides show that it neither runs into its neighbours nor loses digits.
    EXPECT_NE(text.find(" " + number + " "), std::string::npos) << text;
    int32_t copy = GR_Model_Create();
    ASSERT_TRUE(Read(copy, text));
    EXPECT_EQ(GR_Model_WriteFile(Model(copy)), text) << "read back";
    // Both models are drawn because drawing makes the recording that is inspected next; the
    // corners lie on one line, so only the recorded colour matters here, not pixels.
    for (int32_t model : {m, copy}) {
      Call("d3d_model_draw", {model, 0, 0, 0, -1});
      EXPECT_EQ(Model(model)->cacheHead->triangles.vertices[0].colour,
                GR_Prim3D_OwnColour(static_cast<uint32_t>(colour), 1))
          << number << (model == m ? " as made" : " as read");
    }
    GR_Model_Destroy(m);
    GR_Model_Destroy(copy);
  }
  EXPECT_EQ(TakeError(), "");
}

TEST_F(Models, APrimitiveKindNoIntegerHoldsDrawsNothing) {
  for (const char* kind : {"1e30", "-1e30", "nan", "inf"}) {
    int32_t m = GR_Model_Create();
    std::string k = kind;
    // The reader accepts these kinds as numbers, so the drawing code has to cope with them. The
    // corners are (100,100), (300,100) and (100,300); the pixel at (150,150) lies inside, so it
    // would change if the kind were taken for a triangle.
    ASSERT_TRUE(Read(m, "100\n5\n0 " + k + " 0 0 0 0 0 0 0 0 0\n2 100 100 0 0 0 0 0 0 0 0\n2 300 100 0 0 0 0 0 0 0 0\n" +
                            "2 100 300 0 0 0 0 0 0 0 0\n1 0 0 0 0 0 0 0 0 0 0\n"))
        << kind;
    GR_Draw_Clear(0);
    GR_Model_Draw(m, 0, 0, 0, -1);
    Image image = ReadScreen();
    EXPECT_EQ(image.At(150, 150), 0u) << kind;
    GR_Model_Destroy(m);
  }
  EXPECT_EQ(TakeError(), "");
}

TEST_F(Models, TheBuiltInsSaveAndLoadThroughTheSaveArea) {
  test::SandboxWorld world;
  test::ConsoleCapture console;
  int32_t m = static_cast<int32_t>(Call("d3d_model_create", {}));
  EXPECT_EQ(m, 0);
  Call("d3d_model_ellipsoid", {m, 0, 0, 0, 4, 4, 4, 1, 1, 16});
  // A save gives -1 whether it worked or not (the full disk and the wrong argument below give it
  // too), so the file itself is checked.
  EXPECT_EQ(Call("d3d_model_save", {m, "models/egg.txt"}), -1);
  std::string written = test::ReadFile(world.save + "/models/egg.txt");
  EXPECT_EQ(written.substr(0, 8), "100\r\n1\r\n");
  int32_t n = static_cast<int32_t>(Call("d3d_model_create", {}));
  EXPECT_EQ(Call("d3d_model_load", {n, "models/egg.txt"}), 1);
  EXPECT_EQ(GR_Model_WriteFile(Model(n)), written);
  // A file that is not a model still counts as found; the model is left empty and the console says why.
  test::WriteFile(world.save + "/other.txt", "101\r\n0\r\n");
  EXPECT_EQ(Call("d3d_model_load", {n, "other.txt"}), 1);
  // The model held the ellipsoid from the load before, so 0 shows that a failed read also drops
  // the earlier records.
  EXPECT_EQ(Model(n)->count, 0);
  EXPECT_NE(console.diagnostics.text.find("other.txt"), std::string::npos);
  EXPECT_EQ(Call("d3d_model_load", {n, "missing.txt"}), 0);
  EXPECT_NE(console.diagnostics.text.find("d3d_model_load - unable to find file missing.txt\n"), std::string::npos);
  EXPECT_EQ(Call("d3d_model_load", {n, 5}), -1);  // a number for a name
  EXPECT_EQ(Call("d3d_model_save", {"0", "x.txt"}), -1);
  EXPECT_FALSE(test::FileExists(world.save + "/x.txt"));
  // A destroyed slot is taken again first.
  Call("d3d_model_destroy", {m});
  // The second model still holds its slot, so getting 0 again shows that the freed slot is
  // preferred to a new one.
  EXPECT_EQ(Call("d3d_model_create", {}), 0);
  EXPECT_EQ(TakeError(), "");
}

TEST_F(Models, ASaveToAFullDiskKeepsTheOlderFileAndIsSaid) {
  test::SandboxWorld world;
  test::SmallDisk disk(world.save);
  if (!disk.Mounted()) GTEST_SKIP() << "no memory file system could be mounted here";
  // The older file has to be written before the disk is filled, as afterwards there is no room for
  // it.
  test::WriteFile(world.save + "/egg.txt", "complete");
  disk.Fill();
  test::ConsoleCapture console;
  int32_t m = static_cast<int32_t>(Call("d3d_model_create", {}));
  Call("d3d_model_ellipsoid", {m, 0, 0, 0, 4, 4, 4, 1, 1, 16});
  EXPECT_EQ(Call("d3d_model_save", {m, "egg.txt"}), -1);
  EXPECT_EQ(test::ReadFile(world.save + "/egg.txt"), "complete");
  EXPECT_EQ(console.diagnostics.text, "Failed to write file " + world.save + "/egg.txt: No space left on device\n");
  Call("d3d_model_destroy", {m});
  EXPECT_EQ(TakeError(), "");
}

TEST_F(Models, ARecordingIsMadeOncePerTextureAndRecolouredWithTheDrawColour) {
  int32_t slot = GR_Texture_CreateEmpty(16, 16, false);
  int32_t m = static_cast<int32_t>(Call("d3d_model_create", {}));
  Call("d3d_model_block", {m, 0, 0, 0, 10, 10, 10, 1, 1});
  Call("d3d_model_cylinder", {m, 0, 0, 0, 10, 10, 10, 1, 1, 1, 8});
  GR_Draw_SetColour(kScriptRed);
  Call("d3d_model_draw", {m, 0, 0, 0, -1});
  Call("d3d_model_draw", {m, 0, 0, 0, slot});
  // One recording for no texture (-1) and one for the texture; the first made is the head of the
  // list.
  ASSERT_EQ(Model(m)->cacheCount, 2);
  GraphicsRecorder* plain = Model(m)->cacheHead;
  EXPECT_EQ(plain->colour, 0xFFFF0000u);
  int32_t triangles = plain->triangles.count;
  // The block gives 6 faces of 2 triangles, 36 vertices. The closed cylinder gives 4 triangles for
  // each of its 8 steps, 96 vertices, so 132 in all.
  EXPECT_EQ(triangles, 36 + 3 * 4 * 8);
  // Appended records do not reach a recording already made; a new texture records them.
  Call("d3d_model_wall", {m, 0, 0, 0, 10, 0, 10, 1, 1});
  Call("d3d_model_draw", {m, 0, 0, 0, -1});
  EXPECT_EQ(Model(m)->cacheCount, 2);
  EXPECT_EQ(plain->triangles.count, triangles);
  int32_t other = GR_Texture_CreateEmpty(16, 16, false);
  Call("d3d_model_draw", {m, 0, 0, 0, other});
  // The newest recording is at the tail; the wall adds two triangles, so it holds 132 + 6 = 138
  // vertices.
  EXPECT_EQ(Model(m)->cacheTail->triangles.count, triangles + 6);
  // A new draw colour recolours the recording drawn with it.
  GR_Draw_SetColour(kScriptBlue);
  Call("d3d_model_draw", {m, 0, 0, 0, -1});
  // Script blue 0xFF0000 becomes 0xFF0000FF, and the draw colour is kept with blue's lowest bit
  // clear, hence FE.
  EXPECT_EQ(plain->colour, 0xFF0000FEu);
  EXPECT_EQ(plain->triangles.vertices[0].colour, 0xFF0000FEu);
  Call("d3d_model_clear", {m});
  EXPECT_EQ(Model(m)->cacheCount, 0);
  // A model of vertices with their own colours never follows the draw colour.
  Call("d3d_model_primitive_begin", {m, 4});
  Call("d3d_model_vertex_colour", {m, 0, 0, 0, 0x00FF00, 1});
  Call("d3d_model_vertex_colour", {m, 10, 0, 0, 0x00FF00, 1});
  Call("d3d_model_vertex_colour", {m, 0, 10, 0, 0x00FF00, 1});
  Call("d3d_model_primitive_end", {m});
  Call("d3d_model_draw", {m, 0, 0, 0, -1});
  GraphicsRecorder* own = Model(m)->cacheHead;
  EXPECT_EQ(own->colour, kRecorderColourIndependent);
  GR_Draw_SetColour(kScriptRed);
  Call("d3d_model_draw", {m, 0, 0, 0, -1});
  // The draw colour is red by now, yet the vertex stays green; 01 in the red byte is how a
  // vertex's own 0x00FF00 is stored.
  EXPECT_EQ(own->triangles.vertices[0].colour, 0xFF01FF00u);
  GR_Texture_Free(slot);
  GR_Texture_Free(other);
  EXPECT_EQ(TakeError(), "");
}

TEST_F(Models, ALoadedModelDrawsWhatItsSavedModelDrew) {
  test::SandboxWorld world;
  int32_t m = static_cast<int32_t>(Call("d3d_model_create", {}));
  // The fan mixes corners that carry a colour with corners that do not, so the saved file has to
  // keep the two kinds apart for both pictures to match.
  Call("d3d_model_primitive_begin", {m, kPrimitiveTriangleFan});
  Call("d3d_model_vertex_colour", {m, 100, 100, 0, 0x0000FF, 1});
  Call("d3d_model_vertex", {m, 300, 100, 0});
  Call("d3d_model_vertex_colour", {m, 300, 300, 0, 0x00FF00, 1});
  Call("d3d_model_vertex", {m, 100, 300, 0});
  Call("d3d_model_primitive_end", {m});
  Call("d3d_model_floor", {m, 350, 100, 0, 450, 200, 0, 1, 1});
  Call("d3d_model_save", {m, "fan.txt"});
  int32_t n = static_cast<int32_t>(Call("d3d_model_create", {}));
  ASSERT_EQ(Call("d3d_model_load", {n, "fan.txt"}), 1);
  std::vector<Image> images;
  for (int32_t model : {m, n}) {
    GR_Draw_Clear(0);
    GR_Draw_SetColour(0xFF8000);
    Call("d3d_model_draw", {model, 10, 20, 0, -1});
    images.push_back(ReadScreen());
  }
  // Without this check two empty screens would compare as equal. Moved by (10, 20), the fan covers
  // x 110..310 and y 120..320, so (200, 200) lies inside it.
  EXPECT_NE(images[0].At(200, 200), 0u);
  EXPECT_EQ(images[0].At(410, 170), 0xFF0080FEu);  // the floor in the draw colour (blue's low bit clear), moved
  EXPECT_EQ(images[1].pixels, images[0].pixels);
  EXPECT_EQ(TakeError(), "");
}

}  // namespace
}  // namespace gfx
