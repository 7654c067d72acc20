// Virtual keys: up to 128 rectangles in GUI-layer coordinates that press a key, or a mouse button of
// device 0, while the mouse is down inside them. Scripts add and delete them; "options.ini" may describe
// some; a room change deletes them all.
#pragma once

#include <cstdint>

class CIniFile;
class IBuffer;

constexpr int32_t kVirtualKeyCount = 128;
// Only the first 32 records have a bit in the touch mask, so only they ever react.
constexpr int32_t kVirtualKeyTouchable = 32;
constexpr uint16_t kVirtualKeyInUse = 0x1;
constexpr uint16_t kVirtualKeyVisible = 0x2;

struct VirtualKey {
  uint16_t flags;  // 0: a free record
  uint16_t id;     // the record's own index; scripts hold id + 1
  int32_t left, top;
  int32_t right, bottom;  // exclusive
  int32_t width, height;
  int32_t u, v;         // texture coordinates from "options.ini"; nothing draws with them
  int32_t key;          // key code fed to the keyboard state; 0 none
  int32_t mouseButton;  // 1..3, fed to device 0 when key is 0
};

// The table, or null outside a run.
extern VirtualKey* g_VirtualKeys;
// The keys touched in the last update, one bit per record of the first 32; kept for the process.
extern uint32_t g_VirtualKeyTouchMask;

// Makes the table (128 free records, each with its id) unless "options.ini" has already made it this run.
void IO_CreateVirtualKeys();
void IO_FreeVirtualKeys();
// Applies the keys to the game-side state from the previous-frame pointer table: a touch shows as pressed
// in its first frame, held from the second, released in the frame it ends.
void IO_UpdateVirtualKeys();
// The first free record; null when the table is full or does not exist.
VirtualKey* IO_FindFreeVirtualKey();
// The visible keys drawn over the frame, after its passes and before the scene ends.
void IO_DrawVirtualKeys();
void IO_DeleteVirtualKey(int32_t index);
void IO_ClearVirtualKeys();
// The "IO_VIRTUAL_BUTTONS" section and its "IO_BUTTON_%d" sections; each button fills the next free
// record.
void IO_LoadVirtualButtons(CIniFile* ini);
// The saved-game section of the table: s32 851, s32 128, then per record s16 flags, s16 id and the ten
// words. Load gives false, having read one value, when that value is not 851, and false when the data ends;
// otherwise the records read replace the table's.
void IO_SaveVirtualKeys(IBuffer* buffer);
bool IO_LoadVirtualKeys(IBuffer* buffer);
