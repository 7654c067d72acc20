// Virtual keys: the table, the per-frame touch test and the buttons "options.ini" describes.
#include "Files/IO/IO_VirtualKeys.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "Files/Base/Base_Strings.h"
#include "Files/Base/IniFile.h"
#include "Files/Code/Code_Constant.h"
#include "Files/IO/IO_Input.h"
#include "Files/Room/Room_DrawSurface.h"
#include "Files/Support/Support_Convert.h"
#include "Platform/MemoryManager.h"

// Keeps the virtual-key table and turns pointer touches into keyboard and mouse state. Each update
// builds a mask of touched records, compares it with the mask of the previous update to find the
// edges, and ORs the result into g_IOState, so live input already there is kept. The table has to
// exist first; without it the update, lookup, delete and clear functions do nothing. A record is
// free exactly when its flags are 0.
VirtualKey* g_VirtualKeys = nullptr;
uint32_t g_VirtualKeyTouchMask = 0;

namespace {

int32_t Saturate(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The real value of a constant whose name equals text ignoring case; 0 when there is none.
int32_t ConstantValue(const char* text) {
  const ScriptValue* value = Code_Constant_FindNoCase(text);
  if (value == nullptr || ScriptValue_Kind(value) != kValueReal) return 0;
  return Real_TruncInt32(value->real);
}

// A "VK_" name is looked up as a constant, while "MB_" names and text starting with a space give
// 0. Anything else yields the code of its first character, so "A" gives 65.
int32_t ButtonKey(const char* text) {
  if (text == nullptr || text[0] == '\0') return 0;
  if (std::strncmp(text, "VK_", 3) == 0) return ConstantValue(text);
  if (std::strncmp(text, "MB_", 3) == 0 || std::isspace(static_cast<unsigned char>(text[0]))) return 0;
  const char* cursor = text;
  return Utf8_DecodeChar(&cursor);
}

int32_t ButtonMouse(const char* text) {
  if (text == nullptr || std::strncmp(text, "MB_", 3) != 0) return 0;
  return ConstantValue(text);
}

// OR-s one touch edge into a held, pressed and released triple.
void Feed(uint8_t& held, uint8_t& pressed, uint8_t& released, bool now, bool edge) {
  pressed |= static_cast<uint8_t>(now && edge);
  held |= static_cast<uint8_t>(now && !edge);
  released |= static_cast<uint8_t>(!now && edge);
}

}  // namespace

void IO_CreateVirtualKeys() {
  if (g_VirtualKeys != nullptr) return;
  // Only the ids are filled in below, so the zero flags that mark records free have to come from
  // the allocation.
  g_VirtualKeys = static_cast<VirtualKey*>(MEM_ALLOC(sizeof(VirtualKey) * kVirtualKeyCount, true));
  for (int32_t i = 0; i < kVirtualKeyCount; ++i) g_VirtualKeys[i].id = static_cast<uint16_t>(i);
}

void IO_FreeVirtualKeys() {
  MemoryManager_Free(g_VirtualKeys);
  g_VirtualKeys = nullptr;
}

void IO_UpdateVirtualKeys() {
  if (g_VirtualKeys == nullptr) return;
  uint32_t mask = 0;
  float m[16];
  Room_GetGuiInverseMatrix(m);
  for (PointerState& pointer : g_PointerStatesPrevious) {
    if ((static_cast<uint32_t>(pointer.state) & kPointerDown) == 0) continue;
    double x = pointer.x, y = pointer.y;
    // Applies the 2D part of the inverse matrix: columns 0 and 1 scale and rotate, and elements 12
    // and 13 translate.
    int32_t gx = Real_TruncInt32(m[0] * x + m[4] * y + m[12]);
    int32_t gy = Real_TruncInt32(m[1] * x + m[5] * y + m[13]);
    for (int32_t i = 0; i < kVirtualKeyTouchable; ++i) {
      const VirtualKey& k = g_VirtualKeys[i];
      if ((k.flags & kVirtualKeyInUse) != 0 && k.left <= gx && gx < k.right && k.top <= gy && gy < k.bottom)
        mask |= 1u << i;
    }
    // Uses up the touch in the previous-frame copy only; g_PointerStates still holds the pointer
    // as down.
    pointer.state = 0;
  }
  // XOR leaves the bits that differ: an old mask of 0b01 and a new one of 0b11 give 0b10, so
  // record 0 is held and record 1 is newly pressed.
  uint32_t changed = mask ^ g_VirtualKeyTouchMask;
  IOGameState& s = g_IOState;
  for (int32_t i = 0; i < kVirtualKeyCount; ++i) {
    const VirtualKey& k = g_VirtualKeys[i];
    if ((k.flags & kVirtualKeyInUse) == 0) continue;
    // Records from 32 on get no bit, which also avoids a shift by the full width of the mask.
    uint32_t bit = i < kVirtualKeyTouchable ? 1u << i : 0;
    bool now = (mask & bit) != 0, edge = (changed & bit) != 0;
    // A nonzero key takes precedence even when it is out of range; the mouse button is then not
    // considered.
    if (k.key != 0) {
      if (k.key > 0 && k.key < kKeyCount) Feed(s.keyDown[k.key], s.keyPressed[k.key], s.keyReleased[k.key], now, edge);
    } else if (k.mouseButton >= 1 && k.mouseButton <= kMouseButtons) {
      int32_t b = k.mouseButton - 1;
      Feed(s.mouseDown[b], s.mousePressed[b], s.mouseReleased[b], now, edge);
    }
  }
  g_VirtualKeyTouchMask = mask;
}

// Does not reserve the record: until the caller sets its flags, the next call returns the same
// one.
VirtualKey* IO_FindFreeVirtualKey() {
  if (g_VirtualKeys == nullptr) return nullptr;
  for (int32_t i = 0; i < kVirtualKeyCount; ++i)
    if (g_VirtualKeys[i].flags == 0) return &g_VirtualKeys[i];
  return nullptr;
}

void IO_DeleteVirtualKey(int32_t index) {
  if (g_VirtualKeys != nullptr && index >= 0 && index < kVirtualKeyCount) g_VirtualKeys[index].flags = 0;
}

void IO_ClearVirtualKeys() {
  if (g_VirtualKeys == nullptr) return;
  for (int32_t i = 0; i < kVirtualKeyCount; ++i) g_VirtualKeys[i].flags = 0;
}

void IO_LoadVirtualButtons(CIniFile* ini) {
  if (ini == nullptr) return;
  int32_t count = ini->ReadInt("IO_VIRTUAL_BUTTONS", "NUM_BUTTONS", 0);
  if (count <= 0) return;
  // Start-up reads "options.ini" before the input starts: the table is made here so the buttons count.
  IO_CreateVirtualKeys();
  for (int32_t n = 0; n < count; ++n) {
    VirtualKey* k = IO_FindFreeVirtualKey();
    if (k == nullptr) break;  // a full table takes no more, however many sections the file names
    char section[32];
    std::snprintf(section, sizeof section, "IO_BUTTON_%d", n);
    int32_t x = ini->ReadInt(section, "X", 0), y = ini->ReadInt(section, "Y", 0);
    int32_t w = ini->ReadInt(section, "W", 0), h = ini->ReadInt(section, "H", 0);
    // In use but not visible, so these buttons react to touches without being drawn.
    k->flags = kVirtualKeyInUse;
    k->left = x;
    k->top = y;
    k->width = w;
    k->height = h;
    // Added in 64 bits and clamped, so x = 2147483647 with a width of 10 stays at the maximum
    // instead of overflowing.
    k->right = Saturate(static_cast<int64_t>(x) + w);
    k->bottom = Saturate(static_cast<int64_t>(y) + h);
    k->u = ini->ReadInt(section, "U", 0);
    k->v = ini->ReadInt(section, "V", 0);
    k->key = ButtonKey(ini->ReadString(section, "KEY", nullptr));
    k->mouseButton = ButtonMouse(ini->ReadString(section, "BUTTON", nullptr));
  }
}
