// Drawing the visible virtual keys over the finished frame: opaque white rectangles, placed from GUI-layer
// coordinates into the window through the letterbox.
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Overlay.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_VirtualKeys.h"
#include "Files/Room/Room_DrawSurface.h"

// Counts the visible keys, reserves six vertices for each, then maps every visible rectangle from
// GUI units to window pixels and writes it as two triangles. The early returns all come before
// GR_Overlay_Begin2D, so each begin is matched by its end.
void IO_DrawVirtualKeys() {
  if (g_VirtualKeys == nullptr) return;
  int32_t visible = 0;
  for (int32_t i = 0; i < kVirtualKeyCount; ++i)
    if ((g_VirtualKeys[i].flags & kVirtualKeyVisible) != 0) ++visible;
  if (visible == 0) return;
  // A GUI size of -1 means unset, and the client size stands in for it.
  float guiWidth = static_cast<float>(g_GuiSettings.width != -1 ? g_GuiSettings.width : g_ClientSize.width);
  float guiHeight = static_cast<float>(g_GuiSettings.height != -1 ? g_GuiSettings.height : g_ClientSize.height);
  if (guiWidth <= 0 || guiHeight <= 0) return;

  GR_Overlay_Begin2D();
  constexpr int32_t kTriangleList = 4;
  auto* v = static_cast<Vertex24*>(GR_Batch_Alloc(kTriangleList, nullptr, kLayoutTextured, 6 * visible));
  int32_t ox = 0, oy = 0, right = 0, bottom = 0;
  GR_Window_GetLetterbox(&ox, &oy, &right, &bottom);
  float width = static_cast<float>(g_ClientSize.width - 2 * ox),
        height = static_cast<float>(g_ClientSize.height - 2 * oy);
  // With a client width of 1280, ox 160 and a GUI width of 640, x = 320 maps to 0.5 * 960 + 160 =
  // 640.
  auto sx = [&](int32_t x) { return static_cast<float>(x) / guiWidth * width + static_cast<float>(ox); };
  auto sy = [&](int32_t y) { return static_cast<float>(y) / guiHeight * height + static_cast<float>(oy); };
  for (int32_t i = 0; i < kVirtualKeyCount; ++i) {
    const VirtualKey& key = g_VirtualKeys[i];
    // Must be the same test as the counting loop, since the batch holds exactly 6 * visible
    // vertices.
    if ((key.flags & kVirtualKeyVisible) == 0) continue;
    float x1 = sx(key.left), y1 = sy(key.top), x2 = sx(key.right), y2 = sy(key.bottom);
    const float corners[6][2] = {{x1, y1}, {x2, y1}, {x2, y2}, {x2, y2}, {x1, y2}, {x1, y1}};
    for (const auto& c : corners) *v++ = {c[0], c[1], 0.5f, 0xFFFFFFFFu, 0.0f, 0.0f};
  }
  GR_Overlay_End2D();
}
