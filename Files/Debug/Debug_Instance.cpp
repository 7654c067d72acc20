// What the debugger reads of one instance (its built-in fields, physics block and variables), the
// instance records of command 7, the render-state item, the instance under the mouse and the pixels of
// textures and surfaces.
#include "Files/Buffer/IBuffer.h"
#include "Files/Debug/Debug_Link.h"
#include "Files/Debug/Debug_LinkState.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_Input.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Convert.h"
#include "Files/Variable/Variable_Access.h"
#include "Platform/MemoryManager.h"

namespace {

// The physics block's items in order, each from its built-in variable; true for a word, false for an f32.
struct PhysicsItem {
  const char* name;
  bool word;
};
// The order of the rows is the order on the wire: the reply carries no names, so moving or adding
// a row shifts every value behind it.
constexpr PhysicsItem kPhysicsItems[] = {
    {"phy_active", true},         {"phy_fixed_rotation", true}, {"phy_angular_velocity", false},
    {"phy_linear_velocity_x", false}, {"phy_linear_velocity_y", false}, {"phy_speed_x", false},
    {"phy_speed_y", false},        {"phy_position_x", false},    {"phy_position_y", false},
    {"phy_rotation", false},       {"phy_bullet", true},         {"phy_com_x", false},
    {"phy_com_y", false},          {"phy_dynamic", true},        {"phy_kinematic", true},
    {"phy_inertia", false},        {"phy_mass", false},          {"phy_sleeping", true},
};

// The value goes through a 64-bit integer because converting a negative double straight to an
// unsigned type is undefined; this way -1 goes out as 0xFFFFFFFF.
void PutWord(IBuffer* b, double v) { Debug_PutU32(b, static_cast<uint32_t>(Real_TruncInt64(v))); }

// An instance without a physics object still gets all 18 items, as zeros, so the timeline fields
// written next stay at the same place in the record.
void WritePhysics(IBuffer* b, CInstance* instance) {
  for (const PhysicsItem& item : kPhysicsItems) {
    // Zero stays the answer when there is no physics object, the name is not a built-in or the
    // read fails.
    double v = 0;
    if (instance->i_physicsobject != nullptr) {
      int32_t id = Variable_FindBuiltIn(item.name);
      // Zeroed first, since it is released below even when nothing was read into it.
      ScriptValue value{};
      if (id >= 0 && Variable_GetBuiltIn(instance, id, kArrayNoIndex, &value)) v = ScriptValue_NumberOrZero(&value);
      ScriptValue_Free(&value);
    }
    if (item.word)
      PutWord(b, v);
    else
      Debug_PutF32(b, static_cast<float>(v));
  }
}

}  // namespace

// Writes one instance as a bare sequence of words and floats, with no names or tags, so the order
// of the calls is the format. Missing things such as a sprite are written as zeros and not left
// out. Signed fields are cast bit for bit, so an index of -1 is sent as 0xFFFFFFFF.
void VM_DebugWriteInstance(IBuffer* b, CInstance* in) {
  Debug_PutU32(b, static_cast<uint32_t>(in->i_id));
  Debug_PutU32(b, static_cast<uint32_t>(in->i_objindex));
  for (float v : {in->i_x, in->i_y, in->i_direction, in->i_friction, in->i_gravity, in->i_gravitydir, in->i_hspeed,
                  in->i_vspeed, in->i_speed, in->i_xprevious, in->i_yprevious})
    Debug_PutF32(b, v);
  Debug_PutU32(b, static_cast<uint32_t>(in->i_spriteindex));
  Debug_PutF32(b, in->i_imagealpha);
  Debug_PutF32(b, in->i_imageangle);
  Debug_PutU32(b, static_cast<uint32_t>(in->i_imageblend));
  Debug_PutF32(b, in->i_imageindex);
  Debug_PutU32(b, static_cast<uint32_t>(in->GetImageNumber()));
  Debug_PutF32(b, in->i_imagespeed);
  Debug_PutF32(b, in->i_imagescalex);
  Debug_PutF32(b, in->i_imagescaley);
  for (int32_t i = 0; i < kAlarmCount; ++i) Debug_PutU32(b, static_cast<uint32_t>(in->GetAlarm(i)));
  Debug_PutU32(b, static_cast<uint32_t>(in->i_pathindex));
  Debug_PutF32(b, in->i_pathposition);
  Debug_PutF32(b, in->i_pathpositionprevious);
  Debug_PutU32(b, static_cast<uint32_t>(in->i_pathend));
  Debug_PutF32(b, in->i_pathscale);
  Debug_PutF32(b, in->i_pathspeed);
  Debug_PutF32(b, in->i_pathorientation);
  Debug_PutF32(b, in->i_xstart);
  Debug_PutF32(b, in->i_ystart);
  Debug_PutU32(b, in->i_persistent);
  Debug_PutF32(b, in->i_depth);
  Debug_PutU32(b, in->i_visible);
  Debug_PutU32(b, static_cast<uint32_t>(in->i_maskindex));
  Debug_PutU32(b, in->i_solid);
  // The box is worked out lazily; without this an instance changed since the last computation
  // would report its old box.
  if (in->i_bboxdirty != 0) in->ComputeBoundingBox();
  // Top, bottom, left, right (the record keeps left, top, right, bottom).
  for (int32_t i : {1, 3, 0, 2}) Debug_PutU32(b, static_cast<uint32_t>(in->i_bbox[i]));
  // Size and origin are scaled by the instance: a sprite 32 wide at scale 2 gives 64, and at scale
  // -1 gives -32.
  const CSprite* sprite = Sprite_Get(in->i_spriteindex);
  Debug_PutF32(b, sprite != nullptr ? static_cast<float>(sprite->width) * in->i_imagescalex : 0);
  Debug_PutF32(b, sprite != nullptr ? static_cast<float>(sprite->height) * in->i_imagescaley : 0);
  Debug_PutF32(b, sprite != nullptr ? static_cast<float>(sprite->xOrigin) * in->i_imagescalex : 0);
  Debug_PutF32(b, sprite != nullptr ? static_cast<float>(sprite->yOrigin) * in->i_imagescaley : 0);
  WritePhysics(b, in);
  Debug_PutU32(b, static_cast<uint32_t>(in->i_timelineindex));
  Debug_PutU32(b, in->i_timelinerunning);
  Debug_PutF32(b, in->i_timelinespeed);
  Debug_PutF32(b, in->i_timelineposition);
  Debug_PutU32(b, in->i_timelineloop);
  VM_WriteVariables(b, in->i_variables, true);
}

// The request is a count followed by that many ids. Each answer repeats the id, then 1 and the
// record, or 0 alone when no such instance exists.
void Debug_AnswerInstances(DebugRequest& in, IBuffer* out) {
  uint32_t count;
  if (!in.U32(&count)) return;
  Debug_AnswerEntries(out, count, [&in, out] {
    uint32_t id;
    if (!in.U32(&id)) return false;
    // With no reply buffer the id has still been read, so the request moves on past this entry.
    if (out == nullptr) return true;
    Debug_PutU32(out, id);
    CInstance* instance = Instance_Get(static_cast<int32_t>(id));
    Debug_PutU32(out, instance != nullptr ? 1 : 0);
    if (instance != nullptr) VM_DebugWriteInstance(out, instance);
    return true;
  });
}

// The first word tells the reader whether the state follows: a lone 0 means it was left out.
void VM_WriteRenderState(IBuffer* b, bool include) {
  if (!include) {
    Debug_PutU32(b, 0);
    return;
  }
  Debug_PutU32(b, 35);
  g_RenderStateCache.WriteToBuffer(b);
  Debug_PutU32(b, g_DrawColour);
  Debug_PutU32(b, g_DrawAlpha);
  Debug_PutU32(b, g_3DMode);
}

// Acts only on the change from up to down, so holding the button picks once.
void Debug_UpdatePicked() {
  bool down = g_IOIncoming.mouseDown[0] != 0;
  bool pressed = down && !g_DebugLink.mouseWasDown;
  // Stored before the early return, so a release is noted too and the next press counts as new.
  g_DebugLink.mouseWasDown = down;
  if (!pressed) return;
  // A press that hits nothing clears the earlier pick.
  g_DebugLink.picked = -1;
  if (g_RunRoom == nullptr) return;
  float x = static_cast<float>(GR_Window_DeviceMouseX(0)), y = static_cast<float>(GR_Window_DeviceMouseY(0));
  // The first hit in the active list's order wins; depth is not compared.
  for (CInstance* instance = g_RunRoom->m_Active.first; instance != nullptr; instance = instance->i_next)
    if (instance->i_marked == 0 && instance->i_deactivated == 0 && instance->CollisionPoint(x, y, true)) {
      g_DebugLink.picked = instance->i_id;
      return;
    }
}

// Command 17: per entry a texture's pixels or a surface's, as the graphics layer reads them back.
void Debug_AnswerPixels(DebugRequest& in, IBuffer* out) {
  int32_t count;
  if (!in.S32(&count)) return;
  Debug_AnswerEntries(out, count, [&in, out] {
    // Both words are read before the reply buffer is tested, so a skipped entry is consumed whole.
    uint32_t id, isTexture;
    if (!in.U32(&id) || !in.U32(&isTexture)) return false;
    if (out == nullptr) return true;
    // A texture entry has surface -1; a surface entry is resolved to the texture behind it.
    int32_t surface = isTexture != 0 ? -1 : static_cast<int32_t>(id);
    int32_t texture = isTexture != 0 ? static_cast<int32_t>(id) : GR_Surface_GetTexture(surface);
    CDeviceTexture* record = GR_D3D_DeviceExists() && texture >= 0 ? GR_Texture_GetRecord(texture) : nullptr;
    // The size word packs width - 1 in its low 13 bits and height - 1 in the next 13: 1040639 is
    // 127 * 8192 + 255, giving 256 by 128.
    int32_t width = record != nullptr ? static_cast<int32_t>(record->size & 0x1FFF) + 1 : 0;
    int32_t height = record != nullptr ? static_cast<int32_t>((record->size >> 13) & 0x1FFF) + 1 : 0;
    // For a surface, its own size replaces the one from the texture record.
    if (surface >= 0 && record != nullptr) {
      width = GR_Surface_GetWidth(surface);
      height = GR_Surface_GetHeight(surface);
    }
    // Draws still waiting in the batch must reach the device first, or the pixels read back would
    // lack them.
    if (record != nullptr) GR_Batch_Flush();
    uint8_t* pixels = record != nullptr ? GR_D3D_ReadTexture(record, 0, 0, width, height) : nullptr;
    // No device, a bad index and a failed read all end here: a single -1 stands where the texture
    // index would be, and returning true lets the entries after it be answered.
    if (pixels == nullptr) {
      out->WriteNumber(kBufferS32, -1);
      return true;
    }
    out->WriteNumber(kBufferS32, texture);
    out->WriteNumber(kBufferS32, surface);
    Debug_PutU32(out, static_cast<uint32_t>(width));
    Debug_PutU32(out, static_cast<uint32_t>(height));
    // Four bytes a pixel: 256 by 128 gives 131072.
    uint32_t bytes = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4;
    Debug_PutU32(out, bytes);
    out->WriteBytes(pixels, 1, static_cast<int32_t>(bytes));
    // The pixel block belongs to this function once read, and is released only after its bytes are
    // in the reply.
    MemoryManager_Free(pixels);
    return true;
  });
}
