// The room's picture: views, layers, tiles, instances and particle systems by depth, the draw events in
// their order and the cursor.
#include "Files/Room/Room_Draw.h"

#include <algorithm>
#include <cmath>

#include "Files/Animation/Animation_Main.h"
#include "Files/Background/Background_Main.h"
#include "Files/Code/Code_Event.h"
#include "Files/Debug/Debug_Profiler.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/GraphicsAPI_Device.h"
#include "Files/IO/IO_Input.h"
#include "Files/Object/Object_Main.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Room/Room_DrawSurface.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Convert.h"

namespace {

constexpr int32_t kDraw = 0, kDrawGui = 64, kDrawBegin = 72, kDrawEnd = 73, kDrawGuiBegin = 74, kDrawGuiEnd = 75,
                  kPreDraw = 76, kPostDraw = 77;
// Particle depths at or below this are none left; the highest depth is this far down when there are none.
constexpr float kNoParticleDepth = -1e8f, kNoParticleSystems = -1e9f;
constexpr float kLayerDepth = 12000.0f, kForegroundDepth = -12000.0f, kDrawEndDepth = -13000.0f;
constexpr float kDeepestItem = 11000.0f;

RoomRect VisibleBounds() { return {g_ViewBounds.x1, g_ViewBounds.y1, g_ViewBounds.x2, g_ViewBounds.y2}; }

void SetDepth(float depth) { GR_3D_SetDepth(std::fmin(depth, kDeepestItem)); }

bool Drawable(const CInstance* instance) { return Instance_IsLive(instance) && instance->i_visible != 0; }

// What the room is drawn at: the application surface's size (the back buffer's when it is not used).
int32_t ApplicationWidth() { return g_AppSurface.width; }
int32_t ApplicationHeight() { return g_AppSurface.height; }

// Whether some object has (or inherits) the event; true when that is not known.
bool AnyObjectHas(int32_t type, int32_t subType) {
  const int32_t* objects = nullptr;
  int32_t count = 0;
  return !ObjectLists_Get(type, subType, &objects, &count) || count > 0;
}

// Whether anything is drawn over the back buffer after the application surface is presented.
bool DrawsOverPresent() {
  return AnyObjectHas(kEventDraw, kDrawGuiBegin) || AnyObjectHas(kEventDraw, kDrawGui) ||
         AnyObjectHas(kEventDraw, kDrawGuiEnd) || Sprite_Get(g_GameState.cursorSprite) != nullptr;
}

void ClearWithWindowColour() { GR_Draw_Clear(static_cast<uint32_t>(GR_Window_GetColour()) | 0xFF000000u); }

// The draw event's lookup, kept from one instance to the next (neighbours in depth are mostly of one object).
EventHandlerMemo g_DrawMemo{kEventDraw, kDraw};

// An instance with a draw event runs it; any other shows its sprite. Only the plain draw of the merged
// orders takes the floor of the image index; every other draw truncates it.
void DrawInstance(CInstance* instance, bool floorFrame) {
  SetDepth(instance->i_depth);
  // An instance of an object that exists has the object's event or an ancestor's.
  if (instance->i_object != nullptr && Event_RememberedHandler(&g_DrawMemo, instance->i_objindex) != nullptr) {
    PerformEventForInstance(instance, instance, &g_DrawMemo);
    return;
  }
  CSprite* sprite = Sprite_Get(instance->i_spriteindex);
  if (sprite == nullptr) return;
  g_SkeletonDrawInstance = instance;
  float index = instance->i_imageindex;
  int32_t frame = Real_TruncInt32(index);
  if (instance->i_imagescalex == 1 && instance->i_imagescaley == 1 && instance->i_imageangle == 0 &&
      instance->i_imageblend == 0xFFFFFF && instance->i_imagealpha == 1) {
    sprite->Draw(floorFrame ? Real_TruncInt32(std::floor(index)) : frame, instance->i_x, instance->i_y);
  } else {
    sprite->DrawExt(frame, instance->i_x, instance->i_y, instance->i_imagescalex, instance->i_imagescaley,
                    instance->i_imageangle, static_cast<uint32_t>(instance->i_imageblend), instance->i_imagealpha);
  }
  g_SkeletonDrawInstance = nullptr;
}

void DrawTile(const RoomTile& tile, const RoomRect& rect) {
  CBackground* background = Background_Get(tile.background);
  if (background == nullptr) return;
  float x2 = tile.x + static_cast<float>(tile.width) * tile.xscale;
  float y2 = tile.y + static_cast<float>(tile.height) * tile.yscale;
  if (std::fmin(tile.x, x2) > static_cast<float>(rect.right) ||
      std::fmin(tile.y, y2) > static_cast<float>(rect.bottom) ||
      std::fmax(tile.x, x2) < static_cast<float>(rect.left) || std::fmax(tile.y, y2) < static_cast<float>(rect.top))
    return;
  SetDepth(tile.depth);
  background->DrawPart(static_cast<float>(tile.left), static_cast<float>(tile.top), static_cast<float>(tile.width),
                       static_cast<float>(tile.height), tile.x, tile.y, tile.xscale, tile.yscale,
                       static_cast<uint32_t>(tile.blend), tile.alpha);
}

void DrawParticlesAt(float depth) {
  SetDepth(depth);
  PartSystem_DrawAtDepth(depth);
}

// The depth to draw after the systems at depth: the ones less than 0.01 below it were drawn with them.
float NextParticleDepth(float depth) {
  float next = PartSystem_NextDrawDepthBelow(depth);
  while (next > kNoParticleDepth && std::fabs(next - depth) < 0.01f) next = PartSystem_NextDrawDepthBelow(next);
  return next;
}

void DrawLayers(const CRoom* room, const RoomRect& rect, bool foreground) {
  SetDepth(foreground ? kForegroundDepth : kLayerDepth);
  for (const RoomBackground& layer : room->m_backgrounds) {
    if (layer.visible == 0 || (layer.foreground != 0) != foreground) continue;
    if (CBackground* background = Background_Get(layer.index))
      background->DrawTiled(layer.x, layer.y, layer.xscale, layer.yscale, layer.htiled != 0, layer.vtiled != 0,
                            static_cast<float>(rect.left), static_cast<float>(rect.top),
                            static_cast<float>(rect.right - rect.left), static_cast<float>(rect.bottom - rect.top),
                            static_cast<uint32_t>(layer.blend), layer.alpha);
  }
}

// The instance a view follows: an instance id, or the first live instance of an object (its descendants
// included); null when there is none.
CInstance* FollowedInstance(int32_t followed) {
  if (followed > 99999) {
    CInstance* instance = Instance_Get(followed);
    return Instance_IsLive(instance) ? instance : nullptr;
  }
  CObject* object = Object_Get(followed);
  if (object == nullptr) return nullptr;
  for (int32_t i = 0; i < object->descendants.count; ++i)
    if (Instance_IsLive(object->descendants.items[i])) return object->descendants.items[i];
  return nullptr;
}

// One axis of following: the view keeps the followed point border pixels inside it, stays inside the room
// and moves at most speed (when speed is 0 or more).
float Follow(float view, float size, float point, int32_t border, int32_t roomSize, int32_t speed) {
  float old = view;
  if (2.0f * static_cast<float>(border) >= size)
    view = point - size / 2;
  else if (view > point - static_cast<float>(border))
    view = point - static_cast<float>(border);
  else if (point + static_cast<float>(border) > view + size)
    view = point + static_cast<float>(border) - size;
  if (view < 0) view = 0;
  if (view + size > static_cast<float>(roomSize)) view = static_cast<float>(roomSize) - size;
  if (speed >= 0) view = std::fmin(std::fmax(view, old - static_cast<float>(speed)), old + static_cast<float>(speed));
  return view;
}

}  // namespace

void Room_PerformDrawEvent(const RoomRect& rect, int32_t type, int32_t subType) {
  Room_PerformPreDrawEvent(rect, type, subType, false);
}

bool Room_PerformPreDrawEvent(const RoomRect& rect, int32_t type, int32_t subType, bool clear) {
  g_ViewBounds = {rect.left, rect.top, rect.right, rect.bottom};
  if (g_RunRoom == nullptr) return false;
  // No object has (or inherits) the event: nothing to walk the room for.
  if (!AnyObjectHas(type, subType)) return false;
  bool ran = false;
  EventHandlerMemo memo{type, subType};
  for (CInstance* instance = g_RunRoom->m_Active.last; instance != nullptr;) {
    CInstance* previous = instance->i_prev;
    if (Drawable(instance) && instance->i_object != nullptr &&
        Event_RememberedHandler(&memo, instance->i_objindex) != nullptr) {
      if (clear && !ran) ClearWithWindowColour();
      ran = true;
      PerformEventForInstance(instance, instance, &memo);
    }
    instance = previous;
  }
  return ran;
}

void Room_DrawInstances() {
  for (CInstance* instance = g_RunRoom->m_Active.last; instance != nullptr;) {
    CInstance* previous = instance->i_prev;
    if (Drawable(instance)) DrawInstance(instance, false);
    instance = previous;
  }
}

void Room_DrawInstancesAndParticles(const RoomRect&) {
  float p = PartSystem_MaxDrawDepth();
  for (CInstance* instance = g_RunRoom->m_Active.last; instance != nullptr;) {
    CInstance* previous = instance->i_prev;
    if (Drawable(instance)) {
      for (; p > kNoParticleDepth && p > instance->i_depth; p = NextParticleDepth(p)) DrawParticlesAt(p);
      DrawInstance(instance, true);
    }
    instance = previous;
  }
  for (; p > kNoParticleDepth; p = NextParticleDepth(p)) DrawParticlesAt(p);
}

void Room_DrawByDepth(const RoomRect& rect) {
  CRoom* room = g_RunRoom;
  // Tiles are reached by index: a draw event may add tiles, which may move the others.
  size_t tile = 0;
  CInstance* instance = room->m_Active.last;
  float p = PartSystem_MaxDrawDepth();
  for (;;) {
    bool tileLeft = tile < room->m_tiles.size();
    if (!tileLeft && instance == nullptr && p <= kNoParticleDepth) break;
    if (instance != nullptr && !Drawable(instance)) {
      instance = instance->i_prev;
      continue;
    }
    if (tileLeft && room->m_tiles[tile].visible == 0) {
      ++tile;
      continue;
    }
    if (p > kNoParticleDepth && (instance == nullptr || p > instance->i_depth) &&
        (!tileLeft || p >= room->m_tiles[tile].depth)) {
      DrawParticlesAt(p);
      p = NextParticleDepth(p);
      continue;
    }
    if (instance == nullptr || (tileLeft && room->m_tiles[tile].depth > instance->i_depth)) {
      DrawTile(room->m_tiles[tile], rect);
      ++tile;
      continue;
    }
    CInstance* previous = instance->i_prev;
    DrawInstance(instance, true);
    instance = previous;
  }
  GR_Batch_Flush();
}

void Room_DrawView(const RoomRect& rect) {
  ProfilerScope scope(kProfileDrawTheRoom);
  CRoom* room = g_RunRoom;
  g_ViewBounds = {rect.left, rect.top, rect.right, rect.bottom};
  if (room->m_showColour != 0 || g_3DMode != 0) {
    uint32_t flags = 2 | 4 | (room->m_showColour != 0 ? 1 : 0);
    GR_D3D_Clear(static_cast<uint32_t>(room->m_colour) | 0xFF000000u, 1.0f, 0, flags);
  }
  Room_PerformDrawEvent(rect, kEventDraw, kDrawBegin);
  DrawLayers(room, rect, false);
  if (!room->m_tiles.empty())
    Room_DrawByDepth(rect);
  else if (room->m_Active.first != nullptr && PartSystem_MaxDrawDepth() > kNoParticleSystems)
    Room_DrawInstancesAndParticles(rect);
  else if (room->m_Active.first != nullptr)
    Room_DrawInstances();
  else
    Room_DrawByDepth(rect);
  DrawLayers(room, rect, true);
  SetDepth(kDrawEndDepth);
  Room_PerformDrawEvent(rect, kEventDraw, kDrawEnd);
}

void Room_UpdateViews() {
  CRoom* room = g_RunRoom;
  if (room->m_enableViews != 0) {
    for (RoomView& view : room->m_views) {
      if (view.visible == 0) continue;
      if (CInstance* followed = FollowedInstance(view.objectFollowed)) {
        view.viewX =
            Follow(view.viewX, view.viewWidth, std::floor(followed->i_x), view.hborder, room->m_width, view.hspeed);
        view.viewY =
            Follow(view.viewY, view.viewHeight, std::floor(followed->i_y), view.vborder, room->m_height, view.vspeed);
      }
    }
  }
  Room_RegisterViewPorts();
}

void Room_Draw() {
  ProfilerScope scope(kProfileDrawRoom);
  CRoom* room = g_RunRoom;
  if (room == nullptr) return;
  Room_PrepareApplicationSurface();
  int32_t backWidth = g_BackBufferWidth, backHeight = g_BackBufferHeight;
  const RoomRect screen = {0, 0, backWidth, backHeight};

  GR_SetViewport(0, 0, backWidth, backHeight);
  GR_SetViewProjection(0, 0, static_cast<float>(backWidth), static_cast<float>(backHeight), 0);
  // The window around the application surface is cleared with the window colour before the first pre-draw
  // instance draws onto it, else before the post-draw; drawn straight to the back buffer, which the frame
  // start has cleared, no clear is due.
  bool clearDue = room->m_clearDisplay != 0 && g_AppSurface.inUse != 0;
  // A frame that only presents the application surface draws the room straight into the back buffer. The
  // window clear must be due: should the present stop replacing the back buffer during the frame, the clear
  // it then needs comes first and gives the surface its pixels back.
  if (clearDue && !AnyObjectHas(kEventDraw, kPostDraw) && !DrawsOverPresent()) Room_AliasApplicationSurface();
  if (Room_PerformPreDrawEvent(screen, kEventDraw, kPreDraw, clearDue)) clearDue = false;

  Room_TargetApplicationSurface();
  Room_UpdateViews();
  room->SortTiles();
  if (room->m_enableViews != 0) {
    if (room->m_clearViewBackground != 0) ClearWithWindowColour();
    for (int32_t j = 0; j < kRoomViews && g_RunRoom == room; ++j) {
      // Every view is passed, shown or not: the post-draw and GUI events see the last one.
      g_GameState.viewCurrent = j;
      RoomView& view = room->m_views[j];
      if (view.visible == 0) continue;
      float scaleX = g_PortAreaScaleX, scaleY = g_PortAreaScaleY;
      GR_Batch_Flush();
      bool onSurface = view.surfaceId != -1 && GR_Surface_Exists(view.surfaceId);
      if (onSurface) {
        onSurface = GR_Surface_SetTarget(view.surfaceId);
        GR_SetViewport(0, 0, GR_Surface_GetWidth(view.surfaceId), GR_Surface_GetHeight(view.surfaceId));
      } else {
        GR_SetViewport(Real_TruncInt32(static_cast<float>(view.portX) * scaleX),
                       Real_TruncInt32(static_cast<float>(view.portY) * scaleY),
                       Real_TruncInt32(static_cast<float>(view.portWidth) * scaleX),
                       Real_TruncInt32(static_cast<float>(view.portHeight) * scaleY));
      }
      GR_SetViewProjection(view.viewX, view.viewY, view.viewWidth, view.viewHeight, view.angle);
      Room_DrawView(VisibleBounds());
      if (onSurface) GR_Surface_ResetTarget();
      g_PortAreaScaleX = scaleX;
      g_PortAreaScaleY = scaleY;
    }
    GR_Batch_Flush();
  } else {
    g_GameState.viewCurrent = 0;
    GR_Batch_Flush();
    GR_SetViewport(0, 0, ApplicationWidth(), ApplicationHeight());
    GR_SetViewProjection(0, 0, static_cast<float>(room->m_width), static_cast<float>(room->m_height), 0);
    Room_DrawView(VisibleBounds());
  }
  // An unbalanced frame ends here: view_current keeps the last view passed until the next frame draws.
  if (!Room_ReleaseApplicationSurface()) {
    Device_EndAlias();
    return;
  }

  // The post-draw and GUI layers are flat, over the whole back buffer.
  uint8_t saved3D = g_3DMode;
  uint8_t savedPerspective = g_Perspective;
  g_3DMode = 0;
  GR_SetViewport(0, 0, backWidth, backHeight);
  GR_SetViewProjection(0, 0, static_cast<float>(backWidth), static_cast<float>(backHeight), 0);
  const bool postDraw = AnyObjectHas(kEventDraw, kPostDraw);
  if (clearDue && postDraw) ClearWithWindowColour();
  Room_PerformDrawEvent(screen, kEventDraw, kPostDraw);
  g_3DMode = saved3D;
  GR_3D_SetMode(false);
  GR_3D_SetDepth(0);
  // With nothing drawn before the present and nothing after it that could test depth or stencil, the
  // clear shows only where the present leaves the back buffer.
  if (clearDue && !postDraw && (DrawsOverPresent() || !Room_PresentReplacesBackBuffer())) ClearWithWindowColour();
  Room_PresentApplicationSurface();

  g_DrawingGui = 1;
  Room_SetGuiProjection();
  RoomRect gui = VisibleBounds();
  Room_PerformDrawEvent(gui, kEventDraw, kDrawGuiBegin);
  Room_PerformDrawEvent(gui, kEventDraw, kDrawGui);
  Room_PerformDrawEvent(gui, kEventDraw, kDrawGuiEnd);
  g_DrawingGui = 0;

  if (CSprite* cursor = Sprite_Get(g_GameState.cursorSprite)) {
    GR_SetViewport(0, 0, backWidth, backHeight);
    GR_SetViewProjection(0, 0, static_cast<float>(backWidth), static_cast<float>(backHeight), 0);
    uint8_t culling = g_NoViewCulling;
    g_NoViewCulling = 1;
    cursor->DrawExt(g_GameState.frameCounter, static_cast<float>(g_RawPointerPositions[0].x),
                    static_cast<float>(g_RawPointerPositions[0].y), 1, 1, 0, 0xFFFFFF, 1);
    g_NoViewCulling = culling;
  }
  GR_3D_SetMode(saved3D != 0);
  GR_3D_SetPerspective(savedPerspective != 0);
  g_GameState.viewCurrent = 0;
}
