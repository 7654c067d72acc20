// The batcher's breaking rules, its draw-call counts and the pool's node reuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics_API/GraphicsAPI_Device.h"
#include "GraphicsFixture.h"
#include "Platform/MemoryManager.h"

namespace gfx {
namespace {

using BatchScreen = Screen;

// Vertices far off screen, so requests made only to count batches draw nothing visible.
uint8_t* Request(int32_t type, int32_t layout, int32_t count) {
  auto* p = static_cast<uint8_t*>(GR_Batch_Alloc(type, nullptr, layout, count));
  for (int32_t i = 0; i < count; ++i) {
    float outside[3] = {-1000.0f, -1000.0f, 0.0f};
    std::memcpy(p + i * layout, outside, sizeof outside);
    std::memset(p + i * layout + 12, 0, static_cast<size_t>(layout) - 12);
  }
  return p;
}

// Draw calls made by the requests, counted from a closed batch to the flush after them.
template <class Requests>
int32_t DrawCallsOf(Requests requests) {
  GR_Batch_Flush();
  int32_t before = g_DrawCalls;
  requests();
  GR_Batch_Flush();
  return g_DrawCalls - before;
}

TEST_F(BatchScreen, RequestsOfOneKindShareMemoryAndOneDrawCall) {
  uint8_t* first = nullptr;
  uint8_t* second = nullptr;
  EXPECT_EQ(DrawCallsOf([&] {
              first = Request(4, kLayoutTextured, 3);
              second = Request(4, kLayoutTextured, 6);
            }),
            1);
  EXPECT_EQ(second, first + 3 * 24);
}

TEST_F(BatchScreen, ManyRectanglesOfOneStateAreOneDrawCall) {
  EXPECT_EQ(DrawCallsOf([] {
              for (int i = 0; i < 1000; ++i) GR_Draw_Rectangle(i % 600, i / 600 * 20, i % 600 + 3, i / 600 * 20 + 3, 0);
            }),
            1);
  Image image = ReadScreen();
  EXPECT_EQ(image.At(0, 0), kWhite);
  EXPECT_EQ(image.At(399, 20), kWhite);
}

TEST_F(BatchScreen, StripsAndFansNeverGrow) {
  for (int32_t type : {3, 5, 6}) {
    EXPECT_EQ(DrawCallsOf([type] {
                Request(type, kLayoutColour, 4);
                Request(type, kLayoutColour, 4);
              }),
              2)
        << type;
  }
  EXPECT_EQ(DrawCallsOf([] {
              Request(2, kLayoutColour, 2);
              Request(2, kLayoutColour, 2);
              Request(1, kLayoutColour, 1);
            }),
            2);
}

TEST_F(BatchScreen, LayoutOrTypeChangesStartANewBatch) {
  EXPECT_EQ(DrawCallsOf([] {
              Request(4, kLayoutColour, 3);
              Request(4, kLayoutTextured, 3);
              Request(2, kLayoutTextured, 2);
            }),
            3);
}

TEST_F(BatchScreen, OnlyARealStateChangeBreaksTheBatch) {
  EXPECT_EQ(DrawCallsOf([] {
              Request(4, kLayoutTextured, 3);
              GR_SetBlendMode(1);
              Request(4, kLayoutTextured, 3);
            }),
            2);
  GR_SetBlendMode(0);
  EXPECT_EQ(DrawCallsOf([] {
              Request(4, kLayoutTextured, 3);
              GR_SetBlendMode(1);
              GR_SetBlendMode(0);  // back to what the device has: nothing is dirty
              Request(4, kLayoutTextured, 3);
            }),
            1);
  bool repeat = GR_GetTextureRepeat();
  EXPECT_EQ(DrawCallsOf([repeat] {
              Request(4, kLayoutTextured, 3);
              GR_SetTextureRepeatExt(3, !repeat);  // a sampler entry of another stage counts too
              Request(4, kLayoutTextured, 3);
            }),
            2);
  GR_SetTextureRepeat(repeat);
}

TEST_F(BatchScreen, ARequestThatDoesNotFitGoesToAnotherNode) {
  GR_Batch_Flush();
  Request(4, kLayoutTextured, 3);
  VertexBufferNode* first = g_BatchState.node;
  Request(4, kLayoutTextured, first->capacity);
  EXPECT_NE(g_BatchState.node, first);
  EXPECT_EQ(g_BatchState.node->capacity, first->capacity);  // exactly the request when above the minimum
}

TEST_F(BatchScreen, AnIncompleteTriangleIsNotDrawnNorCarriedIntoTheNextBatch) {
  EXPECT_EQ(DrawCallsOf([] {
              auto* v = static_cast<Vertex16*>(GR_Batch_Alloc(4, nullptr, kLayoutColour, 2));
              v[0] = {0, 0, 0, 0xFFFFFFFF};
              v[1] = {600, 0, 0, 0xFFFFFFFF};
            }),
            0);
  EXPECT_EQ(DrawCallsOf([] {
              auto* v = static_cast<Vertex16*>(GR_Batch_Alloc(4, nullptr, kLayoutColour, 3));
              v[0] = {100, 100, 0, 0xFFFFFFFF};
              v[1] = {200, 100, 0, 0xFFFFFFFF};
              v[2] = {100, 200, 0, 0xFFFFFFFF};
            }),
            1);
  Image image = ReadScreen();
  EXPECT_EQ(image.At(110, 110), kWhite);
  EXPECT_EQ(image.At(300, 20), 0u);  // where a triangle made with the two left-over vertices would lie
}

TEST_F(BatchScreen, UnallocateGivesBackTheLastVertices) {
  GR_Batch_Flush();
  Request(4, kLayoutTextured, 6);
  GR_Batch_Unallocate(3);
  EXPECT_EQ(g_BatchState.node->used - g_BatchState.node->lockStart, 3);
  EXPECT_EQ(GR_Batch_MaxVertices(), 65536);
}

TEST(VertexFormat, StrideAddsUpTheFields) {
  const std::pair<uint32_t, int32_t> cases[] = {{0x42, 16}, {0x142, 24}, {0x152, 36}, {0x2, 12}, {0x44, 20}, {0, 0}};
  for (auto [format, stride] : cases) EXPECT_EQ(GR_VB_StrideFromFVF(format), stride) << std::hex << format;
}

// A clean pool.
class PoolScreen : public Screen {
 protected:
  void SetUp() override {
    Screen::SetUp();
    GR_Batch_Flush();
    GR_VB_FreeAll();
  }
  void TearDown() override {
    Screen::TearDown();
    g_SmallBuffers = 0;
    GR_VB_FreeAll();
  }
};

// Frames of one batch large enough that each ends the device's scene (smaller ones may join the next): each
// frame takes again a node the device finished, waiting for the device when none is, so the pool keeps one
// node per frame the batcher may run ahead: two while frames are small, one after a large frame.
TEST_F(PoolScreen, EachFrameTakesAgainANodeTheDeviceFinished) {
  constexpr int32_t kLarge = static_cast<int32_t>(kBatchAheadBytes / kLayoutTextured) + 3;
  const struct {
    int32_t vertices;
    int nodes;
  } cases[] = {{40002, 2}, {kLarge - kLarge % 3, 1}};
  for (const auto& c : cases) {
    GR_Batch_Flush();
    GR_VB_FreeAll();
    std::vector<VertexBufferNode*> seen;
    for (int frame = 0; frame <= 6; ++frame) {
      Request(4, kLayoutTextured, c.vertices);
      if (std::find(seen.begin(), seen.end(), g_BatchState.node) == seen.end()) seen.push_back(g_BatchState.node);
      GR_D3D_Finish_Frame(false);
      GR_D3D_Start_Frame();
    }
    EXPECT_LE(static_cast<int>(seen.size()), c.nodes) << c.vertices;
    int pooled = 0;
    for (VertexBufferNode* node = g_VBPoolHead; node != nullptr; node = node->next) ++pooled;
    EXPECT_LE(pooled, c.nodes) << c.vertices;
  }
}

// Large frames, each handed to the device in several parts and drawn into a surface of its own in a colour of
// its own, so the batcher fills a frame while the device still draws the last: a node drawn in an earlier
// frame is taken again only once the device is past that node's draws, and every frame's picture arrives
// whole.
TEST_F(PoolScreen, LargeFramesFilledWhileTheDeviceDrawsTheLastKeepTheirPictures) {
  constexpr int kFrames = 3, kCell = 4, kColumns = kWidth / kCell, kRows = kHeight / kCell;
  constexpr uint64_t kPassBytes = uint64_t{kColumns} * kRows * 6 * sizeof(Vertex16);
  constexpr int kPasses = static_cast<int>(2 * kFlushBytes / kPassBytes) + 1;  // two hand-overs a frame
  const uint32_t colours[kFrames] = {kRed, kGreen, kBlue};
  int32_t surfaces[kFrames];
  for (int32_t& id : surfaces) id = GR_Surface_Create(kWidth, kHeight, -1);
  for (int frame = 0; frame < kFrames; ++frame) {
    ASSERT_TRUE(GR_Surface_SetTarget(surfaces[frame]));
    std::vector<VertexBufferNode*> taken;
    // Every pass covers the surface in squares; the last one in the frame's colour.
    for (int pass = 0; pass < kPasses; ++pass) {
      uint32_t colour = pass + 1 == kPasses ? colours[frame] : 0xFF808080;
      for (int row = 0; row < kRows; ++row) {
        auto* v = static_cast<Vertex16*>(GR_Batch_Alloc(4, nullptr, kLayoutColour, kColumns * 6));
        VertexBufferNode* node = g_BatchState.node;
        if (std::find(taken.begin(), taken.end(), node) == taken.end()) {
          taken.push_back(node);
          EXPECT_TRUE(node->drawn == nullptr || Device_QueryDone(node->drawn)) << frame;
        }
        const float y0 = static_cast<float>(row * kCell), y1 = y0 + kCell;
        for (int column = 0; column < kColumns; ++column, v += 6) {
          const float x0 = static_cast<float>(column * kCell), x1 = x0 + kCell;
          const Vertex16 square[6] = {{x0, y0, 0, colour}, {x1, y0, 0, colour}, {x0, y1, 0, colour},
                                      {x1, y0, 0, colour}, {x1, y1, 0, colour}, {x0, y1, 0, colour}};
          std::copy(square, square + 6, v);
        }
      }
    }
    GR_Batch_Flush();
    ASSERT_TRUE(GR_Surface_ResetTarget());
    GR_D3D_Finish_Frame(false);
    GR_D3D_Start_Frame();
  }
  for (int frame = 0; frame < kFrames; ++frame) {
    int32_t w = 0, h = 0;
    uint8_t* block = GR_Surface_ReadPixels(surfaces[frame], &w, &h);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(w * h, kWidth * kHeight);
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    std::memcpy(pixels.data(), block, pixels.size() * 4);
    MemoryManager_Free(block);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), colours[frame]), w * h) << frame;
    GR_Surface_Free(surfaces[frame], true);
  }
}

// Two frames that keep the device busy, then small frames of another layout: the first of them stays open on
// the device (it joins the next scene), so its node is not finished when the next frame asks for one, and a
// new node is made rather than the one the device has not yet been handed.
TEST_F(PoolScreen, ANodeWhoseDrawsTheDeviceWasNotHandedIsNotTakenAgain) {
  GR_Draw_SetColour(kScriptRed);
  for (int frame = 0; frame < 2; ++frame) {
    for (int i = 0; i < 400; ++i) GR_Draw_Rectangle(0, 0, 639, 479, 0);
    GR_D3D_Finish_Frame(false);
    GR_D3D_Start_Frame();
  }
  GR_Draw_SetColour(kScriptWhite);
  for (int frame = 0; frame < 3; ++frame) {
    Request(4, kLayoutTextured, 3);
    VertexBufferNode* node = g_BatchState.node;
    EXPECT_TRUE(node->drawn == nullptr || Device_QueryDone(node->drawn)) << frame;
    GR_D3D_Finish_Frame(false);
    GR_D3D_Start_Frame();
  }
}

TEST_F(PoolScreen, SmallBuffersNeverShareANodeBetweenBatches) {
  g_SmallBuffers = 1;
  Request(4, kLayoutTextured, 3);
  VertexBufferNode* first = g_BatchState.node;
  EXPECT_EQ(first->capacity, 16384);
  GR_Batch_Flush();
  Request(4, kLayoutTextured, 3);
  VertexBufferNode* second = g_BatchState.node;
  EXPECT_NE(second, first);
  GR_Batch_Flush();
  GR_D3D_Finish_Frame(false);
  GR_D3D_Start_Frame();
  // Nodes made from the second frame on are small (the first frame's two may serve its first batches).
  VertexBufferNode* made = nullptr;
  for (int batch = 0; batch < 3 && made == nullptr; ++batch) {
    Request(4, kLayoutTextured, 3);
    if (g_BatchState.node != first && g_BatchState.node != second) made = g_BatchState.node;
    GR_Batch_Flush();
  }
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->capacity, 4096);
}

TEST_F(PoolScreen, AFrozenBufferDrawsWithOneCall) {
  auto* node = static_cast<VertexBufferNode*>(MEM_ALLOC(sizeof(VertexBufferNode), true));
  ASSERT_EQ(GR_VB_CreateDeviceBuffer(node, kFormatCodeColour, 3, 0), 1);
  const Vertex16 triangle[3] = {{300, 300, 0, 0xFF00FF00}, {400, 300, 0, 0xFF00FF00}, {300, 400, 0, 0xFF00FF00}};
  GR_VB_Fill(node, triangle, sizeof triangle);
  EXPECT_EQ(DrawCallsOf([node] { GR_Batch_DrawVertexBuffer(4, 3, 0, nullptr, node); }), 1);
  EXPECT_EQ(DrawCallsOf([node] { GR_Batch_DrawVertexBuffer(4, 2, 0, nullptr, node); }), 0);
  EXPECT_EQ(ReadScreen().At(310, 310), kGreen);
  GR_VB_Release(node);
  MemoryManager_Free(node);
}

TEST_F(PoolScreen, RefillingABufferTheFrameDrewKeepsWhatWasDrawn) {
  for (uint32_t flags : {0u, kNodeDynamic}) {
    GR_Draw_Clear(0);
    auto* node = static_cast<VertexBufferNode*>(MEM_ALLOC(sizeof(VertexBufferNode), true));
    GR_VB_CreateDeviceBuffer(node, kFormatCodeColour, 3, flags);
    const Vertex16 left[3] = {{10, 10, 0, 0xFFFF0000}, {60, 10, 0, 0xFFFF0000}, {10, 60, 0, 0xFFFF0000}};
    const Vertex16 right[3] = {{110, 10, 0, 0xFF0000FF}, {160, 10, 0, 0xFF0000FF}, {110, 60, 0, 0xFF0000FF}};
    GR_VB_Fill(node, left, sizeof left);
    GR_Batch_DrawVertexBuffer(4, 3, 0, nullptr, node);
    GR_VB_Fill(node, right, sizeof right);
    GR_Batch_DrawVertexBuffer(4, 3, 0, nullptr, node);
    Image image = ReadScreen();
    EXPECT_EQ(image.At(15, 15), kRed) << flags;
    EXPECT_EQ(image.At(115, 15), kBlue) << flags;
    GR_VB_Release(node);
    MemoryManager_Free(node);
  }
}

// Frames that end faster than the device draws them may go to the rasterizer together; every frame's
// drawing still arrives, both the batcher's (nodes taken again once free, or after four frames at most) and
// a buffer refilled with discard in each frame.
TEST_F(PoolScreen, FramesEndingFasterThanTheDeviceDrawsThemAllArrive) {
  GR_Draw_Clear(0);
  auto* node = static_cast<VertexBufferNode*>(MEM_ALLOC(sizeof(VertexBufferNode), true));
  GR_VB_CreateDeviceBuffer(node, kFormatCodeColour, 3, kNodeDynamic);
  constexpr int kFrames = 12;  // two rounds of the pool's longest rest
  for (int frame = 0; frame < kFrames; ++frame) {
    const float x = 40.0f * static_cast<float>(frame);
    const Vertex16 triangle[3] = {{x, 100, 0, 0xFF0000FF}, {x + 8, 100, 0, 0xFF0000FF}, {x, 108, 0, 0xFF0000FF}};
    GR_VB_Fill(node, triangle, sizeof triangle);
    GR_Batch_DrawVertexBuffer(4, 3, 0, nullptr, node);
    // Enough rectangles to fill more than one pool node a frame.
    GR_Draw_SetColour(kScriptRed);
    for (int i = 0; i < 3000; ++i) GR_Draw_Rectangle(x, 10, x + 3, 13, 0);
    GR_D3D_Finish_Frame(false);
    GR_D3D_Start_Frame();
  }
  Image image = ReadScreen();
  for (int frame = 0; frame < kFrames; ++frame) {
    EXPECT_EQ(image.At(40 * frame + 1, 11), kRed) << frame;
    EXPECT_EQ(image.At(40 * frame + 1, 101), kBlue) << frame;
  }
  GR_Draw_SetColour(kScriptWhite);
  GR_VB_Release(node);
  MemoryManager_Free(node);
}

}  // namespace
}  // namespace gfx
