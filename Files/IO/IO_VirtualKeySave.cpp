// The virtual keys' section of a saved game: s32 851, s32 record count (128), then per record s16 flags,
// s16 id and s32 left, top, right, bottom, width, height, u, v, key, mouse button.
#include <initializer_list>

#include "Files/Buffer/IBuffer.h"
#include "Files/IO/IO_VirtualKeys.h"

namespace {

constexpr int32_t kVirtualKeySaveVersion = 851;

}  // namespace

void IO_SaveVirtualKeys(IBuffer* buffer) {
  buffer->WriteNumber(kBufferS32, kVirtualKeySaveVersion);
  buffer->WriteNumber(kBufferS32, kVirtualKeyCount);
  for (int32_t i = 0; i < kVirtualKeyCount; ++i) {
    // Outside a run there is no table: the records of a new one are written.
    VirtualKey fresh{};
    fresh.id = static_cast<uint16_t>(i);
    const VirtualKey& k = g_VirtualKeys != nullptr ? g_VirtualKeys[i] : fresh;
    buffer->WriteNumber(kBufferS16, static_cast<int16_t>(k.flags));
    buffer->WriteNumber(kBufferS16, static_cast<int16_t>(k.id));
    for (int32_t n : {k.left, k.top, k.right, k.bottom, k.width, k.height, k.u, k.v, k.key, k.mouseButton})
      buffer->WriteNumber(kBufferS32, n);
  }
}

bool IO_LoadVirtualKeys(IBuffer* buffer) {
  int32_t version = 0, count = 0;
  if (!buffer->ReadS32(&version) || version != kVirtualKeySaveVersion) return false;
  if (!buffer->ReadS32(&count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    double flags = 0, id = 0;
    VirtualKey k{};
    bool ok = buffer->ReadNumber(kBufferS16, &flags) && buffer->ReadNumber(kBufferS16, &id);
    for (int32_t* n : {&k.left, &k.top, &k.right, &k.bottom, &k.width, &k.height, &k.u, &k.v, &k.key, &k.mouseButton})
      ok = ok && buffer->ReadS32(n);
    if (!ok) return false;
    // Records past the table's end are read and dropped.
    if (g_VirtualKeys == nullptr || i >= kVirtualKeyCount) continue;
    k.flags = static_cast<uint16_t>(static_cast<int16_t>(flags));
    k.id = static_cast<uint16_t>(static_cast<int16_t>(id));
    g_VirtualKeys[i] = k;
  }
  return true;
}
