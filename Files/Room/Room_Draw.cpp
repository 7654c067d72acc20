// The room's draw events in drawing order.
#include "Files/Room/Room_Draw.h"

#include "Files/Code/Code_Event.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_DrawSurface.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"

namespace {

constexpr int32_t kDraw = 0, kDrawGui = 64, kDrawBegin = 72, kDrawEnd = 73, kDrawGuiBegin = 74, kDrawGuiEnd = 75,
                  kPreDraw = 76, kPostDraw = 77;

// The view's port on the application surface (scaled by the port-area scale) and its room rectangle; the
// whole room without views.
void SetViewTransform(CRoom* room, int32_t j) {
  GR_Batch_Flush();
  if (room->m_enableViews == 0) {
    GR_SetViewport(0, 0, g_AppSurface.width, g_AppSurface.height);
    GR_SetViewProjection(0.0f, 0.0f, static_cast<float>(room->m_width), static_cast<float>(room->m_height), 0.0f);
    return;
  }
  const RoomView& v = room->m_views[j];
  GR_SetViewport(static_cast<int32_t>(static_cast<float>(v.portX) * g_PortAreaScaleX),
                 static_cast<int32_t>(static_cast<float>(v.portY) * g_PortAreaScaleY),
                 static_cast<int32_t>(static_cast<float>(v.portWidth) * g_PortAreaScaleX),
                 static_cast<int32_t>(static_cast<float>(v.portHeight) * g_PortAreaScaleY));
  GR_SetViewProjection(v.viewX, v.viewY, v.viewWidth, v.viewHeight, v.angle);
}

void DrawView(CRoom* room) {
  SetViewTransform(room, g_GameState.viewCurrent);
  if (room->m_showColour != 0)
    GR_D3D_Clear(static_cast<uint32_t>(room->m_colour) | 0xFF000000u, 1.0f, 0, 1 | 2 | 4);
  Room_PerformDrawEvent(kEventDraw, kDrawBegin);
  Room_PerformDrawEvent(kEventDraw, kDraw);
  Room_PerformDrawEvent(kEventDraw, kDrawEnd);
}

}  // namespace

void Room_PerformDrawEvent(int32_t type, int32_t subType) {
  if (g_RunRoom == nullptr) return;
  for (CInstance* instance = g_RunRoom->m_Active.last; instance != nullptr;) {
    CInstance* previous = instance->i_prev;
    if (Instance_IsLive(instance) && instance->i_visible != 0 && instance->i_object != nullptr &&
        instance->i_object->HasEvent(type, subType))
      PerformEventForInstance(instance, instance, type, subType);
    instance = previous;
  }
}

void Room_Draw() {
  CRoom* room = g_RunRoom;
  if (room == nullptr) return;
  Room_PrepareApplicationSurface();
  GR_SetViewport(0, 0, g_BackBufferWidth, g_BackBufferHeight);
  GR_SetViewProjection(0.0f, 0.0f, static_cast<float>(g_BackBufferWidth), static_cast<float>(g_BackBufferHeight), 0.0f);
  // The window around the application surface is cleared before anything is drawn onto it.
  if (room->m_clearDisplay != 0 && g_AppSurface.inUse) GR_Draw_Clear(g_WindowColour);
  Room_PerformDrawEvent(kEventDraw, kPreDraw);
  Room_TargetApplicationSurface();
  Room_RegisterViewPorts();
  if (room->m_enableViews != 0) {
    for (int32_t j = 0; j < kRoomViews && g_RunRoom == room; ++j) {
      if (room->m_views[j].visible == 0) continue;
      g_GameState.viewCurrent = j;
      DrawView(room);
    }
  } else {
    g_GameState.viewCurrent = 0;
    DrawView(room);
  }
  if (!Room_ReleaseApplicationSurface()) {
    g_GameState.viewCurrent = 0;
    return;
  }
  GR_SetViewport(0, 0, g_BackBufferWidth, g_BackBufferHeight);
  GR_SetViewProjection(0.0f, 0.0f, static_cast<float>(g_BackBufferWidth), static_cast<float>(g_BackBufferHeight), 0.0f);
  Room_PerformDrawEvent(kEventDraw, kPostDraw);
  Room_PresentApplicationSurface();
  g_DrawingGui = 1;
  Room_SetGuiProjection();
  Room_PerformDrawEvent(kEventDraw, kDrawGuiBegin);
  Room_PerformDrawEvent(kEventDraw, kDrawGui);
  Room_PerformDrawEvent(kEventDraw, kDrawGuiEnd);
  g_DrawingGui = 0;
  g_GameState.viewCurrent = 0;
}
