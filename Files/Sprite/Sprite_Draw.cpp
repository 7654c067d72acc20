// Sprite drawing: a frame handed to its page entry or its own texture slot, after the test that skips
// sprites lying wholly outside the visible part of the room.
#include <cmath>

#include "Files/Animation/Animation_Main.h"
#include "Files/Base/VCL.h"
#include "Files/Debug/Debug_Profiler.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

// Puts one frame of a sprite on the target: as it is, scaled and turned, stretched, in part, tiled
// or spread over four corners. Each draw method leaves at once for a sprite without frames and
// wraps the frame number before using it, because the lookups index their arrays by it. Draw,
// DrawExt and DrawGeneral then drop sprites out of view, and the kind decides who draws. Bitmap
// frames go to the GR_TPE calls when the sprite has page entries, otherwise to the GR_Texture
// calls with a texture slot, and a false result is reported on the console.
float Radians(float degrees) { return static_cast<float>(static_cast<double>(degrees) * 3.1415927410125732 / 180.0); }

// Whether something within radius of (x, y) can touch the visible bounds; the vertical tests take
// radiusY, the horizontal ones radiusX.
bool MayShow(float radiusX, float radiusY, float x, float y) {
  const ViewBounds& b = g_ViewBounds;
  double rx = radiusX, ry = radiusY, px = x, py = y;
  // Touching the edge counts as visible. With b.x1 = 0 and radiusX = 16, a sprite at x = -16
  // passes (16 >= 16) and one at x = -20 fails (16 < 20). A NaN position fails too, since its
  // comparisons are false.
  return ry >= b.y1 - py && ry >= py - b.y2 && rx >= b.x1 - px && rx >= px - b.x2;
}

// A game's own surface has no view bounds to cull against; the application surface holds the views.
bool DrawingToSurface() { return g_SurfaceTarget[0] != -1 && g_SurfaceTarget[0] != g_ApplicationSurface; }

// The frame is not checked against the array, so callers pass it wrapped. The result can be null
// even with an array, as single entries may be null.
TexturePageEntry* EntryOf(const CSprite* sprite, int32_t frame) {
  return sprite->pageEntries != nullptr ? sprite->pageEntries[frame] : nullptr;
}
// Covers sprites that have fewer textures than frames: such a frame gives -1 instead of a read
// past the array. Only the upper end is tested, so the frame must not be negative.
int32_t SlotOf(const CSprite* sprite, int32_t frame) {
  return frame < sprite->textureCount ? sprite->textureIds[frame] : -1;
}

// A failed draw costs a console line and nothing more; the game goes on. The name can be null, for
// instance after a deleted slot is filled again, and must not reach %s that way.
void ReportFailure(const CSprite* sprite, bool drawn) {
  if (!drawn) g_Console->Output("Error attempting to draw sprite %s\n", sprite->name != nullptr ? sprite->name : "");
}

}  // namespace

// Vector sprites are drawn by the vector renderer; skeletal sprites draw their skeleton (the pose for the
// instance being drawn, Animation_Main.h).

void CSprite::Draw(int32_t frame, float x, float y) {
  ProfilerScope scope(kProfileSpriteDrawSimple);
  if (frameCount <= 0) return;
  frame = Sprite_WrapFrame(frame, frameCount);
  // View bounds mean nothing on a game's own surface, so the test is left out there.
  if (!DrawingToSurface() && g_NoViewCulling == 0) {
    auto r = static_cast<float>(boundingRadius);
    if (!MayShow(r, r, x, y)) return;
  }
  if (kind == kSpriteVector)
    DrawVector(frame, static_cast<float>(xOrigin), static_cast<float>(yOrigin), x, y, 1, 1, 0, 0xFFFFFFFFu, 1);
  if (kind == kSpriteSkeletal && skeleton != nullptr) skeleton->DrawFrame({frame, x, y, 1, 1, 0}, 0xFFFFFF, 1);
  if (kind != kSpriteBitmap) return;
  // The plain bitmap calls take no origin, so it is subtracted here: x = 100 with xOrigin = 16
  // puts the left edge at 84.
  float left = x - static_cast<float>(xOrigin), top = y - static_cast<float>(yOrigin);
  ReportFailure(this, pageEntries != nullptr ? GR_TPE_Draw(EntryOf(this, frame), left, top)
                                             : GR_Texture_Draw(SlotOf(this, frame), left, top));
}

void CSprite::DrawExt(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                      float alpha) {
  if (frameCount <= 0) return;
  ProfilerScope scope(kProfileSpriteDraw);
  frame = Sprite_WrapFrame(frame, frameCount);
  if (g_3DMode == 0 && g_NoViewCulling == 0 && kind != kSpriteSkeletal) {
    // Negative scales mirror the sprite, so the sign is dropped to keep the radius positive.
    float rx = std::fabs(static_cast<float>(boundingRadius * xscale));
    float ry = std::fabs(static_cast<float>(boundingRadius * yscale));
    // Rotation can swing the longer side into either direction, so the larger radius serves both
    // axes. A boundingRadius of 10 with scales 3 and -1 gives 30 and 10, and the test uses 30.
    float r = std::fmax(rx, ry);
    if (!MayShow(r, r, x, y)) return;
  }
  if (kind == kSpriteSkeletal && skeleton != nullptr)
    skeleton->DrawFrame({frame, x, y, xscale, yscale, angle}, colour, alpha);
  auto ox = static_cast<float>(xOrigin), oy = static_cast<float>(yOrigin);
  if (kind == kSpriteVector) DrawVector(frame, ox, oy, x, y, xscale, yscale, angle, colour, alpha);
  if (kind != kSpriteBitmap) return;
  // Only the bitmap calls get radians; the vector and skeletal calls above receive the angle
  // unconverted. 90 becomes about 1.5708.
  float a = Radians(angle);
  ReportFailure(this, pageEntries != nullptr
                          ? GR_TPE_DrawExt(EntryOf(this, frame), ox, oy, x, y, xscale, yscale, a, colour, alpha)
                          : GR_Texture_DrawExt(SlotOf(this, frame), ox, oy, x, y, xscale, yscale, a, colour, alpha));
}

void CSprite::DrawStretched(int32_t frame, float x, float y, float w, float h, uint32_t colour, float alpha) {
  if (frameCount <= 0 || kind == kSpriteSkeletal) return;
  frame = Sprite_WrapFrame(frame, frameCount);
  // Written as !(w > 0) so that NaN is refused along with zero and negative sizes. The width and
  // height tests keep the divisions below from dividing by zero.
  if (!(w > 0) || !(h > 0) || width <= 0 || height <= 0) return;
  // A sprite 32 wide stretched to w = 96 gets xscale 3.
  auto xscale = static_cast<float>(static_cast<double>(w) / width);
  auto yscale = static_cast<float>(static_cast<double>(h) / height);
  // The origin is not used: the frame's top-left corner lands on (x, y).
  if (kind == kSpriteVector) DrawVector(frame, 0, 0, x, y, xscale, yscale, 0, colour, alpha);
  if (kind != kSpriteBitmap) return;
  ReportFailure(this, pageEntries != nullptr
                          ? GR_TPE_DrawExt(EntryOf(this, frame), 0, 0, x, y, xscale, yscale, 0, colour, alpha)
                          : GR_Texture_DrawExt(SlotOf(this, frame), 0, 0, x, y, xscale, yscale, 0, colour, alpha));
}

void CSprite::DrawPart(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale,
                       float yscale, uint32_t colour, float alpha) {
  if (frameCount <= 0 || kind != kSpriteBitmap) return;
  frame = Sprite_WrapFrame(frame, frameCount);
  ReportFailure(
      this, pageEntries != nullptr
                ? GR_TPE_DrawPart(EntryOf(this, frame), left, top, w, h, x, y, xscale, yscale, 0, colour, alpha)
                : GR_Texture_DrawPart(SlotOf(this, frame), left, top, w, h, x, y, xscale, yscale, 0, colour, alpha));
}

void CSprite::DrawGeneral(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale,
                          float yscale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                          uint32_t colour4, float alpha) {
  if (frameCount <= 0) return;
  frame = Sprite_WrapFrame(frame, frameCount);
  if (!DrawingToSurface() && g_NoViewCulling == 0) {
    float rx = std::fabs(static_cast<float>(boundingRadius * xscale));
    float ry = std::fabs(static_cast<float>(boundingRadius * yscale));
    if (!MayShow(rx, ry, x, y)) return;
  }
  if (kind != kSpriteBitmap) return;
  float a = Radians(angle);
  ReportFailure(this, pageEntries != nullptr
                          ? GR_TPE_DrawGeneral(EntryOf(this, frame), left, top, w, h, x, y, xscale, yscale, a, colour1,
                                               colour2, colour3, colour4, alpha)
                          : GR_Texture_DrawGeneral(SlotOf(this, frame), left, top, w, h, x, y, xscale, yscale, a,
                                                   colour1, colour2, colour3, colour4, alpha));
}

void CSprite::DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileHorizontally,
                        bool tileVertically, float areaX, float areaY, float areaWidth, float areaHeight,
                        uint32_t colour, float alpha) {
  // No view test here: the copies repeat over an area, so the place of one copy does not tell
  // whether the others show.
  if (frameCount <= 0) return;
  frame = Sprite_WrapFrame(frame, frameCount);
  // Vector sprites tile both ways whatever the flags say.
  if (kind == kSpriteVector)
    DrawVectorTiled(frame, x, y, xscale, yscale, areaX, areaY, areaWidth, areaHeight, colour, alpha);
  if (kind != kSpriteBitmap) return;
  auto ox = static_cast<float>(xOrigin), oy = static_cast<float>(yOrigin);
  ReportFailure(this, pageEntries != nullptr
                          ? GR_TPE_DrawTiled(EntryOf(this, frame), ox, oy, x, y, xscale, yscale, tileHorizontally,
                                             tileVertically, areaX, areaY, areaWidth, areaHeight, colour, alpha)
                          : GR_Texture_DrawTiled(SlotOf(this, frame), ox, oy, x, y, xscale, yscale, tileHorizontally,
                                                 tileVertically, areaX, areaY, areaWidth, areaHeight, colour, alpha));
}

void CSprite::DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, float alpha) {
  // The four corners replace origin, scale and angle. There is no texture slot variant, so a
  // sprite without page entries draws nothing and reports nothing.
  if (frameCount <= 0 || kind != kSpriteBitmap || pageEntries == nullptr) return;
  frame = Sprite_WrapFrame(frame, frameCount);
  ReportFailure(this, GR_TPE_DrawPos(EntryOf(this, frame), x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha));
}
