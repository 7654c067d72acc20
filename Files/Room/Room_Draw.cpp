// The room's draw events in drawing order.
#include "Files/Room/Room_Draw.h"

#include "Files/Code/Code_Event.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"

namespace {

constexpr int32_t kDraw = 0, kDrawGui = 64, kDrawBegin = 72, kDrawEnd = 73, kDrawGuiBegin = 74, kDrawGuiEnd = 75,
                  kPreDraw = 76, kPostDraw = 77;

void DrawView(CRoom* room) {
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
  Room_PerformDrawEvent(kEventDraw, kPreDraw);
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
  Room_PerformDrawEvent(kEventDraw, kPostDraw);
  Room_PerformDrawEvent(kEventDraw, kDrawGuiBegin);
  Room_PerformDrawEvent(kEventDraw, kDrawGui);
  Room_PerformDrawEvent(kEventDraw, kDrawGuiEnd);
  g_GameState.viewCurrent = 0;
}
