// The surface built-ins: making, freeing and resizing surfaces, aiming drawing at them, drawing them, reading
// their pixels, copying between them and saving them as PNG files.
#include <algorithm>
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Room/Room_DrawSurface.h"
#include "Files/Room/Room_Main.h"
#include "Platform/MemoryManager.h"

namespace {

// The largest width or height surface_resize takes. F_SurfaceResize compares the unconverted
// doubles with it, so 8192 passes and 8193 is refused.
constexpr int32_t kLargestSurface = 8192;

// Brings the global draw alpha, a number on a 0 to 255 scale, to the 0 to 1 scale the drawing
// calls take: 255 gives 1.0 and 51 gives 0.2. It serves the built-ins whose script arguments carry
// no alpha of their own.
float DrawAlpha() { return static_cast<float>(g_DrawAlpha) / 255.0f; }

// The surface argument; false, after the message, when it names no surface.
bool Existing(int32_t id) {
  if (GR_Surface_Exists(id)) return true;
  Error_Runtime("Trying to use non-existing surface.", false);
  return false;
}

// Both sizes are tested before anything is made. On a bad size no result is written, so the script
// sees whatever value the caller put in result beforehand.
void F_SurfaceCreate(ScriptValue* result, const BuiltInArgs& a) {
  if (a.Real(0) <= 0.0 || a.Real(1) <= 0.0) {
    Error_Runtime("Invalid surface dimensions", false);
    return;
  }
  Function_ReturnReal(result, GR_Surface_Create(a.Round(0), a.Round(1), -1));
}

// The arguments are not looked at: any call raises the message and then answers -1.
void F_SurfaceCreateExt(ScriptValue* result, const BuiltInArgs&) {
  Error_Runtime("surface_create_ext() not supported", false);
  Function_ReturnReal(result, -1.0);
}

// Checks in a fixed order: count, types, sizes, then the id. The count comes first because the
// type test reads arguments 0 to 2. A refused call writes no result; an accepted one answers 1 or
// 0.
void F_SurfaceResize(ScriptValue* result, const BuiltInArgs& a) {
  if (a.Count() != 3) {
    Error_Runtime("Invalid argument count", false);
    return;
  }
  if (!a.IsReal(0) || !a.IsReal(1) || !a.IsReal(2)) {
    Error_Runtime("Invalid arguments", false);
    return;
  }
  const double w = a.Real(1), h = a.Real(2);
  // The range is tested on the doubles, so a huge value such as 1e12 is refused before Trunc has
  // to fit it into 32 bits.
  if (w <= 0.0 || h <= 0.0 || w > kLargestSurface || h > kLargestSurface) {
    Error_Runtime("Invalid surface dimensions", false);
    return;
  }
  // Fractions are cut off here, not rounded as in surface_create: a width of 100.9 becomes 100.
  const int32_t id = a.Trunc(0), width = a.Trunc(1), height = a.Trunc(2);
  // The application surface takes its own path, ahead of the existence test. Only the wish and the
  // new size are stored, so the 1 answered here means that the request was noted; code that reads
  // the surface's size straight afterwards must not count on the new one.
  if (id == g_ApplicationSurface) {
    // The room drawing re-creates it at its next frame.
    g_AppSurface.resizeRequested = 1;
    g_AppSurface.resizeWidth = width;
    g_AppSurface.resizeHeight = height;
    Function_ReturnReal(result, 1.0);
    return;
  }
  if (!GR_Surface_Exists(id)) {
    Error_Runtime("Surface does not exist", false);
    return;
  }
  Function_ReturnReal(result, GR_Surface_Resize(id, width, height) ? 1.0 : 0.0);
}

// The quiet test: unlike Existing, it raises no message, so a script can ask about any id.
void F_SurfaceExists(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, GR_Surface_Exists(a.Round(0)) ? 1.0 : 0.0);
}
// Goes straight to the graphics layer without the Existing test, so this function raises no
// message about the id itself.
void F_SurfaceFree(ScriptValue*, const BuiltInArgs& a) { GR_Surface_Free(a.Round(0), false); }
// The two size getters skip Existing as well; what an unknown id answers is decided by the
// graphics layer.
void F_SurfaceGetWidth(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, GR_Surface_GetWidth(a.Round(0)));
}
void F_SurfaceGetHeight(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, GR_Surface_GetHeight(a.Round(0)));
}
// The pointer handed to the script is a texture id widened to pointer size, not an address, and
// must not be dereferenced. It is the same number that ReadRect and Copy give to
// GR_Texture_GetRecord to reach the device texture.
void F_SurfaceGetTexture(ScriptValue* result, const BuiltInArgs& a) {
  ScriptValue_InitPointer(result, reinterpret_cast<void*>(static_cast<intptr_t>(GR_Surface_GetTexture(a.Round(0)))));
}
// The target calls turn success into the real 1 and failure into 0, so a script can test whether
// its drawing was redirected.
void F_SurfaceSetTarget(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, GR_Surface_SetTarget(a.Round(0)) ? 1.0 : 0.0);
}
void F_SurfaceSetTargetExt(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, GR_Surface_SetTargetExt(a.Round(0), a.Round(1)) ? 1.0 : 0.0);
}
void F_SurfaceResetTarget(ScriptValue* result, const BuiltInArgs&) {
  Function_ReturnReal(result, GR_Surface_ResetTarget() ? 1.0 : 0.0);
}

// Drawing.
void F_DrawSurface(ScriptValue*, const BuiltInArgs& a) {
  // The existence test guards each draw built-in: an unknown id gives the message and the draw is
  // skipped. Positions are passed on in single precision.
  if (Existing(a.Round(0))) GR_Surface_Draw(a.Round(0), a.Float(1), a.Float(2));
}
// The colour is rounded as a signed number and then cast to unsigned, which keeps its bits; the
// other arguments after the id stay fractional.
void F_DrawSurfaceExt(ScriptValue*, const BuiltInArgs& a) {
  if (Existing(a.Round(0)))
    GR_Surface_DrawExt(a.Round(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5),
                       static_cast<uint32_t>(a.Round(6)), a.Float(7));
}
// The short form of the stretched draw: white (0xFFFFFF) and the global draw alpha take the places
// of the colour and alpha that the Ext form reads from arguments 5 and 6.
void F_DrawSurfaceStretched(ScriptValue*, const BuiltInArgs& a) {
  if (Existing(a.Round(0)))
    GR_Surface_DrawStretchedExt(a.Round(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), 0xFFFFFF, DrawAlpha());
}
void F_DrawSurfaceStretchedExt(ScriptValue*, const BuiltInArgs& a) {
  if (Existing(a.Round(0)))
    GR_Surface_DrawStretchedExt(a.Round(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4),
                                static_cast<uint32_t>(a.Round(5)), a.Float(6));
}
// Calls the same routine as the Ext form, with both scales at 1 so that the part keeps its size,
// and with white and the global draw alpha for colour and alpha.
void F_DrawSurfacePart(ScriptValue*, const BuiltInArgs& a) {
  if (Existing(a.Round(0)))
    GR_Surface_DrawPartExt(a.Round(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), 1.0f,
                           1.0f, 0xFFFFFF, DrawAlpha());
}
void F_DrawSurfacePartExt(ScriptValue*, const BuiltInArgs& a) {
  if (Existing(a.Round(0)))
    GR_Surface_DrawPartExt(a.Round(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6),
                           a.Float(7), a.Float(8), static_cast<uint32_t>(a.Round(9)), a.Float(10));
}
// Arguments 10 to 13 are four separate colours, each rounded and cast on its own, and argument 14
// is one alpha for the whole draw.
void F_DrawSurfaceGeneral(ScriptValue*, const BuiltInArgs& a) {
  if (Existing(a.Round(0)))
    GR_Surface_DrawGeneral(a.Round(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6),
                           a.Float(7), a.Float(8), a.Float(9), static_cast<uint32_t>(a.Round(10)),
                           static_cast<uint32_t>(a.Round(11)), static_cast<uint32_t>(a.Round(12)),
                           static_cast<uint32_t>(a.Round(13)), a.Float(14));
}
// The common body of both tiled built-ins, which differ only in where scale, colour and alpha come
// from. The area handed over for tiling starts at 0, 0 and has the running room's size; without a
// running room it is 0 by 0.
void DrawTiled(const BuiltInArgs& a, float xScale, float yScale, uint32_t colour, float alpha) {
  if (!Existing(a.Round(0))) return;
  const float roomWidth = g_RunRoom != nullptr ? static_cast<float>(g_RunRoom->m_width) : 0.0f;
  const float roomHeight = g_RunRoom != nullptr ? static_cast<float>(g_RunRoom->m_height) : 0.0f;
  GR_Surface_DrawTiledExt(a.Round(0), a.Float(1), a.Float(2), xScale, yScale, true, true, 0.0f, 0.0f, roomWidth,
                          roomHeight, colour, alpha);
}
void F_DrawSurfaceTiled(ScriptValue*, const BuiltInArgs& a) { DrawTiled(a, 1.0f, 1.0f, 0xFFFFFF, DrawAlpha()); }
void F_DrawSurfaceTiledExt(ScriptValue*, const BuiltInArgs& a) {
  DrawTiled(a, a.Float(3), a.Float(4), static_cast<uint32_t>(a.Round(5)), a.Float(6));
}

// A new block of w x h pixels (bytes B, G, R, A) of the surface's rectangle, zero wherever the rectangle lies
// outside the surface (on every side: the texture read-back moves a rectangle that starts left of or above
// it); null when it cannot be read.
uint8_t* ReadRect(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
  // The caller owns the returned block and must give it back with MemoryManager_Free. PixelOf and
  // Save do so after their last use of it.
  CDeviceTexture* texture = GR_Texture_GetRecord(GR_Surface_GetTexture(id));
  if (texture == nullptr || w <= 0 || h <= 0) return nullptr;
  // Clips the rectangle to the texture. With x = -2 and w = 5 on a texture 10 wide, left is 0 and
  // right is 3, so 3 columns are read. The sums are made in 64 bits because x + w could overflow
  // 32 bits for a large x.
  const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
  const int64_t right = std::min<int64_t>(static_cast<int64_t>(x) + w, GR_D3D_TextureWidth(texture));
  const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(y) + h, GR_D3D_TextureHeight(texture));
  // The block has the full size asked for, not the clipped one, and must start out as zeros: the
  // margins around the copied part are not written afterwards.
  auto* block = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 4, true));
  // A rectangle wholly outside the surface is not a failure; it gives a block of zeros, whereas
  // null means that no read was possible.
  if (right <= left || bottom <= top) return block;
  const auto cw = static_cast<int32_t>(right - left), ch = static_cast<int32_t>(bottom - top);
  uint8_t* inside = GR_D3D_ReadTexture(texture, static_cast<int32_t>(left), static_cast<int32_t>(top), cw, ch);
  if (inside == nullptr) {
    MemoryManager_Free(block);
    return nullptr;
  }
  // Rows of the clipped read lie cw pixels apart, rows of the block w pixels apart, so each is
  // copied separately and shifted by the part cut off. With x = -2, y = -1 and w = 5, row 0 goes
  // to pixel (1 + 0) x 5 + 2 = 7, byte 28.
  for (int32_t row = 0; row < ch; ++row)
    std::memcpy(block + ((static_cast<size_t>(top - y) + row) * w + static_cast<size_t>(left - x)) * 4,
                inside + static_cast<size_t>(row) * cw * 4, static_cast<size_t>(cw) * 4);
  MemoryManager_Free(inside);
  return block;
}

// Pixels: read-backs give bytes B, G, R, A; scripts get alpha x 2^24 + 0xBBGGRR.
uint32_t PixelOf(const BuiltInArgs& a) {
  const int32_t id = a.Round(0);
  if (!Existing(id)) return 0;
  uint8_t* block = ReadRect(id, Real_RoundInt32(a.Float(1)), Real_RoundInt32(a.Float(2)), 1, 1);
  if (block == nullptr) return 0;
  // The bytes 1, 2, 3, 255 (B, G, R, A) give 0xFF010203, which is 4278256131. Each shifted byte is
  // made unsigned first, since 255 moved up by 24 bits does not fit a signed int.
  const uint32_t pixel = static_cast<uint32_t>(block[3]) << 24 | static_cast<uint32_t>(block[0]) << 16 |
                         static_cast<uint32_t>(block[1]) << 8 | block[2];
  MemoryManager_Free(block);
  return pixel;
}
void F_SurfaceGetPixelExt(ScriptValue* result, const BuiltInArgs& a) { Function_ReturnReal(result, PixelOf(a)); }
// The mask drops the alpha byte, so 0xFF010203 is answered as 0x010203.
void F_SurfaceGetPixel(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, PixelOf(a) & 0xFFFFFFu);
}

// Expects ids that the callers have already put through Existing. The rectangle is passed on as
// given, without clipping here.
void Copy(int32_t destination, int32_t x, int32_t y, int32_t source, int32_t sx, int32_t sy, int32_t w, int32_t h) {
  CDeviceTexture* to = GR_Texture_GetRecord(GR_Surface_GetTexture(destination));
  CDeviceTexture* from = GR_Texture_GetRecord(GR_Surface_GetTexture(source));
  GR_D3D_CopyTexture(to, x, y, from, sx, sy, w, h);
}
void F_SurfaceCopy(ScriptValue*, const BuiltInArgs& a) {
  // The destination is tested first and the test stops at the first failure, so two bad ids give
  // one message.
  if (!Existing(a.Round(0)) || !Existing(a.Round(3))) return;
  // The whole source is taken: its corner 0, 0 and its current width and height.
  Copy(a.Round(0), a.Round(1), a.Round(2), a.Round(3), 0, 0, GR_Surface_GetWidth(a.Round(3)),
       GR_Surface_GetHeight(a.Round(3)));
}
void F_SurfaceCopyPart(ScriptValue*, const BuiltInArgs& a) {
  if (!Existing(a.Round(0)) || !Existing(a.Round(3))) return;
  Copy(a.Round(0), a.Round(1), a.Round(2), a.Round(3), a.Round(4), a.Round(5), a.Round(6), a.Round(7));
}

// A file name that is not a text counts as empty.
void Save(const BuiltInArgs& a, int32_t x, int32_t y, int32_t w, int32_t h) {
  const int32_t id = a.Round(0);
  if (!Existing(id)) return;
  const char* name = a.Text(1);
  if (name == nullptr || name[0] == '\0') {
    Error_Runtime("Trying to save surface to empty image file name.", false);
    return;
  }
  if (w <= 0 || h <= 0) return;
  uint8_t* pixels = ReadRect(id, x, y, w, h);
  if (pixels == nullptr) return;
  // The read-back is in B, G, R, A order while PNG stores red first, so the two bytes are swapped
  // in place. The count is in pixels, not bytes.
  Graphics_SwapRedBlue(pixels, w * h);
  write_png_file(name, pixels, w, h);
  MemoryManager_Free(pixels);
}
void F_SurfaceSave(ScriptValue*, const BuiltInArgs& a) {
  // The size is asked for before Save tests the id, but Save stops at a missing surface before it
  // uses either number.
  Save(a, 0, 0, GR_Surface_GetWidth(a.Round(0)), GR_Surface_GetHeight(a.Round(0)));
}
void F_SurfaceSavePart(ScriptValue*, const BuiltInArgs& a) { Save(a, a.Round(2), a.Round(3), a.Round(4), a.Round(5)); }

// The screen: the current target (the application surface while the room's views draw) over the screen
// size; whatever lies beyond the target reads as zero. Alpha is forced to 255.
void SaveScreen(const BuiltInArgs& a, int32_t x, int32_t y, int32_t w, int32_t h) {
  const char* name = a.Text(0);
  if (name == nullptr || name[0] == '\0') {
    Error_Runtime("Trying to save screen to empty image file name.", false);
    return;
  }
  int32_t screenWidth, screenHeight;
  GR_GetScreenSize(&screenWidth, &screenHeight);
  // Cuts off what lies left of or above the screen: x = -10 with w = 100 becomes x = 0 with w =
  // 90. The width must be reduced before x is set to 0. The image itself gets smaller here,
  // whereas Save keeps the size asked for and fills with zeros.
  if (x < 0) w += x, x = 0;
  if (y < 0) h += y, y = 0;
  // Cuts the right and bottom edges: on a screen 640 wide, x = 600 with w = 100 leaves 40. A
  // rectangle wholly outside ends below 1 and is dropped by the next test.
  w = std::min(w, screenWidth - x);
  h = std::min(h, screenHeight - y);
  if (w < 1 || h < 1) return;
  // Passed by address, so the read can report a smaller size than asked for when the target does
  // not cover the rectangle. The copy below relies on neither number growing, because pixels has
  // room for w x h only.
  int32_t readWidth = w, readHeight = h;
  uint8_t* read = GR_D3D_ReadScreen(screenWidth, screenHeight, x, y, &readWidth, &readHeight);
  if (read == nullptr) return;
  auto* pixels = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 4, true));
  // The read rows are readWidth pixels apart and the image rows w pixels apart, hence the copy by
  // rows. What the read did not cover keeps the zeros of the new block.
  for (int32_t row = 0; row < readHeight; ++row)
    std::memcpy(pixels + static_cast<size_t>(row) * w * 4, read + static_cast<size_t>(row) * readWidth * 4,
                static_cast<size_t>(readWidth) * 4);
  MemoryManager_Free(read);
  Graphics_SwapRedBlue(pixels, w * h);
  // Runs over the whole image, so the part beyond the target is saved as opaque black, not as
  // transparent.
  Graphics_FillAlpha(pixels, w * h);
  write_png_file(name, pixels, w, h);
  MemoryManager_Free(pixels);
}
void F_ScreenSave(ScriptValue*, const BuiltInArgs& a) {
  int32_t screenWidth, screenHeight;
  GR_GetScreenSize(&screenWidth, &screenHeight);
  SaveScreen(a, 0, 0, screenWidth, screenHeight);
}
void F_ScreenSavePart(ScriptValue*, const BuiltInArgs& a) {
  SaveScreen(a, a.Round(1), a.Round(2), a.Round(3), a.Round(4));
}

// Script name, bound function and argument count. Where a function reads arguments, the count is
// one more than the highest index it uses: draw_surface_general reads up to argument 14 and has
// 15. A change to a function's arguments needs the same change here.
const BuiltInRegistration kSurfaceBuiltIns[] = {
    {"screen_save", Function_Bind<F_ScreenSave>, 1},
    {"screen_save_part", Function_Bind<F_ScreenSavePart>, 5},
    {"surface_create", Function_Bind<F_SurfaceCreate>, 2},
    {"surface_create_ext", Function_Bind<F_SurfaceCreateExt>, 3},
    {"surface_resize", Function_Bind<F_SurfaceResize>, 3},
    {"surface_free", Function_Bind<F_SurfaceFree>, 1},
    {"surface_exists", Function_Bind<F_SurfaceExists>, 1},
    {"surface_get_width", Function_Bind<F_SurfaceGetWidth>, 1},
    {"surface_get_height", Function_Bind<F_SurfaceGetHeight>, 1},
    {"surface_get_texture", Function_Bind<F_SurfaceGetTexture>, 1},
    {"surface_set_target", Function_Bind<F_SurfaceSetTarget>, 1},
    {"surface_set_target_ext", Function_Bind<F_SurfaceSetTargetExt>, 2},
    {"surface_reset_target", Function_Bind<F_SurfaceResetTarget>, 0},
    {"draw_surface", Function_Bind<F_DrawSurface>, 3},
    {"draw_surface_ext", Function_Bind<F_DrawSurfaceExt>, 8},
    {"draw_surface_stretched", Function_Bind<F_DrawSurfaceStretched>, 5},
    {"draw_surface_stretched_ext", Function_Bind<F_DrawSurfaceStretchedExt>, 7},
    {"draw_surface_part", Function_Bind<F_DrawSurfacePart>, 7},
    {"draw_surface_part_ext", Function_Bind<F_DrawSurfacePartExt>, 11},
    {"draw_surface_tiled", Function_Bind<F_DrawSurfaceTiled>, 3},
    {"draw_surface_tiled_ext", Function_Bind<F_DrawSurfaceTiledExt>, 7},
    {"draw_surface_general", Function_Bind<F_DrawSurfaceGeneral>, 15},
    {"surface_getpixel", Function_Bind<F_SurfaceGetPixel>, 3},
    {"surface_getpixel_ext", Function_Bind<F_SurfaceGetPixelExt>, 3},
    {"surface_save", Function_Bind<F_SurfaceSave>, 2},
    {"surface_save_part", Function_Bind<F_SurfaceSavePart>, 6},
    {"surface_copy", Function_Bind<F_SurfaceCopy>, 4},
    {"surface_copy_part", Function_Bind<F_SurfaceCopyPart>, 8},
};

}  // namespace

// Hands the whole table over for registration; a new surface built-in needs only a row above, no
// further call.
void Function_GraphicsSurface_Init() { Function_RegisterTable(kSurfaceBuiltIns); }
