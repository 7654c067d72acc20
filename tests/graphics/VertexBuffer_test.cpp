// Vertex formats and vertex buffers through their built-ins: layouts and ids, every misuse message, the
// checked and unchecked writers, creation from byte buffers, and the pixels a buffer draws submitted,
// frozen and written by either writer set.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "D3DFixture.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Function/Function_VertexBuffer.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_VertexBuffer.h"
#include "Files/Graphics/Graphics_VertexFormat.h"

namespace gfx {
namespace {

// Drives the vertex format and vertex buffer built-ins by their script names through Call, then
// checks the outcome on the C++ side, through VertexFormat_Find, VertexBuffer_Get and the pixels
// on the screen. The usual path is a format id from Format, a buffer index, vertex_begin with
// both, one writer call per element, vertex_end, then a submit or a freeze. Formats, buffers and
// the choice of checked or unchecked writers are global state, so ids and indices depend on what
// ran before, and a test that binds the unchecked writers must bind the checked ones again.
// TakeError hands over the error text gathered so far, and an empty text proves that the calls
// before it went through.
class VertexBuffers : public D3D {
 protected:
  // Builds a format from the named adders ("position", "position_3d", "colour", "normal", "textcoord");
  // its id.
  static int32_t Format(const std::vector<std::string>& adders) {
    // No other format may be under construction here, because a second begin is refused. An empty
    // list is allowed and gives a real id for a format with no elements and stride 0.
    Call("vertex_format_begin", {});
    for (const std::string& adder : adders) Call(("vertex_format_add_" + adder).c_str(), {});
    return static_cast<int32_t>(Call("vertex_format_end", {}));
  }
  static const VertexBuffer* Buffer(int32_t index) { return VertexBuffer_Get(index); }
  // A red square (two triangles) in a position + colour buffer.
  static void FillSquare(int32_t buffer, int32_t format) {
    // The triangles share the edge from (200, 100) to (100, 200). Together they cover pixels 100
    // to 199 both ways, since the right and bottom edges at 200 are not drawn.
    const double corners[6][2] = {{100, 100}, {200, 100}, {100, 200}, {200, 100}, {200, 200}, {100, 200}};
    Call("vertex_begin", {buffer, format});
    for (const auto& c : corners) {
      Call("vertex_position", {buffer, c[0], c[1]});
      Call("vertex_colour", {buffer, kScriptRed, 1});
    }
    Call("vertex_end", {buffer});
  }
  // Copies only the bytes written so far, not the whole capacity, so two buffers compare equal
  // whatever their unused room holds. The index must name a live buffer that still has its data,
  // as nothing is checked for null.
  static std::vector<uint8_t> Bytes(int32_t index) {
    const VertexBuffer* b = VertexBuffer_Get(index);
    return std::vector<uint8_t>(b->data, b->data + b->writtenLength);
  }
};

TEST_F(VertexBuffers, FormatsPackTheirElementsAndTakeIdsInOrder) {
  struct Case {
    std::vector<std::string> adders;
    std::vector<int32_t> offsets;
    int32_t stride;
  };
  // Position takes 8 bytes, colour 4 and textcoord 8, giving offsets 0, 8, 12 and stride 20. With
  // position_3d and normal at 12 bytes each, the second format has offsets 0, 12, 24, 28 and
  // stride 36.
  const Case cases[] = {
      {{"position", "colour", "textcoord"}, {0, 8, 12}, 20},
      {{"position_3d", "normal", "colour", "textcoord"}, {0, 12, 24, 28}, 36},
      {{}, {}, 0},
  };
  // Ids count up from this value, so the check holds only if no format was created before this
  // test. The format without elements uses up an id like the others.
  int32_t expectedId = 0x1000000;
  for (const Case& c : cases) {
    int32_t id = Format(c.adders);
    EXPECT_EQ(id, expectedId++);
    const VertexFormat* format = VertexFormat_Find(id);
    ASSERT_NE(format, nullptr);
    ASSERT_EQ(format->elementCount, static_cast<int32_t>(c.offsets.size()));
    for (size_t i = 0; i < c.offsets.size(); ++i) {
      EXPECT_EQ(format->elements[i].offset, c.offsets[i]) << i;
      // An element's bit follows its place in the format, not its kind: the third element has bit
      // 4. With 32 bits to give out, a format can have at most 32 elements.
      EXPECT_EQ(format->elements[i].bit, 1u << i);
    }
    EXPECT_EQ(format->stride, c.stride);
  }
  // 5 lies below the range of ids handed out, and expectedId has by now moved one past the last of
  // them. Both must give null.
  EXPECT_EQ(VertexFormat_Find(5), nullptr);
  EXPECT_EQ(VertexFormat_Find(expectedId), nullptr);
  EXPECT_EQ(TakeError(), "");
}

TEST_F(VertexBuffers, FormatMisuseIsReportedAndChangesNothing) {
  struct Case {
    const char* what;
    std::function<void()> setUp;  // before the call, with no format under construction
    const char* name;
    std::vector<Arg> args;
    const char* message;
  };
  const Case cases[] = {
      {"end without begin",
       [] {},
       "vertex_format_end",
       {},
       "vertex_format_end(): Can't end format, you haven't started one yet."},
      {"add without begin",
       [] {},
       "vertex_format_add_position",
       {},
       "vertex_format_add_position(): haven't started a new format."},
      {"begin twice",
       [] { Call("vertex_format_begin", {}); },
       "vertex_format_begin",
       {},
       "vertex_format_begin(): Can't start a new format, still creating another one."},
      {"begin with an argument", [] {}, "vertex_format_begin", {1}, "vertex_format_begin(): Illegal argument count"},
      {"type 7",
       [] { Call("vertex_format_begin", {}); },
       "vertex_format_add_custom",
       {7, 1},
       "vertex_format_add_custom(): illegal types"},
      {"usage 15",
       [] { Call("vertex_format_begin", {}); },
       "vertex_format_add_custom",
       {1, 15},
       "vertex_format_add_custom(): illegal usage"},
      {"a text",
       [] { Call("vertex_format_begin", {}); },
       "vertex_format_add_custom",
       {"1", 1},
       "vertex_format_add_custom(): incorrect formats."},
      {"custom without begin",
       [] {},
       "vertex_format_add_custom",
       {1, 1},
       "vertex_format_add_custom(): haven't started a new format."},
      {"33rd element",
       [] {
         // Fills the format to its limit. Taking the error here shows that all 32 adders were
         // accepted, so the message checked later can only come from the 33rd.
         Call("vertex_format_begin", {});
         for (int i = 0; i < 32; ++i) Call("vertex_format_add_normal", {});
         EXPECT_EQ(TakeError(), "");
       },
       "vertex_format_add_textcoord",
       {},
       "vertex_format_add_textcoord(): Too many elements"},
  };
  for (const Case& c : cases) {
    c.setUp();
    // Counted after setUp and before the clean-up below, so that only the call under test is
    // measured.
    int32_t before = g_VertexFormatCount;
    EXPECT_EQ(Call(c.name, c.args), -1) << c.what;
    // Starts as the opposite of the expected value, so the check passes only if TakeError really
    // sets it.
    bool fatal = true;
    EXPECT_NE(TakeError(&fatal).find(c.message), std::string::npos) << c.what;
    EXPECT_FALSE(fatal) << c.what;
    EXPECT_EQ(g_VertexFormatCount, before) << c.what;
    // Whatever was under construction is ended, so the next case starts with none.
    Call("vertex_format_end", {});
    // In the cases that never began a format, the clean-up call above raises an error of its own.
    // It is dropped here so that it can't show up in the next case.
    TakeError();
  }
  // The format with 32 elements was whole: its stride is 32 normals.
  EXPECT_EQ(VertexFormat_Find(static_cast<int32_t>(kCustomFormatFlag) | (g_VertexFormatCount - 1))->stride, 32 * 12);
}

TEST_F(VertexBuffers, BufferMisuseIsFatalWithItsMessage) {
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* message;
  };
  // Gives a buffer that is open for writing with no vertex in it yet.
  auto begun = [] {
    int32_t f = Format({"position", "colour"});
    int32_t b = static_cast<int32_t>(Call("vertex_create_buffer", {}));
    Call("vertex_begin", {b, f});
    return b;
  };
  // Gives a closed buffer holding one whole vertex, ready to be submitted or frozen.
  auto ended = [begun] {
    int32_t b = begun();
    Call("vertex_position", {b, 1, 2});
    Call("vertex_colour", {b, 255, 1});
    Call("vertex_end", {b});
    return b;
  };
  const Case cases[] = {
      {"create with an argument", [] { Call("vertex_create_buffer", {1}); },
       "vertex_create_buffer: Illegal argument count"},
      {"ext with a text", [] { Call("vertex_create_buffer_ext", {"10"}); },
       "vertex_create_buffer: Illegal argument type"},
      {"delete of none", [] { Call("vertex_delete_buffer", {5}); },
       "vertex_delete_buffer: Invalid vertex buffer specified"},
      {"begin of none",
       [] {
         Call("vertex_begin", {3, Format({"position"})});
       },
       "vertex_begin: Illegal vertex buffer specified."},
      {"begin with no format",
       [] {
         // The buffer is real, so only the format id 5, which belongs to no format, can be the
         // cause of the error.
         Call("vertex_begin", {Call("vertex_create_buffer", {}), 5});
       },
       "vertex_create_buffer: Illegal vertex format specified"},
      {"writing unbegun",
       [] {
         Call("vertex_position", {Call("vertex_create_buffer", {}), 1, 2});
       },
       "VERTEX BUILDER: Must use vertex_begin() before writing to buffer"},
      {"writer count",
       [begun] {
         Call("vertex_position", {begun(), 1});
       },
       "VERTEX BUILDER: Illegal argument count"},
      {"writer type",
       [begun] {
         Call("vertex_position", {begun(), 1, "2"});
       },
       "VERTEX BUILDER: Illegal argument type"},
      {"writer of none",
       [] {
         // The cases leave their buffers in the table, so an index meant to name no buffer must
         // stay above those taken by the cases before it. The same goes for 3 and 5 further up.
         Call("vertex_position", {9, 1, 2});
       },
       "VERTEX BUILDER: Illegal vertex buffer specified."},
      {"element twice",
       [begun] {
         int32_t b = begun();
         Call("vertex_position", {b, 1, 2});
         // The vertex still lacks its colour. A second position is accepted only once every
         // element of the current vertex is written and a new vertex starts.
         Call("vertex_position", {b, 1, 2});
       },
       "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"},
      {"element missing",
       [begun] {
         Call("vertex_normal", {begun(), 0, 0, 1});
       },
       "VERTEX BUILDER: Vertex format does not contain selected type.\n\n"},
      {"end of half a vertex",
       [begun] {
         int32_t b = begun();
         Call("vertex_colour", {b, 255, 1});
         // Only the colour of the first vertex is written, so the buffer would end in the middle
         // of a vertex.
         Call("vertex_end", {b});
       },
       "vertex_end: Must finish writing vertex before end."},
      {"submit a fan",
       [ended] {
         Call("vertex_submit", {ended(), 6, -1});
       },
       "vertex_submit: Primitive type error."},
      {"submit unended",
       [begun] {
         Call("vertex_submit", {begun(), 4, -1});
       },
       "vertex_submit: Must finish with vertex_end() before submitting."},
      {"submit a text texture",
       [ended] {
         Call("vertex_submit", {ended(), 4, "-1"});
       },
       "vertex_submit: Illegal argument type"},
      {"freeze while writing", [begun] { Call("vertex_freeze", {begun()}); },
       "vertex_freeze: must end the vertex builder first"},
      {"freeze twice",
       [ended] {
         // A frozen buffer no longer counts as a valid one for vertex_freeze or, in the next case,
         // for vertex_begin. Freezing can't be undone by writing again.
         int32_t b = ended();
         Call("vertex_freeze", {b});
         Call("vertex_freeze", {b});
       },
       "vertex_freeze: Illegal vertex buffer specified."},
      {"begin after freeze",
       [ended] {
         int32_t b = ended();
         Call("vertex_freeze", {b});
         Call("vertex_begin", {b, Format({"position"})});
       },
       "vertex_begin: Illegal vertex buffer specified."},
      {"number of none", [] { Call("vertex_get_number", {400}); },
       "vertex_get_number: specified vertex buffer doesn't exists"},
      {"from no byte buffer",
       [] {
         Call("vertex_create_buffer_from_buffer", {77, Format({"position"})});
       },
       "vertex_create_buffer_from_buffer: specified buffer doesn't exists"},
      {"from buffer without elements",
       [] {
         // The format exists and has an id, but its stride is 0, so the 16 bytes can't be divided
         // into vertices.
         Call("vertex_create_buffer_from_buffer", {Buffer_Create(16, kBufferGrow, 1), Format({})});
       },
       "vertex_create_buffer_from_buffer: could not create vertex buffer"},
      {"from buffer, no format",
       [] {
         Call("vertex_create_buffer_from_buffer", {Buffer_Create(16, kBufferGrow, 1), 3});
       },
       "vertex_create_buffer_from_buffer: specified vertex format doesn't exist"},
      {"ext, negative count",
       [] {
         // The last two arguments are the byte offset and the number of vertices. Here only the
         // count of -2 is wrong.
         Call("vertex_create_buffer_from_buffer_ext", {Buffer_Create(16, kBufferGrow, 1), Format({"position"}), 0, -2});
       },
       "vertex_create_buffer_from_buffer_ext: could not create vertex buffer"},
  };
  for (const Case& c : cases) {
    c.call();
    // Starts false, against the expected true, so a case that raises no error can't pass by
    // accident.
    bool fatal = false;
    std::string error = TakeError(&fatal);
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    EXPECT_TRUE(fatal) << c.what;
  }
  // The byte buffers made by the last cases have no other owner here, so they are freed together.
  Buffer_FreeAll();
}

TEST_F(VertexBuffers, CheckedWritersFillElementsInAnyOrder) {
  int32_t f = Format({"position", "colour", "textcoord", "textcoord"});
  int32_t a = static_cast<int32_t>(Call("vertex_create_buffer", {}));
  int32_t b = static_cast<int32_t>(Call("vertex_create_buffer", {}));
  EXPECT_EQ(Call("vertex_get_number", {a}), 0);
  Call("vertex_begin", {a, f});
  // Both buffers are open at once and written in turn, which works only if each keeps its own
  // record of the elements already filled.
  Call("vertex_begin", {b, f});
  for (int v = 0; v < 3; ++v) {
    Call("vertex_position", {a, 1.5, 2.5});
    // Alpha 0.5 x 255 = 127.5 is cut to 127, not rounded up, which gives the 0x7F in the word
    // checked below.
    Call("vertex_colour", {a, 0x123456, 0.5});
    Call("vertex_texcoord", {a, 0.25, 0.75});
    Call("vertex_texcoord", {a, 4, 8});
    // The same vertex, colour first and the position written by the type-only writer.
    Call("vertex_colour", {b, 0x123456, 0.5});
    Call("vertex_texcoord", {b, 0.25, 0.75});
    // Position and the second textcoord are both two floats and still unwritten. The type-only
    // writer takes the first free one in the format's order, which is the position.
    Call("vertex_float2", {b, 1.5, 2.5});
    Call("vertex_texcoord", {b, 4, 8});
  }
  Call("vertex_end", {a});
  Call("vertex_end", {b});
  EXPECT_EQ(TakeError(), "");
  EXPECT_EQ(Call("vertex_get_number", {a}), 3);
  // A vertex takes 8 + 4 + 8 + 8 = 28 bytes.
  ASSERT_EQ(Bytes(a).size(), 3u * 28u);
  EXPECT_EQ(Bytes(a), Bytes(b));
  const uint8_t* v = Buffer(a)->data;
  float xy[2], uv[4];
  uint32_t colour;
  std::memcpy(xy, v, 8);
  std::memcpy(&colour, v + 8, 4);
  std::memcpy(uv, v + 12, 16);
  EXPECT_EQ(xy[0], 1.5f);
  EXPECT_EQ(xy[1], 2.5f);
  EXPECT_EQ(colour, 0x7F563412u);  // alpha 127, then red 0x56, green 0x34, blue 0x12
  EXPECT_EQ(uv[0], 0.25f);         // two texture coordinates fill in the format's order
  EXPECT_EQ(uv[2], 4.0f);
}

TEST_F(VertexBuffers, ColourAndByteValuesAreCutAsStored) {
  Call("vertex_format_begin", {});
  Call("vertex_format_add_colour", {});
  Call("vertex_format_add_custom", {6, 5});  // four bytes
  int32_t f = static_cast<int32_t>(Call("vertex_format_end", {}));
  struct Case {
    double colour, alpha;
    std::vector<Arg> bytes;
    uint32_t word;
    uint8_t stored[4];
  };
  // Alpha is held to 0..1, so 2 is stored as 0xFF and -1 as 0. Script colours have red in the
  // lowest byte and the stored word has it in the third, so 0x0000FF becomes 0xFFFF0000. Byte
  // values lose their fraction and keep their low eight bits: 256 gives 0, 257 gives 1, -1 gives
  // 255 and 3.9 gives 3.
  const Case cases[] = {
      {0x0000FF, 2, {1, 2, 3, 4}, 0xFFFF0000u, {1, 2, 3, 4}},
      {0x00FF00, -1, {256, 257, -1, 3.9}, 0x0000FF00u, {0, 1, 255, 3}},
  };
  for (const Case& c : cases) {
    int32_t b = static_cast<int32_t>(Call("vertex_create_buffer_ext", {-5}));
    EXPECT_EQ(Buffer(b)->capacity, 256u);  // a negative size counts as the smallest
    Call("vertex_begin", {b, f});
    Call("vertex_colour", {b, c.colour, c.alpha});
    // vertex_ubyte4 takes the buffer first and then the four values, so the case's bytes go in
    // behind the index.
    std::vector<Arg> args = {b};
    args.insert(args.end(), c.bytes.begin(), c.bytes.end());
    Call("vertex_ubyte4", args);
    Call("vertex_end", {b});
    uint32_t word;
    std::memcpy(&word, Buffer(b)->data, 4);
    EXPECT_EQ(word, c.word);
    EXPECT_EQ(std::memcmp(Buffer(b)->data + 4, c.stored, 4), 0);
  }
  EXPECT_EQ(TakeError(), "");
}

TEST_F(VertexBuffers, BuffersGrowKeepingTheirVerticesAndTheTableReusesSlots) {
  int32_t f = Format({"position", "colour", "textcoord"});
  int32_t small = static_cast<int32_t>(Call("vertex_create_buffer_ext", {10}));
  EXPECT_EQ(Buffer(small)->capacity, 256u);
  Call("vertex_begin", {small, f});
  // 100 vertices of 20 bytes need 2000 bytes. The first 256 hold only 12 of them, so the buffer
  // has to grow while it is being written.
  for (int v = 0; v < 100; ++v) {
    Call("vertex_position", {small, v, -v});
    Call("vertex_colour", {small, v, 1});
    Call("vertex_texcoord", {small, 0, 0});
  }
  Call("vertex_end", {small});
  ASSERT_EQ(Buffer(small)->vertexCount, 100);
  // x sits at the start of each vertex and equals the vertex number, so a vertex lost or shifted
  // while growing would show up at once.
  for (int v = 0; v < 100; ++v) {
    float x;
    std::memcpy(&x, Buffer(small)->data + v * 20, 4);
    ASSERT_EQ(x, static_cast<float>(v));
  }
  // 32 slots at first; the 33rd buffer doubles them and takes index 32.
  for (int i = 1; i < 32; ++i) EXPECT_EQ(Call("vertex_create_buffer", {}), i);
  EXPECT_EQ(g_VertexBufferSlots, 32);
  EXPECT_EQ(Call("vertex_create_buffer", {}), 32);
  EXPECT_EQ(g_VertexBufferSlots, 64);
  EXPECT_EQ(Call("vertex_delete_buffer", {0}), -1);
  // The slot just freed is used again before any higher one: the new buffer gets index 0, not 33.
  EXPECT_EQ(Call("vertex_create_buffer", {}), 0);
  EXPECT_EQ(TakeError(), "");
}

TEST_F(VertexBuffers, ByteBuffersBecomeVertexBuffersAndBack) {
  int32_t f = Format({"position_3d"});  // 12 bytes a vertex
  int32_t source = Buffer_Create(100, kBufferGrow, 1);
  IBuffer* bytes = Buffer_Get(source);
  // Each byte holds its own offset, so a copied byte tells where in the source it came from.
  for (int i = 0; i < 100; ++i) {
    ScriptValue value;
    ScriptValue_InitReal(&value, i);
    bytes->Write(kBufferU8, &value);
  }
  int32_t whole = static_cast<int32_t>(Call("vertex_create_buffer_from_buffer", {source, f}));
  ASSERT_NE(Buffer(whole), nullptr);
  // 100 / 12 leaves 8 whole vertices and 4 bytes over. The spare bytes are still copied and
  // counted in writtenLength, but belong to no vertex.
  EXPECT_EQ(Buffer(whole)->vertexCount, 8);
  EXPECT_EQ(Buffer(whole)->writtenLength, 100u);
  EXPECT_EQ(Buffer(whole)->capacity, 256u);  // at least 256 bytes
  EXPECT_EQ(Buffer(whole)->data[99], 99);
  // From byte 96, two vertices: the source is cut at its end; what was not copied stays zero.
  int32_t part = static_cast<int32_t>(Call("vertex_create_buffer_from_buffer_ext", {source, f, 96, 2}));
  ASSERT_NE(Buffer(part), nullptr);
  EXPECT_EQ(Buffer(part)->vertexCount, 2);
  // Exactly 2 x 12 bytes: the minimum of 256 seen above does not apply when a vertex count is
  // given. Only 4 source bytes remain from offset 96, yet the count stays at 2.
  EXPECT_EQ(Buffer(part)->capacity, 24u);
  EXPECT_EQ(Buffer(part)->data[0], 96);
  // What the buffer built-ins read back: the whole vertices.
  VertexBufferContents contents;
  ASSERT_TRUE(VertexBuffer_GetContents(whole, &contents));
  EXPECT_EQ(contents.vertexCount, 8);
  EXPECT_EQ(contents.stride, 12);
  EXPECT_FALSE(VertexBuffer_GetContents(40, &contents));
  EXPECT_EQ(TakeError(), "");
  Buffer_FreeAll();
}

TEST_F(VertexBuffers, UncheckedWritersStoreWhatTheCheckedOnesStore) {
  Call("vertex_format_begin", {});
  Call("vertex_format_add_position", {});
  Call("vertex_format_add_custom", {6, 5});
  Call("vertex_format_add_colour", {});
  int32_t f = static_cast<int32_t>(Call("vertex_format_end", {}));
  // Makes the same calls by name for both buffers. Which writers those names reach depends on the
  // last VertexBuffer_BindWriters.
  auto fill = [f](int32_t b) {
    Call("vertex_begin", {b, f});
    for (int v = 0; v < 2; ++v) {
      Call("vertex_position", {b, v, 2});
      // 300 does not fit a byte, so both writer sets must cut it alike, to 300 - 256 = 44.
      Call("vertex_ubyte4", {b, 1, 2, 3, 300});
      // This is 0xFF0000FF, given as a double because it is too large for a signed 32-bit integer.
      Call("vertex_argb", {b, 4278190335.0});
    }
    Call("vertex_end", {b});
  };
  int32_t checked = static_cast<int32_t>(Call("vertex_create_buffer", {}));
  fill(checked);
  // The switch is global and lasts until it is turned back below. Left off, it would take away the
  // messages that other tests expect from the writers.
  VertexBuffer_BindWriters(false);
  int32_t unchecked = static_cast<int32_t>(Call("vertex_create_buffer", {}));
  fill(unchecked);
  // Unchecked writers on no buffer, or an unbegun one, touch nothing; nor do a submit of a type past the
  // fan, a freeze of no buffer, or writers on a buffer frozen while being written.
  Call("vertex_position", {40, 1, 2});
  Call("vertex_float4", {checked, 1, 2, 3, 4});
  Call("vertex_submit", {unchecked, 9, -1});
  Call("vertex_freeze", {41});
  int32_t frozen = static_cast<int32_t>(Call("vertex_create_buffer", {}));
  Call("vertex_begin", {frozen, f});
  Call("vertex_freeze", {frozen});
  Call("vertex_position", {frozen, 1, 2});
  EXPECT_TRUE(Buffer(frozen)->frozen);
  // Frozen before any vertex was written, the buffer has no bytes in memory, so the position call
  // above had nowhere to write.
  EXPECT_EQ(Buffer(frozen)->data, nullptr);
  // Draws whatever is still queued now, so that an error raised by drawing is caught by the check
  // below.
  GR_Batch_Flush();
  VertexBuffer_BindWriters(true);
  EXPECT_EQ(TakeError(), "");
  EXPECT_EQ(Buffer(unchecked)->vertexCount, 2);
  EXPECT_EQ(Bytes(checked), Bytes(unchecked));
  // Two vertices of 8 + 4 + 4 = 16 bytes. The stray vertex_float4 would have added to the first
  // buffer if it had written anything.
  EXPECT_EQ(Bytes(checked).size(), 32u);
}

TEST_F(VertexBuffers, ABufferBegunAgainInASmallerFormatSubmitsOnlyWhatIsWritten) {
  int32_t wide = Format({"position_3d", "normal", "colour", "textcoord"});
  int32_t narrow = Format({"position"});
  int32_t b = static_cast<int32_t>(Call("vertex_create_buffer_ext", {256}));
  Call("vertex_begin", {b, wide});
  for (int v = 0; v < 3; ++v) {
    Call("vertex_position_3d", {b, 0, 0, 0});
    Call("vertex_normal", {b, 0, 0, 1});
    Call("vertex_colour", {b, 255, 1});
    Call("vertex_texcoord", {b, 0, 0});
  }
  Call("vertex_end", {b});
  Call("vertex_begin", {b, narrow});
  for (int v = 0; v < 6; ++v) Call("vertex_position", {b, 1, 1});
  // Six vertices of the old 36-byte format would read 216 bytes; 48 are written.
  EXPECT_EQ(VertexBuffer_DrawableVertices(Buffer(b)), 1);
  Call("vertex_submit", {b, 4, -1});
  GR_Batch_Flush();
  EXPECT_EQ(TakeError(), "");
}

TEST_F(VertexBuffers, ABufferDrawsTheSamePixelsSubmittedFrozenAndWrittenUnchecked) {
  int32_t f = Format({"position", "colour"});
  std::vector<Image> images;
  // Way 0 submits the buffer as written, way 1 freezes it first and way 2 fills it with the
  // unchecked writers. The screen is cleared each time so that an image shows only its own square.
  for (int way = 0; way < 3; ++way) {
    GR_Draw_Clear(0);
    if (way == 2) VertexBuffer_BindWriters(false);
    int32_t b = static_cast<int32_t>(Call("vertex_create_buffer", {}));
    FillSquare(b, f);
    if (way == 1) Call("vertex_freeze", {b});
    Call("vertex_submit", {b, 4, -1});
    images.push_back(ReadScreen());
    // Runs in every round, so the checked writers are back before the delete and before the next
    // buffer.
    VertexBuffer_BindWriters(true);
    Call("vertex_delete_buffer", {b});
  }
  EXPECT_EQ(TakeError(), "");
  const Image& drawn = images[0];
  EXPECT_EQ(drawn.At(150, 150), kRed);
  EXPECT_EQ(drawn.At(100, 100), kRed);
  EXPECT_EQ(drawn.At(199, 199), kRed);
  EXPECT_EQ(drawn.At(200, 150), 0u);  // the fixture's clear
  EXPECT_EQ(drawn.At(99, 150), 0u);
  // Exactly 10000 red pixels also shows that the two triangles leave no gap along their shared
  // edge and that nothing is drawn outside the square.
  EXPECT_EQ(drawn.Where(kRed).size(), 100u * 100u);
  // The first image was checked against known pixels above, so equality is enough to prove the
  // other two.
  EXPECT_EQ(images[1].pixels, drawn.pixels) << "frozen";
  EXPECT_EQ(images[2].pixels, drawn.pixels) << "unchecked writers";
}

}  // namespace
}  // namespace gfx
