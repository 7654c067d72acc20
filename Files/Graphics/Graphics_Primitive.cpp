// Points, lines, triangles, rectangles, ellipses, rounded rectangles, arrows, buttons, health bars and the
// user primitive, written straight into batcher memory; with the colour helpers and the circle tables.
#include "Files/Graphics/Graphics_Primitive.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_Error.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Support/Support_Colour.h"
#include "Files/Support/Support_Convert.h"

// Shapes become vertices at depth g_DrawDepth, written straight into the memory GR_Batch_Alloc
// hands out, so the count asked for must equal the count written. Calls without colour arguments
// use g_DrawColour, which is kept packed as ARGB; calls with them take script colours 0xBBGGRR and
// pack them with g_DrawAlpha or, in the user primitive, an alpha of their own. Curved shapes read
// the circle tables, so GR_Draw_Init must run before the first of them. The user primitive is
// gathered in g_Primitive between Begin and End and reaches the batch as one copy.
uint32_t g_DrawColour = 0xFF000000u;
// The same 0..255 value sits in the top byte of g_DrawColour; it is held apart so that calls with
// their own colours can pack it too.
uint32_t g_DrawAlpha = 255;
// Added to both ends of points and lines, but only to the right and bottom edges of a filled
// rectangle: with the start value a fill from 0 to 9 reaches 10 and is ten units wide.
float g_PixelOffset[2] = {1.0f, 1.0f};
int32_t g_CirclePrecision = 24;
// 65 entries hold the highest precision, 64, plus the closing entry at a full turn.
float g_CircleCos[65], g_CircleSin[65];
// Kind 0 makes GR_Primitive_End draw nothing until a Begin has set a real kind.
UserPrimitive g_Primitive = {0, 0, -1, nullptr, 0.0f, 0.0f, {}};

namespace {

// These are Direct3D's own primitive type numbers; 5, the triangle strip, is not used by the
// shapes here but is accepted from the user primitive.
constexpr int32_t kPointList = 1, kLineList = 2, kLineStrip = 3, kTriangleList = 4, kTriangleFan = 6;

// The layout constant must agree with the vertex type of the cast, since the batch returns untyped
// memory.
Vertex16* Alloc16(int32_t type, int32_t count) {
  return static_cast<Vertex16*>(GR_Batch_Alloc(type, nullptr, kLayoutColour, count));
}

Vertex24* Alloc24(int32_t type, int32_t count) {
  return static_cast<Vertex24*>(GR_Batch_Alloc(type, nullptr, kLayoutTextured, count));
}

void Put(Vertex16* v, float x, float y, uint32_t colour) { *v = {x, y, g_DrawDepth, colour}; }
// The uv are still written, because the layout carries them even when no texture is given.
void Put(Vertex24* v, float x, float y, uint32_t colour) { *v = {x, y, g_DrawDepth, colour, 0.0f, 0.0f}; }

bool IsWhole(float value) { return std::floor(value) == value; }

// Edges of the colour rectangle and the rounded rectangle that fall on whole numbers move just past them.
float NudgeWhole(float value) { return IsWhole(value) ? value + 0.01f : value; }

// The fabs on the radii lets the corners come in any order. An outline takes p + 1 points and
// ignores the centre colour; a fill takes p separate triangles around the centre. At precision 24
// that is 25 or 72 vertices.
void EllipseCore(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline) {
  float cx = (x1 + x2) / 2.0f, cy = (y1 + y2) / 2.0f;
  float rx = std::fabs(x1 - x2) / 2.0f, ry = std::fabs(y1 - y2) / 2.0f;
  int32_t p = g_CirclePrecision;
  if (outline) {
    Vertex24* v = Alloc24(kLineStrip, p + 1);
    for (int32_t i = 0; i <= p; ++i) Put(&v[i], g_CircleCos[i] * rx + cx, g_CircleSin[i] * ry + cy, edge);
    return;
  }
  Vertex24* v = Alloc24(kTriangleList, 3 * p);
  for (int32_t i = 0; i < p; ++i) {
    Put(v++, cx, cy, centre);
    Put(v++, g_CircleCos[i] * rx + cx, g_CircleSin[i] * ry + cy, edge);
    // On the last pass i + 1 is p, the table entry at a full turn, which closes the ring.
    Put(v++, g_CircleCos[i + 1] * rx + cx, g_CircleSin[i + 1] * ry + cy, edge);
  }
}

// The vertices are the centre, four arcs of q + 1 points and a closing point: 1 + 4 * (q + 1) + 1
// = p + 6. At precision 24, q is 6, each arc has 7 points and the total is 30. This holds only
// while p is a multiple of 4.
void RoundRectCore(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight, uint32_t centre,
                   uint32_t edge, bool outline) {
  float w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
  // Corner sizes are full widths, not radii. One larger than the shape would make iw or ih
  // negative and the arc centres would cross over.
  if (cornerWidth > w) cornerWidth = w;
  if (cornerHeight > h) cornerHeight = h;
  float cx = (x1 + x2) / 2.0f, cy = (y1 + y2) / 2.0f;
  // Distance from the middle to the arc centres: a width of 100 with corners of 20 gives 50 - 10 =
  // 40, and the arc's radius of 10 then reaches the edge at 50.
  float iw = w / 2.0f - cornerWidth / 2.0f, ih = h / 2.0f - cornerHeight / 2.0f;
  int32_t p = g_CirclePrecision, q = p / 4;
  Vertex24* v = Alloc24(outline ? kLineStrip : kTriangleFan, p + 6);
  Put(&v[0], cx, cy, centre);
  int32_t n = 1;
  // Four quarter arcs, each around its own corner centre; the boundary angles come twice, once for each
  // arc, which draws the straight sides between them.
  const float centres[4][2] = {{cx + iw, cy + ih}, {cx - iw, cy + ih}, {cx - iw, cy - ih}, {cx + iw, cy - ih}};
  for (int32_t arc = 0; arc < 4; ++arc) {
    for (int32_t i = arc * q; i <= (arc + 1) * q; ++i)
      Put(&v[n++], g_CircleCos[i] * cornerWidth / 2.0f + centres[arc][0],
          g_CircleSin[i] * cornerHeight / 2.0f + centres[arc][1], edge);
  }
  // Here n is p + 5, the last slot allocated, and repeating the first arc point closes the shape.
  v[n] = v[1];
  if (outline) v[0] = v[1];  // the outline never visits the centre
}

void SwapIfReversed(float* a, float* b) {
  if (*a > *b) std::swap(*a, *b);
}

}  // namespace

// Swaps red and blue and ignores the top byte of the colour: script red 0x0000FF with alpha 255
// becomes 0xFFFF0000. The alpha must already lie in 0..255, since higher bits are shifted out.
uint32_t GR_MakeARGB(uint32_t colour, uint32_t alpha) {
  return (alpha << 24) | ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
}

// The product is truncated, not rounded, so 0.5 gives 127; the clamp comes after the conversion.
uint32_t Colour_MakeARGB(uint32_t colour, float alpha) {
  int32_t a = Real_TruncInt32(alpha * 255.0f);
  if (a >= 256) a = 255;
  if (a < 0) a = 0;
  return GR_MakeARGB(colour, static_cast<uint32_t>(a));
}

// Clamps before converting, so the multiplication only sees values within 0..1.
uint32_t GR_AlphaToByte(float alpha) {
  if (alpha > 1.0f) return 255;
  if (alpha < 0.0f) return 0;
  return static_cast<uint32_t>(Real_TruncInt64(alpha * 255.0f));
}

// Red goes in the lowest byte, the order GR_MakeARGB expects: (255, 128, 0) gives 0x0080FF.
uint32_t GR_MakeColourRGB(uint8_t red, uint8_t green, uint8_t blue) {
  return static_cast<uint32_t>(red) | (static_cast<uint32_t>(green) << 8) | (static_cast<uint32_t>(blue) << 16);
}

// The mask leaves a plain 24-bit script colour, without whatever the merge put in the top byte.
uint32_t GR_MergeColour(uint32_t a, uint32_t b, float amount) {
  return static_cast<uint32_t>(Colour_Merge(static_cast<int32_t>(a), static_cast<int32_t>(b), amount)) & 0xFFFFFFu;
}

float GR_Floor(float value) { return std::floor(value); }

// Only the colour part changes; the alpha set earlier is packed in again.
void GR_Draw_SetColour(uint32_t colour) { g_DrawColour = GR_MakeARGB(colour, g_DrawAlpha); }

// Updates both copies of the alpha and keeps the colour bits, so colour and alpha can be set in
// either order.
void GR_Draw_SetAlpha(float alpha) {
  if (alpha < 0.0f) alpha = 0.0f;
  if (alpha > 1.0f) alpha = 1.0f;
  g_DrawAlpha = static_cast<uint32_t>(Real_TruncInt64(alpha * 255.0f));
  g_DrawColour = (g_DrawColour & 0x00FFFFFFu) | (g_DrawAlpha << 24);
}

// Swaps back to script order but leaves the alpha in the top byte: opaque red comes back as
// 0xFF0000FF. Handing that to GR_Draw_SetColour is fine, as the top byte is ignored there.
uint32_t GR_Draw_GetColour() {
  uint32_t c = g_DrawColour;
  return (g_DrawAlpha << 24) | ((c >> 16) & 0xFFu) | (c & 0xFF00u) | ((c & 0xFFu) << 16);
}

// Returns the stored byte, not the value that was set: 0.5 is kept as 127 and read back as about
// 0.498.
float GR_Draw_GetAlpha() { return static_cast<float>(g_DrawAlpha) / 255.0f; }

void GR_Draw_Clear(uint32_t colour) { GR_D3D_Clear(colour, 1.0f, 0, 7); }

// The alpha is OR-ed in, so the colour must arrive with its top byte clear.
void GR_Draw_ClearAlpha(uint32_t colour, float alpha) { GR_Draw_Clear(colour | (GR_AlphaToByte(alpha) << 24)); }

void GR_Draw_SetCirclePrecision(int32_t precision) {
  if (precision < 4) precision = 4;
  if (precision > 64) precision = 64;
  // Rounds down to a multiple of 4, so 30 becomes 28, because the rounded rectangle splits the
  // circle into four equal arcs. The clamp before it keeps the result within 4..64.
  precision &= ~3;
  g_CirclePrecision = precision;
  // The loop includes i == precision, so that shapes can read entry i + 1 without wrapping round.
  for (int32_t i = 0; i <= precision; ++i) {
    float angle = static_cast<float>(i * 2 * 3.14159265358979 / precision);
    g_CircleCos[i] = std::cos(angle);
    g_CircleSin[i] = std::sin(angle);
  }
}

void GR_Draw_Init() { GR_Draw_SetCirclePrecision(24); }

void GR_Draw_Point(float x, float y) {
  Put(Alloc16(kPointList, 1), x + g_PixelOffset[0], y + g_PixelOffset[1], g_DrawColour);
}

void GR_Draw_PointColour(float x, float y, uint32_t colour) {
  Put(Alloc16(kPointList, 1), x + g_PixelOffset[0], y + g_PixelOffset[1], GR_MakeARGB(colour, g_DrawAlpha));
}

void GR_Draw_Line(float x1, float y1, float x2, float y2) {
  Vertex16* v = Alloc16(kLineList, 2);
  Put(&v[0], x1 + g_PixelOffset[0], y1 + g_PixelOffset[1], g_DrawColour);
  Put(&v[1], x2 + g_PixelOffset[0], y2 + g_PixelOffset[1], g_DrawColour);
}

void GR_Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2) {
  Vertex16* v = Alloc16(kLineList, 2);
  Put(&v[0], x1 + g_PixelOffset[0], y1 + g_PixelOffset[1], GR_MakeARGB(colour1, g_DrawAlpha));
  Put(&v[1], x2 + g_PixelOffset[0], y2 + g_PixelOffset[1], GR_MakeARGB(colour2, g_DrawAlpha));
}

namespace {
// Builds a quad by moving both ends half the width to each side along the line's perpendicular.
// From (0, 0) to (10, 0) with width 4, scale is 0.2, nx is 0 and ny is 2, so before the pixel
// offset the corners lie at y = 2 and y = -2.
void ThickLine(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2) {
  float length = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
  // A line without length has no direction and would divide by zero; leaving before the allocation
  // also means no vertices are reserved and left unwritten.
  if (length == 0.0f) return;
  float scale = (width / 2.0f) / length;
  float nx = scale * (y2 - y1), ny = scale * (x2 - x1);
  float ox = g_PixelOffset[0], oy = g_PixelOffset[1];
  // The corners run around the quad, as a fan needs; another order would fold it over itself.
  Vertex16* v = Alloc16(kTriangleFan, 4);
  Put(&v[0], x1 - nx + ox, y1 + ny + oy, c1);
  Put(&v[1], x2 - nx + ox, y2 + ny + oy, c2);
  Put(&v[2], x2 + nx + ox, y2 - ny + oy, c2);
  Put(&v[3], x1 + nx + ox, y1 - ny + oy, c1);
}
}  // namespace

void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width) {
  ThickLine(x1, y1, x2, y2, width, g_DrawColour, g_DrawColour);
}

void GR_Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2) {
  ThickLine(x1, y1, x2, y2, width, GR_MakeARGB(colour1, g_DrawAlpha), GR_MakeARGB(colour2, g_DrawAlpha));
}

namespace {
void TriangleCore(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2, uint32_t c3,
                  bool outline) {
  // A strip does not close itself, so the outline needs a fourth vertex back at the first corner.
  Vertex24* v = Alloc24(outline ? kLineStrip : kTriangleList, outline ? 4 : 3);
  Put(&v[0], x1, y1, c1);
  Put(&v[1], x2, y2, c2);
  Put(&v[2], x3, y3, c3);
  if (outline) Put(&v[3], x1, y1, c1);
}
}  // namespace

void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, uint8_t outline) {
  // Only the value 1 selects the outline here, whereas GR_Draw_Rectangle outlines for any non-zero
  // value.
  TriangleCore(x1, y1, x2, y2, x3, y3, g_DrawColour, g_DrawColour, g_DrawColour, outline == 1);
}

void GR_Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t colour1,
                            uint32_t colour2, uint32_t colour3, uint8_t outline) {
  TriangleCore(x1, y1, x2, y2, x3, y3, GR_MakeARGB(colour1, g_DrawAlpha), GR_MakeARGB(colour2, g_DrawAlpha),
               GR_MakeARGB(colour3, g_DrawAlpha), outline == 1);
}

void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, uint8_t outline) {
  // Sorting comes before the offset, so the extra unit always lands on the right and bottom:
  // corners 10 and 0 fill from 0 to 11.
  SwapIfReversed(&x1, &x2);
  SwapIfReversed(&y1, &y2);
  float ox = g_PixelOffset[0], oy = g_PixelOffset[1];
  uint32_t c = g_DrawColour;
  if (outline != 0) {
    Vertex24* v = Alloc24(kLineStrip, 5);
    Put(&v[0], x1 + ox, y1 + oy, c);
    Put(&v[1], x2 + ox, y1 + oy, c);
    Put(&v[2], x2 + ox, y2 + oy, c);
    Put(&v[3], x1 + ox, y2 + oy, c);
    Put(&v[4], x1 + ox, y1 + oy, c);
    // The line strip leaves corners out; the four corner points fill them.
    Vertex24* p = Alloc24(kPointList, 4);
    Put(&p[0], x1 + ox, y1 + oy, c);
    Put(&p[1], x2 + ox, y1 + oy, c);
    Put(&p[2], x2 + ox, y2 + oy, c);
    Put(&p[3], x1 + ox, y2 + oy, c);
    return;
  }
  Vertex24* v = Alloc24(kTriangleList, 6);
  Put(&v[0], x1, y1, c);
  Put(&v[1], x2 + ox, y1, c);
  Put(&v[2], x2 + ox, y2 + oy, c);
  Put(&v[3], x2 + ox, y2 + oy, c);
  Put(&v[4], x1, y2 + oy, c);
  Put(&v[5], x1, y1, c);
}

// The colours belong to the sorted box, not to the points passed in: top left, top right, bottom
// right, bottom left.
void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2,
                             uint32_t colour3, uint32_t colour4, uint8_t outline) {
  x2 += g_PixelOffset[0];
  y2 += g_PixelOffset[1];
  SwapIfReversed(&x1, &x2);
  SwapIfReversed(&y1, &y2);
  x2 = NudgeWhole(x2);
  y2 = NudgeWhole(y2);
  uint32_t c1 = GR_MakeARGB(colour1, g_DrawAlpha), c2 = GR_MakeARGB(colour2, g_DrawAlpha);
  uint32_t c3 = GR_MakeARGB(colour3, g_DrawAlpha), c4 = GR_MakeARGB(colour4, g_DrawAlpha);
  // Five vertices serve both forms: the repeated first corner closes the strip, and in the fan it
  // only adds a triangle without area.
  Vertex24* v = Alloc24(outline == 1 ? kLineStrip : kTriangleFan, 5);
  Put(&v[0], x1, y1, c1);
  Put(&v[1], x2, y1, c2);
  Put(&v[2], x2, y2, c3);
  Put(&v[3], x1, y2, c4);
  Put(&v[4], x1, y1, c1);
}

void GR_Draw_Circle(float x, float y, float radius, uint8_t outline) {
  EllipseCore(x - radius, y - radius, x + radius, y + radius, g_DrawColour, g_DrawColour, outline == 1);
}

void GR_Draw_CircleColour(float x, float y, float radius, uint32_t centreColour, uint32_t edgeColour, uint8_t outline) {
  EllipseCore(x - radius, y - radius, x + radius, y + radius, GR_MakeARGB(centreColour, g_DrawAlpha),
              GR_MakeARGB(edgeColour, g_DrawAlpha), outline == 1);
}

void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, uint8_t outline) {
  EllipseCore(x1, y1, x2, y2, g_DrawColour, g_DrawColour, outline == 1);
}

void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centreColour, uint32_t edgeColour,
                           uint8_t outline) {
  EllipseCore(x1, y1, x2, y2, GR_MakeARGB(centreColour, g_DrawAlpha), GR_MakeARGB(edgeColour, g_DrawAlpha),
              outline == 1);
}

void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight, uint8_t outline) {
  // The corners are sorted first so that the nudge falls on the right and bottom edges.
  SwapIfReversed(&x1, &x2);
  SwapIfReversed(&y1, &y2);
  RoundRectCore(x1, y1, NudgeWhole(x2), NudgeWhole(y2), cornerWidth, cornerHeight, g_DrawColour, g_DrawColour,
                outline == 1);
}

void GR_Draw_RoundRectColour(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight,
                             uint32_t centreColour, uint32_t edgeColour, uint8_t outline) {
  SwapIfReversed(&x1, &x2);
  SwapIfReversed(&y1, &y2);
  RoundRectCore(x1, y1, NudgeWhole(x2), NudgeWhole(y2), cornerWidth, cornerHeight,
                GR_MakeARGB(centreColour, g_DrawAlpha), GR_MakeARGB(edgeColour, g_DrawAlpha), outline == 1);
}

void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float headSize) {
  float length = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
  if (length == 0.0f) return;
  // Keeps the head from reaching back past the start of the line.
  if (headSize > length) headSize = length;
  uint32_t c = g_DrawColour;
  Vertex16* line = Alloc16(kLineList, 2);
  Put(&line[0], x1 + g_PixelOffset[0], y1 + g_PixelOffset[1], c);
  Put(&line[1], x2 + g_PixelOffset[0], y2 + g_PixelOffset[1], c);
  // (a, b) runs along the line with the head's length, and the base corners stand a third of that
  // to either side. From (0, 0) to (30, 0) with size 9, a is 9 and b is 0, so they are (21, 3) and
  // (21, -3).
  float a = headSize / length * (x2 - x1), b = headSize / length * (y2 - y1);
  Vertex24* head = Alloc24(kTriangleList, 3);
  Put(&head[0], x2 - a - b / 3.0f, y2 - b + a / 3.0f, c);
  Put(&head[1], x2, y2, c);
  Put(&head[2], x2 - a + b / 3.0f, y2 - b - a / 3.0f, c);
}

// Two triangles split the whole box along its diagonal into a lit and a shaded half, and the face,
// written after them, leaves only a thin bevel showing. Clearing up swaps the two shades, which
// makes the button look pressed.
void GR_Draw_Button(float x1, float y1, float x2, float y2, uint8_t up) {
  uint32_t light = GR_MakeARGB(0xFFFFFF, g_DrawAlpha), dark = GR_MakeARGB(0x808080, g_DrawAlpha);
  uint32_t first = up ? light : dark, second = up ? dark : light;
  Vertex24* v = Alloc24(kTriangleList, 3);
  Put(&v[0], x1, y1, first);
  Put(&v[1], x2, y1, first);
  Put(&v[2], x1, y2, first);
  v = Alloc24(kTriangleList, 3);
  Put(&v[0], x1, y2, second);
  Put(&v[1], x2, y1, second);
  Put(&v[2], x2, y2, second);
  float l = x1 + 2.0f, r = x2 - 2.0f, t = y1 + 2.0f, b = y2 - 2.0f;
  // A box narrower than 4 makes the inset edges pass each other, so they are put back in order.
  SwapIfReversed(&l, &r);
  SwapIfReversed(&t, &b);
  float ox = g_PixelOffset[0], oy = g_PixelOffset[1];
  uint32_t c = g_DrawColour;
  v = Alloc24(kTriangleList, 6);
  Put(&v[0], l, t, c);
  Put(&v[1], r + ox, t, c);
  Put(&v[2], r + ox, b + oy, c);
  Put(&v[3], r + ox, b + oy, c);
  Put(&v[4], l, b + oy, c);
  Put(&v[5], l, t, c);
}

void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t backColour, uint32_t colourAt0,
                       uint32_t colourAt50, uint32_t colourAt100, int32_t direction, bool showBack, bool showBorder) {
  if (showBack) {
    GR_Draw_RectangleColour(x1, y1, x2, y2, backColour, backColour, backColour, backColour, 0);
    if (showBorder) GR_Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, 1);
  }
  if (amount < 0.0f) amount = 0.0f;
  if (amount > 100.0f) amount = 100.0f;
  // An empty bar stops here, after its background has been drawn.
  if (amount == 0.0f) return;
  float f = amount / 100.0f;
  // The direction picks the edge that stays fixed: 1 the x2 side, 2 the y1 side, 3 the y2 side,
  // anything else the x1 side. For a bar from 0 to 200 at 25, direction 1 gives 150..200 and the
  // default gives 0..50.
  switch (direction) {
    case 1: x1 = x2 - (x2 - x1) * f; break;
    case 2: y2 = y1 + (y2 - y1) * f; break;
    case 3: y1 = y2 - (y2 - y1) * f; break;
    default: x2 = x1 + (x2 - x1) * f; break;
  }
  // Each half of the range has its own merge: 25 mixes colourAt0 and colourAt50 by 0.5, and 75
  // mixes colourAt50 and colourAt100 by 0.5. Exactly 50 belongs to the lower half, with amount 1.
  uint32_t colour = amount <= 50.0f ? GR_MergeColour(colourAt0, colourAt50, amount / 50.0f)
                                    : GR_MergeColour(colourAt50, colourAt100, (amount - 50.0f) / 50.0f);
  GR_Draw_RectangleColour(x1, y1, x2, y2, colour, colour, colour, colour, 0);
  if (showBorder) GR_Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, 1);
}

// The kind is stored unchecked, and GR_Primitive_End tests it. The page entry is cleared first so
// that uv are never mapped by the entry of an earlier primitive.
void GR_Primitive_Begin(int32_t kind, int32_t textureHandle) {
  g_Primitive.count = 0;
  g_Primitive.kind = kind;
  g_Primitive.pageEntry = nullptr;
  g_Primitive.texture = textureHandle;
  // With no texture or a plain texture slot, uv pass through unchanged.
  if (textureHandle == -1 || GR_Texture_Exists(textureHandle)) return;
  const TexturePageEntry* entry = textureHandle > kLastTextureId ? GR_TPE_FromHandle(textureHandle) : nullptr;
  if (entry == nullptr) {
    // Neither a used slot nor an entry (negative values too): the primitive keeps the value, which names
    // no texture, and draws untextured.
    Error_Runtime("Illegal texture supplied.", true);
    return;
  }
  // The handle is replaced by the id of the page's texture, which is what GR_Primitive_End looks
  // up.
  g_Primitive.texture = entry->texture;
  CDeviceTexture* record = GR_Texture_GetRecord(entry->texture);
  if (record == nullptr) {
    // The entry's page is gone: nothing to map into, so the primitive draws untextured.
    g_Primitive.pageEntry = nullptr;
    return;
  }
  g_Primitive.pageEntry = entry;
  // The page size is read once here and reused for every vertex's uv.
  g_Primitive.pageWidth = static_cast<float>(GR_D3D_TextureWidth(record));
  g_Primitive.pageHeight = static_cast<float>(GR_D3D_TextureHeight(record));
}

namespace {
void AppendVertex(float x, float y, uint32_t colour, float u, float v) {
  // Vertices beyond the limit are dropped silently and the primitive keeps those it has.
  if (g_Primitive.count >= kPrimitiveVertexLimit) return;
  g_Primitive.vertices[g_Primitive.count++] = {x, y, g_DrawDepth, colour, u, v};
}
}  // namespace

void GR_Primitive_Vertex(float x, float y) { AppendVertex(x, y, g_DrawColour, 0.0f, 0.0f); }

void GR_Primitive_VertexColour(float x, float y, uint32_t colour, float alpha) {
  // The vertex's own alpha replaces g_DrawAlpha here rather than multiplying it.
  AppendVertex(x, y, GR_MakeARGB(colour, GR_AlphaToByte(alpha)), 0.0f, 0.0f);
}

namespace {
// Inside a page entry, (0, 0)..(1, 1) spans its target size from its source position on the page.
void MapIntoPage(float* u, float* v) {
  // An entry at x = 64 with target width 32 on a page 256 wide turns u = 0.5 into (16 + 64) / 256
  // = 0.3125.
  const TexturePageEntry* entry = g_Primitive.pageEntry;
  if (entry == nullptr) return;
  *u = (entry->targetWidth * *u + entry->x) / g_Primitive.pageWidth;
  *v = (entry->targetHeight * *v + entry->y) / g_Primitive.pageHeight;
}
}  // namespace

void GR_Primitive_VertexTexture(float x, float y, float u, float v) {
  // Mapping happens as each vertex is added, so the texture must already have been chosen by
  // GR_Primitive_Begin.
  MapIntoPage(&u, &v);
  AppendVertex(x, y, g_DrawColour, u, v);
}

void GR_Primitive_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha) {
  MapIntoPage(&u, &v);
  AppendVertex(x, y, GR_MakeARGB(colour, GR_AlphaToByte(alpha)), u, v);
}

void GR_Primitive_End() {
  // A kind outside 1..6 discards the primitive before any batch memory is taken.
  if (g_Primitive.kind < 1 || g_Primitive.kind > 6) return;
  auto* v = static_cast<Vertex24*>(
      GR_Batch_Alloc(g_Primitive.kind, GR_Texture_GetRecord(g_Primitive.texture), kLayoutTextured, g_Primitive.count));
  // The gathered vertices already have the batch's layout, so one copy is enough. The count is not
  // reset, so the next primitive depends on Begin to start empty.
  std::memcpy(v, g_Primitive.vertices, sizeof(Vertex24) * static_cast<size_t>(g_Primitive.count));
}
