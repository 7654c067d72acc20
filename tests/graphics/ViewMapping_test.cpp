// The window's side of drawing: where the application surface lands with its aspect kept, the mouse mapped
// through overlapping and rotated views into the room and room points out to port pixels, the GUI
// transform, the cursor table and the window colour.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/GraphicsAPI_Device.h"
#include "Files/Graphics_API/Linux/GraphicsAPI_TexturesGL.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_Input.h"
#include "Files/Object/Object_Command.h"
#include "Files/Room/Room_DrawSurface.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Window.h"
#include "Platform/MemoryManager.h"
#include "GraphicsFixture.h"
#include "support/GameFixture.h"
#include "support/Sandbox.h"

namespace gfx {
namespace {

// A running room of 640 x 480 drawn through a 640 x 480 application surface into an equal window: no
// letterbox, port-area scale 1.
class ViewMapping : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureDevice();
    g_RunRoom = &room;
    room.m_enableViews = 1;
    g_ClientSize = {640, 480};
    g_ApplicationSurfaceWidth = 640;
    g_ApplicationSurfaceHeight = 480;
    g_AppSurface.inUse = 0;
    GR_Window_Init();
  }
  void TearDown() override {
    g_RunRoom = nullptr;
    GR_Window_Init();
    g_PortAreaScaleX = g_PortAreaScaleY = 1.0f;
    g_ApplicationSurfaceWidth = g_ApplicationSurfaceHeight = -1;
    g_KeepAspect = 0;
  }
  void View(int32_t j, float vx, float vy, float vw, float vh, int32_t px, int32_t py, int32_t pw, int32_t ph,
            float angle = 0.0f, int32_t surface = -1) {
    RoomView& v = room.m_views[j];
    v = {};
    v.visible = 1;
    v.viewX = vx, v.viewY = vy, v.viewWidth = vw, v.viewHeight = vh;
    v.portX = px, v.portY = py, v.portWidth = pw, v.portHeight = ph;
    v.angle = angle;
    v.surfaceId = surface;
    GR_Window_SetViewPort(j, static_cast<float>(px), static_cast<float>(py), static_cast<float>(pw),
                          static_cast<float>(ph), vx, vy, vw, vh, angle, surface);
  }
  CRoom room;
};

struct Point {
  int32_t x, y;
};
Point Map(int32_t x, int32_t y) {
  Point p{-1, -1};
  GR_Window_MapMouse(x, y, &p.x, &p.y);
  return p;
}

TEST_F(ViewMapping, LetterboxKeepsTheSurfaceAspectWithBarsOnTwoSides) {
  const int32_t savedWidth = g_BackBufferWidth, savedHeight = g_BackBufferHeight;
  const struct {
    int32_t backWidth, backHeight;
    uint8_t keep, inUse;
    int32_t x, y, right, bottom;
  } cases[] = {
      {1000, 600, 1, 1, 100, 0, 900, 600},  // wider than the surface: bars left and right
      {640, 800, 1, 1, 0, 160, 640, 640},   // taller: bars above and below
      {1000, 600, 0, 1, 0, 0, 1000, 600},   // stretched without the flag
      {1000, 600, 1, 0, 0, 0, 1000, 600},   // nor without the surface
  };
  for (const auto& c : cases) {
    g_BackBufferWidth = c.backWidth;
    g_BackBufferHeight = c.backHeight;
    g_KeepAspect = c.keep;
    g_AppSurface.inUse = c.inUse;
    int32_t x, y, right, bottom;
    GR_Window_GetLetterbox(&x, &y, &right, &bottom);
    EXPECT_EQ(x, c.x) << c.backWidth << "x" << c.backHeight;
    EXPECT_EQ(y, c.y) << c.backWidth << "x" << c.backHeight;
    EXPECT_EQ(right, c.right) << c.backWidth << "x" << c.backHeight;
    EXPECT_EQ(bottom, c.bottom) << c.backWidth << "x" << c.backHeight;
  }
  g_BackBufferWidth = savedWidth;
  g_BackBufferHeight = savedHeight;
}

TEST_F(ViewMapping, OverlappingViewsMapThroughTheHighestOneThatHoldsThePoint) {
  View(0, 0, 0, 640, 480, 0, 0, 640, 480);
  // View 1 shows 100 x 100 of the room at (1000, 1000) in the top-left 320 x 240 of the window.
  View(1, 1000, 1000, 100, 100, 0, 0, 320, 240);
  Point inside = Map(100, 50);  // 100 x 100 / 320 = 31.25, 50 x 100 / 240 = 20.8
  EXPECT_EQ(inside.x, 1031);
  EXPECT_EQ(inside.y, 1021);
  // Through view 1 the point would lie beyond its view: view 0 answers.
  Point outside = Map(400, 300);
  EXPECT_EQ(outside.x, 400);
  EXPECT_EQ(outside.y, 300);
  // A point no view holds keeps the lowest view's answer.
  room.m_views[0].visible = 0;
  Point last = Map(400, 300);
  EXPECT_EQ(last.x, 1125);
  EXPECT_EQ(last.y, 1125);
}

TEST_F(ViewMapping, RotatedViewsTurnThePointAboutTheViewCentre) {
  View(0, 0, 0, 640, 480, 0, 0, 640, 480, 90.0f);
  // 10 pixels right of the centre on the window is 10 down in a room turned a quarter.
  Point p = Map(330, 240);
  EXPECT_EQ(p.x, 320);
  EXPECT_EQ(p.y, 250);
  int32_t px, py;
  GR_Window_PointInView(0, 320.0f, 250.0f, &px, &py);
  EXPECT_EQ(px, 330);
  EXPECT_EQ(py, 240);
  // Through an unused slot the room point is only rounded.
  GR_Window_PointInView(5, 10.6f, 20.4f, &px, &py);
  EXPECT_EQ(px, 11);
  EXPECT_EQ(py, 20);
}

TEST_F(ViewMapping, ScaledPortsAndTheLetterboxAreTakenOffFirst) {
  // A 1280 x 960 room in one view whose port covers the 640 x 480 surface, shown letterboxed in 1000 x 600.
  const int32_t savedWidth = g_BackBufferWidth, savedHeight = g_BackBufferHeight;
  g_BackBufferWidth = 1000;
  g_BackBufferHeight = 600;
  g_ClientSize = {1000, 600};
  g_KeepAspect = 1;
  g_AppSurface.inUse = 1;
  View(0, 0, 0, 1280, 960, 0, 0, 640, 480);
  // (100, 0) is the surface's top-left; 800 window pixels span 640 surface pixels and 1280 room pixels.
  Point p = Map(500, 300);
  EXPECT_EQ(p.x, 640);
  EXPECT_EQ(p.y, 480);
  g_RawPointerPositions[0] = {500, 300};
  EXPECT_EQ(GR_Window_ViewMouseGetX(0), 640);
  EXPECT_EQ(GR_Window_ViewMouseGetY(0), 480);
  // An unused slot leaves the letterbox offset as the answer.
  EXPECT_EQ(GR_Window_ViewMouseGetX(3), 100);
  g_RawPointerPositions[0] = {0, 0};
  g_BackBufferWidth = savedWidth;
  g_BackBufferHeight = savedHeight;
}

TEST_F(ViewMapping, WithoutQualifyingViewsTheRoomSizeScalesTheClient) {
  room.m_width = 1280;
  room.m_height = 960;
  // The only view draws into a surface of its own.
  View(0, 0, 0, 640, 480, 0, 0, 640, 480, 0.0f, 7);
  Point p = Map(100, 50);
  EXPECT_EQ(p.x, 200);
  EXPECT_EQ(p.y, 100);
  // A client with no size maps nothing.
  g_ClientSize = {0, 0};
  p = Map(100, 50);
  EXPECT_EQ(p.x, -1);
  // Without a room the window point is the answer; devices outside 0..9 give 0.
  g_RunRoom = nullptr;
  g_RawPointerPositions[0] = {12, 34};
  EXPECT_EQ(GR_Window_DeviceMouseX(0), 12);
  EXPECT_EQ(GR_Window_DeviceMouseY(0), 34);
  EXPECT_EQ(GR_Window_DeviceMouseX(10), 0);
  g_RawPointerPositions[0] = {0, 0};
}

TEST_F(ViewMapping, TheGuiSizeScalesTheGuiLayerOntoTheWindow) {
  // A window point into GUI coordinates through the inverse the virtual keys use.
  auto guiX = [](float x) {
    float m[16];
    Room_GetGuiInverseMatrix(m);
    return x * m[0] + m[12];
  };
  auto guiY = [](float y) {
    float m[16];
    Room_GetGuiInverseMatrix(m);
    return y * m[5] + m[13];
  };
  g_GuiSettings = {};
  g_GuiSettings.width = 320;
  g_GuiSettings.height = 240;
  // Window (100, 100) is GUI (50, 50) when 320 x 240 covers 640 x 480.
  EXPECT_FLOAT_EQ(guiX(100.0f), 50.0f);
  EXPECT_FLOAT_EQ(guiY(100.0f), 50.0f);
  g_GuiSettings = {};
  EXPECT_FLOAT_EQ(guiX(100.0f), 100.0f);
  // Maximised with an offset of 20: the GUI origin moves 20 pixels right.
  g_GuiSettings.maximise = 1;
  g_GuiSettings.xOffset = 20.0f;
  EXPECT_FLOAT_EQ(guiX(100.0f), 80.0f);
  g_GuiSettings = {};
}

TEST_F(ViewMapping, CursorConstantsPickFromTheCursorTableAndColoursKeepTheirLowBits) {
  const struct {
    int32_t kind, shape;
  } cases[] = {{0, 0}, {-1, 1}, {-3, 2}, {-20, 13}, {-21, 10}, {-13, 11}, {-22, 14}};
  for (const auto& c : cases) {
    GR_Window_SetCursor(c.kind);
    EXPECT_EQ(GR_Window_GetCursor(), c.kind);
    EXPECT_EQ(Window_GetCursorShape(), c.shape) << c.kind;
  }
  // Values outside the table are only stored.
  for (int32_t kind : {-23, 1}) {
    GR_Window_SetCursor(kind);
    EXPECT_EQ(GR_Window_GetCursor(), kind);
    EXPECT_EQ(Window_GetCursorShape(), 14);
  }
  GR_Window_SetCursor(0);
  GR_Window_SetColour(static_cast<int32_t>(0x12345678));
  EXPECT_EQ(GR_Window_GetColour(), 0x345678);
  EXPECT_EQ(g_WindowColour, 0xFF345678u);
  GR_Window_SetColour(0);
}

// Resets the device to a back buffer of the size for one test and back to the fixture's afterwards.
class ResizedScreen : public Screen {
 protected:
  void Resize(int32_t width, int32_t height) {
    GR_D3D_Finish_Frame(false);
    GR_Window_SetSize(width, height);
    ASSERT_TRUE(GR_D3D_ResetDevice());
    g_DeviceResetRequested = 0;
    GR_D3D_Start_Frame();
  }
  void TearDown() override {
    g_ApplicationSurface = kNoApplicationSurface;
    g_AppSurface = {};
    g_KeepAspect = 0;
    Resize(kWidth, kHeight);
    Screen::TearDown();
  }
};

TEST_F(ResizedScreen, TheApplicationSurfaceIsLetterboxedIntoAWiderWindow) {
  test::ConsoleCapture console;
  Resize(1000, 600);
  ASSERT_EQ(g_BackBufferWidth, 1000);
  ASSERT_EQ(GR_Window_GetWidth(), 1000);
  // A 640 x 480 surface: red with a green 64 x 48 corner at its top left.
  int32_t id = GR_Surface_Create(640, 480, -1);
  ASSERT_GE(id, 0);
  ASSERT_TRUE(GR_Surface_SetTarget(id));
  GR_Draw_Clear(0xFF000000u | kScriptRed);
  GR_Draw_SetColour(kScriptGreen);
  GR_Draw_Rectangle(0, 0, 63, 47, false);
  GR_Surface_ResetTarget();
  g_ApplicationSurface = id;
  g_ApplicationSurfaceWidth = 640;
  g_ApplicationSurfaceHeight = 480;
  g_AppSurface.inUse = 1;
  g_KeepAspect = 1;
  GR_Draw_Clear(0xFF000000u);
  Room_PresentApplicationSurface();
  test::SandboxWorld world;
  Command_ScreenSave("shots/letterbox.png");
  Image saved;
  ASSERT_TRUE(ReadPng(world.save + "/shots/letterbox.png", &saved));
  ASSERT_EQ(saved.width, 1000);
  ASSERT_EQ(saved.height, 600);
  // Scaled by 600 / 480 into x 100..899: bars of the window colour on both sides, the corner 80 x 60.
  EXPECT_EQ(saved.At(99, 300), kBlack);
  EXPECT_EQ(saved.At(100, 300), kRed);
  EXPECT_EQ(saved.At(899, 300), kRed);
  EXPECT_EQ(saved.At(900, 300), kBlack);
  EXPECT_EQ(saved.At(179, 59), kGreen);
  EXPECT_EQ(saved.At(181, 61), kRed);
  ExpectMatchesFixture(saved, "letterbox");
  GR_Surface_Free(id, true);
}


// Presented unfiltered over a back buffer of its own size, the application surface arrives pixel for
// pixel: a pixel at half alpha keeps its alpha, corners and edges stay where they are. With red masked off,
// the back buffer keeps the red of what was there and takes the other channels.
TEST_F(ResizedScreen, TheApplicationSurfaceArrivesPixelForPixel) {
  for (const bool red : {true, false}) {
    SCOPED_TRACE(testing::Message() << "red " << red);
    int32_t id = GR_Surface_Create(kWidth, kHeight, -1);
    ASSERT_GE(id, 0);
    ASSERT_TRUE(GR_Surface_SetTarget(id));
    GR_Draw_ClearAlpha(0x302010, 0.5f);
    GR_Draw_PointColour(0, 0, 0xFF000000u | kScriptRed);
    GR_Draw_PointColour(kWidth - 1, kHeight - 1, 0xFF000000u | kScriptBlue);
    GR_Draw_PointColour(kWidth - 1, 0, 0xFF000000u | kScriptGreen);
    GR_Draw_SetColour(kScriptWhite);
    GR_Draw_Rectangle(100, 50, 103, 53, false);
    GR_Surface_ResetTarget();
    int32_t w = 0, h = 0;
    uint8_t* pixels = GR_Surface_ReadPixels(id, &w, &h);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(w, kWidth);
    ASSERT_EQ(h, kHeight);
    g_ApplicationSurface = id;
    g_ApplicationSurfaceWidth = kWidth;
    g_ApplicationSurfaceHeight = kHeight;
    g_AppSurface.inUse = 1;
    GR_Draw_Clear(0xFF000000u | 0x0000C0);
    GR_SetColourWriteEnable(red, true, true, true);
    Room_PresentApplicationSurface();
    GR_SetColourWriteEnable(true, true, true, true);
    Image screen = ReadScreen();
    const uint32_t kept = red ? 0 : 0x00C00000u;
    EXPECT_EQ(screen.At(0, 0), red ? kRed : 0xFFC00000u);
    EXPECT_EQ(screen.At(kWidth - 1, kHeight - 1), kBlue | kept);
    EXPECT_EQ(screen.At(kWidth - 1, 0), kGreen | kept);
    EXPECT_EQ(screen.At(101, 51), red ? kWhite : 0xFFC0FFFFu);
    int32_t differing = 0;
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        const uint8_t* p = pixels + (static_cast<size_t>(y) * kWidth + x) * 4;
        uint32_t want = (static_cast<uint32_t>(p[3]) << 24) | (p[2] << 16) | (p[1] << 8) | p[0];
        if (!red) want = (want & 0xFF00FFFFu) | kept;
        if (screen.At(x, y) != want && differing++ == 0)
          ADD_FAILURE() << "first pixel that differs: " << x << "," << y << ": " << std::hex << screen.At(x, y)
                        << " for " << want;
      }
    EXPECT_EQ(differing, 0);
    MemoryManager_Free(pixels);
    g_ApplicationSurface = kNoApplicationSurface;
    g_AppSurface.inUse = 0;
    GR_Surface_Free(id, true);
  }
}

// A plain frame draws the application surface straight into the back buffer, which holds its pixels since
// the last present. Whatever else touches the surface or the back buffer sees what it would without that:
// each case draws a red square into the surface in an aliased frame and then touches it one way; the
// surface and the screen then hold the colours worked out by hand at the red square (15, 15) and at the
// spot (35, 15) that the case may draw green or white into.
struct AliasCase {
  const char* name;
  void (*touch)(int32_t surface);
  uint32_t surfaceAtSpot, screenAtSpot;
};

void DrawSquare(int32_t x, uint32_t scriptColour) {
  GR_Draw_SetColour(scriptColour);
  GR_Draw_Rectangle(static_cast<float>(x), 10, static_cast<float>(x + 9), 19, false);
}

const AliasCase kAliasCases[] = {
    // Read while the room still draws: the read sees the square; what is drawn after it is kept too.
    {"read mid-frame",
     [](int32_t id) {
       int32_t w = 0, h = 0;
       uint8_t* pixels = GR_Surface_ReadPixels(id, &w, &h);
       ASSERT_NE(pixels, nullptr);
       EXPECT_EQ(pixels[(15 * w + 15) * 4 + 2], 255);  // red
       MemoryManager_Free(pixels);
       DrawSquare(30, kScriptGreen);
     },
     kGreen, kGreen},
    // Drawn into another surface mid-frame, the application surface gives the square.
    {"sampled mid-frame",
     [](int32_t id) {
       int32_t other = GR_Surface_Create(64, 64, -1);
       ASSERT_TRUE(GR_Surface_SetTarget(other));
       GR_Draw_Clear(0xFF000000u);
       GR_Surface_Draw(id, 0, 0);
       GR_Surface_ResetTarget();
       int32_t w = 0, h = 0;
       uint8_t* pixels = GR_Surface_ReadPixels(other, &w, &h);
       ASSERT_NE(pixels, nullptr);
       EXPECT_EQ(pixels[(15 * w + 15) * 4 + 2], 255);
       EXPECT_EQ(pixels[(15 * w + 35) * 4 + 0], 255);  // blue
       MemoryManager_Free(pixels);
       GR_Surface_Free(other, true);
     },
     kBlue, kBlue},
    // Drawn with a depth test against the surface's depth cleared to the far end (which the window does
    // not have): nothing passes "greater", so nothing lands.
    {"depth-tested mid-frame",
     [](int32_t) {
       GR_D3D_Clear(0, 1.0f, 0, 2);
       g_RenderStateCache.SetRenderState(EngineState::ZEnable, 1);
       g_RenderStateCache.SetRenderState(EngineState::ZFunc, 5);
       DrawSquare(30, kScriptGreen);
       GR_Batch_Flush();
       g_RenderStateCache.SetRenderState(EngineState::ZEnable, 0);
       g_RenderStateCache.SetRenderState(EngineState::ZFunc, 4);
     },
     kBlue, kBlue},
    // A GUI layer drawn over the back buffer after the present is not the surface's.
    {"drawn over after the present", nullptr, kBlue, kWhite},
    // The next frame draws into the surface with no alias asked for: into the surface's own pixels.
    {"drawn into in the next frame", nullptr, kGreen, kBlue},
    // A copy onto the surface lands in the surface only.
    {"copied onto",
     [](int32_t id) {
       int32_t other = GR_Surface_Create(64, 64, -1);
       ASSERT_TRUE(GR_Surface_SetTarget(other));
       GR_Draw_Clear(0xFF000000u | kScriptGreen);
       GR_Surface_ResetTarget();
       GR_D3D_CopyTexture(GR_Texture_GetRecord(GR_Surface_GetTexture(id)), 30, 10,
                          GR_Texture_GetRecord(GR_Surface_GetTexture(other)), 0, 0, 10, 10);
       GR_Surface_Free(other, true);
     },
     kGreen, kBlue},
};

// Both homes of the alias: the back buffer (as on a display), and the window where it keeps its pixels
// (as without one; the window then holds the back buffer too, rows turned over, until it is read). The
// window takes a surface's pixels from the surface itself too, so the alias holds from the surface's first
// frame on, before any present has copied it.
TEST_F(ResizedScreen, AnApplicationSurfaceDrawnInTheBackBufferGivesItsPixelsToWhateverTouchesIt) {
  struct Home {
    bool window, presented;
    const char* name;
  };
  for (const Home home : {Home{false, true, " (back buffer)"}, Home{true, true, " (window)"},
                          Home{true, false, " (window, first frame)"}})
  for (const AliasCase& c : kAliasCases) {
    const bool window = home.window;
    SCOPED_TRACE(testing::Message() << c.name << home.name);
    DeviceGL_AllowWindowAlias(window);
    const std::string name = c.name;
    int32_t id = GR_Surface_Create(kWidth, kHeight, -1);
    ASSERT_GE(id, 0);
    g_ApplicationSurface = id;
    g_ApplicationSurfaceWidth = kWidth;
    g_ApplicationSurfaceHeight = kHeight;
    g_AppSurface.inUse = 1;
    // The surface in blue, in a frame presented unless the alias is to start from the surface's first
    // frame: the back buffer then holds the surface's pixels.
    ASSERT_TRUE(GR_Surface_SetTarget(id));
    GR_Draw_Clear(0xFF000000u | kScriptBlue);
    GR_Surface_ResetTarget();
    if (home.presented) {
      Room_PresentApplicationSurface();
      GR_D3D_Finish_Frame(true);
      GR_D3D_Start_Frame();
    }
    // The aliased frame: the square goes into the back buffer, and the present copies nothing.
    Room_AliasApplicationSurface();
    EXPECT_TRUE(Device_BackBufferAliased());
    ASSERT_TRUE(GR_Surface_SetTarget(id));
    EXPECT_EQ(Targets_DrawingIntoWindow(), false);  // nothing drawn yet: the target is not bound
    DrawSquare(10, kScriptRed);
    GR_Batch_Flush();
    EXPECT_EQ(Targets_DrawingIntoWindow(), window);
    if (c.touch != nullptr && name.find("mid-frame") != std::string::npos) c.touch(id);
    GR_Surface_ResetTarget();
    Room_PresentApplicationSurface();
    if (c.touch != nullptr && name.find("mid-frame") == std::string::npos) c.touch(id);
    if (name == "drawn over after the present") DrawSquare(30, kScriptWhite);
    if (name == "drawn into in the next frame") {
      GR_D3D_Finish_Frame(true);
      GR_D3D_Start_Frame();
      ASSERT_TRUE(GR_Surface_SetTarget(id));
      DrawSquare(30, kScriptGreen);
      GR_Surface_ResetTarget();
    }
    Image screen = ReadScreen();
    int32_t w = 0, h = 0;
    uint8_t* pixels = GR_Surface_ReadPixels(id, &w, &h);
    ASSERT_NE(pixels, nullptr);
    auto surfaceAt = [&](int32_t x, int32_t y) {
      const uint8_t* p = pixels + (static_cast<size_t>(y) * w + x) * 4;
      return (static_cast<uint32_t>(p[3]) << 24) | (p[2] << 16) | (p[1] << 8) | p[0];
    };
    EXPECT_EQ(surfaceAt(15, 15), kRed);
    EXPECT_EQ(surfaceAt(35, 15), c.surfaceAtSpot);
    EXPECT_EQ(surfaceAt(55, 15), kBlue);
    EXPECT_EQ(screen.At(15, 15), kRed);
    EXPECT_EQ(screen.At(35, 15), c.screenAtSpot);
    EXPECT_EQ(screen.At(55, 15), kBlue);
    MemoryManager_Free(pixels);
    g_ApplicationSurface = kNoApplicationSurface;
    g_AppSurface.inUse = 0;
    GR_Surface_Free(id, true);
    EXPECT_FALSE(Device_BackBufferAliased());
  }
  DeviceGL_AllowWindowAlias(true);
}

// A surface aliased in the window from its first frame while the window holds the back buffer (the last
// frame presented an aliased surface): the back buffer keeps its own pixels until the present replaces them.
TEST_F(ResizedScreen, AnAliasStartedInTheWindowLeavesTheBackBufferItsPixels) {
  DeviceGL_AllowWindowAlias(true);
  int32_t first = GR_Surface_Create(kWidth, kHeight, -1);
  int32_t second = GR_Surface_Create(kWidth, kHeight, -1);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  g_ApplicationSurfaceWidth = kWidth;
  g_ApplicationSurfaceHeight = kHeight;
  g_AppSurface.inUse = 1;
  // A blue frame through the first surface, aliased in the window and presented there.
  g_ApplicationSurface = first;
  Room_AliasApplicationSurface();
  ASSERT_TRUE(GR_Surface_SetTarget(first));
  GR_Draw_Clear(0xFF000000u | kScriptBlue);
  GR_Surface_ResetTarget();
  Room_PresentApplicationSurface();
  GR_D3D_Finish_Frame(true);
  GR_D3D_Start_Frame();
  EXPECT_TRUE(Targets_BackBufferInWindow());
  // The next frame goes through a green surface that takes the window over.
  Device_EndAlias();
  ASSERT_TRUE(GR_Surface_SetTarget(second));
  GR_Draw_Clear(0xFF000000u | kScriptGreen);
  GR_Surface_ResetTarget();
  g_ApplicationSurface = second;
  Room_AliasApplicationSurface();
  EXPECT_TRUE(Device_BackBufferAliased());
  EXPECT_EQ(ReadScreen().At(15, 15), kBlue);
  Room_PresentApplicationSurface();
  EXPECT_EQ(ReadScreen().At(15, 15), kGreen);
  g_ApplicationSurface = kNoApplicationSurface;
  g_AppSurface.inUse = 0;
  GR_Surface_Free(first, true);
  GR_Surface_Free(second, true);
}

}  // namespace
}  // namespace gfx
