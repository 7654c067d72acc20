// The drawing built-ins for colours, draw state, primitive shapes, user primitives, pixel reads and
// textures: each reads its arguments and calls one operation of the graphics layer.
#include "Files/Function/Function_Graphics.h"

#include <cmath>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_String.h"
#include "Files/Code/Code_Text.h"
#include "Files/Font/Font_FontVN.h"
#include "Files/Font/Font_List.h"
#include "Files/Function/Function_Args.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Run/Run_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Colour.h"
#include "Files/Support/Support_Convert.h"

namespace {

// These built-ins do not check their arguments: a number of any kind reads as its value, anything else (and
// an argument the caller did not pass) as 0. Their flags are read in single precision.
using Args = BuiltInArgs;

// Colour and state.
void F_DrawSetColour(ScriptValue* result, const Args& a) { GR_Draw_SetColour(a.Colour(0)); }
// The mask drops the top byte, so scripts see a 24-bit colour: 0xFF0000FF reads back as 255.
void F_DrawGetColour(ScriptValue* result, const Args& a) {
  ScriptValue_InitReal(result, GR_Draw_GetColour() & 0xFFFFFFu);
}
void F_DrawSetAlpha(ScriptValue* result, const Args& a) { GR_Draw_SetAlpha(a.Float(0)); }
// The stored alpha runs to 255, and the divisor is a floating-point number to avoid integer
// division: a stored 128 reads as about 0.502, not 0.
void F_DrawGetAlpha(ScriptValue* result, const Args& a) { ScriptValue_InitReal(result, g_DrawAlpha / 255.0); }

void F_MakeColourRGB(ScriptValue* result, const Args& a) {
  // Packs red into the low byte, then green, then blue. For (1, 2, 3): 3 * 256 + 2 = 770, then 770
  // * 256 + 1 = 197121. Fractions are cut, not rounded, and nothing is clamped, so a red of 256
  // gives the same number as a green of 1.
  ScriptValue_InitReal(result, (std::trunc(a.Real(2)) * 256.0 + std::trunc(a.Real(1))) * 256.0 + std::trunc(a.Real(0)));
}

void F_MakeColourHSV(ScriptValue* result, const Args& a) {
  ColourTriple hsv;
  // Each component is rounded and then cut to a byte, so values outside 0..255 wrap: 256 becomes 0
  // and -1 becomes 255.
  Colour_MakeTriple(&hsv, static_cast<uint8_t>(a.Round(0)), static_cast<uint8_t>(a.Round(1)),
                    static_cast<uint8_t>(a.Round(2)));
  ScriptValue_InitReal(result, Colour_FromHSV(&hsv));
}

// Components keep the sign of the colour: the remainder takes the dividend's sign.
void F_ColourGetRed(ScriptValue* result, const Args& a) { ScriptValue_InitReal(result, a.Round(0) % 256); }
// The division drops the red byte and the remainder drops blue: 197121 / 256 = 770, and 770 % 256
// = 2. A negative colour shows the sign rule: -300 / 256 = -1, which stays -1.
void F_ColourGetGreen(ScriptValue* result, const Args& a) { ScriptValue_InitReal(result, a.Round(0) / 256 % 256); }
// 197121 / 65536 = 3. The remainder is still needed for a colour with bits above the 24, which
// would otherwise be added to blue.
void F_ColourGetBlue(ScriptValue* result, const Args& a) { ScriptValue_InitReal(result, a.Round(0) / 65536 % 256); }
// The three HSV getters each convert the whole colour and pick one element of the triple: 0 for
// hue, 1 for saturation, 2 for value.
void F_ColourGetHue(ScriptValue* result, const Args& a) { ScriptValue_InitReal(result, Colour_ToHSV(a.Round(0)).c[0]); }
void F_ColourGetSaturation(ScriptValue* result, const Args& a) {
  ScriptValue_InitReal(result, Colour_ToHSV(a.Round(0)).c[1]);
}
void F_ColourGetValue(ScriptValue* result, const Args& a) {
  ScriptValue_InitReal(result, Colour_ToHSV(a.Round(0)).c[2]);
}
void F_MergeColour(ScriptValue* result, const Args& a) {
  ScriptValue_InitReal(result, Colour_Merge(a.Round(0), a.Round(1), a.Float(2)));
}

void F_DrawSetBlendMode(ScriptValue* result, const Args& a) { GR_SetBlendMode(a.Round(0)); }
void F_DrawSetBlendModeExt(ScriptValue* result, const Args& a) { GR_SetBlendFactors(a.Round(0), a.Round(1)); }
void F_DrawSetColourWriteEnable(ScriptValue* result, const Args& a) {
  // These switches are read with FloatAbove, while the shape and texture flags use FloatFlag. Do
  // not take the two readers for interchangeable when adding a built-in.
  GR_SetColourWriteEnable(a.FloatAbove(0), a.FloatAbove(1), a.FloatAbove(2), a.FloatAbove(3));
}
void F_DrawSetAlphaTest(ScriptValue* result, const Args& a) { GR_SetAlphaTest(a.FloatAbove(0)); }
void F_DrawGetAlphaTest(ScriptValue* result, const Args& a) {
  ScriptValue_InitReal(result, GR_GetAlphaTest() ? 1.0 : 0.0);
}
void F_DrawSetAlphaTestRefValue(ScriptValue* result, const Args& a) { GR_SetAlphaTestRef(a.Round(0)); }
void F_DrawGetAlphaTestRefValue(ScriptValue* result, const Args& a) {
  ScriptValue_InitReal(result, GR_GetAlphaTestRef());
}

void F_DrawEnableDrawEvent(ScriptValue* result, const Args& a) {
  // One of the few built-ins here that check their arguments. The count must be tested before
  // Values()[0] is touched, because that reads the array directly, without the zero that the
  // argument readers give for a missing argument.
  if (a.Count() != 1) {
    Error_Runtime("Illegal argument count", false);
    return;
  }
  // The mask leaves only the kind bits for the comparison. Just kValueReal passes; a number held
  // as another kind is refused, and the draw setting keeps its old value.
  if ((a.Values()[0].kind & kValueKindMask) != kValueReal) {
    Error_Runtime("Illegal argument type", false);
    return;
  }
  // The boundary counts as on: 0.5 enables drawing and 0.49 disables it.
  g_GameState.drawingEnabled = a.Values()[0].real >= 0.5 ? 1 : 0;
}

// The colour's own top byte is replaced with full alpha: 0x12345678 clears with 0xFF345678.
void F_DrawClear(ScriptValue* result, const Args& a) { GR_Draw_Clear((a.Colour(0) & 0xFFFFFFu) | 0xFF000000u); }
// The colour is stripped to 24 bits because the alpha travels separately, as argument 1.
void F_DrawClearAlpha(ScriptValue* result, const Args& a) { GR_Draw_ClearAlpha(a.Colour(0) & 0xFFFFFFu, a.Float(1)); }

// Shapes.
void F_DrawPoint(ScriptValue* result, const Args& a) { GR_Draw_Point(a.Float(0), a.Float(1)); }
void F_DrawPointColour(ScriptValue* result, const Args& a) { GR_Draw_PointColour(a.Float(0), a.Float(1), a.Colour(2)); }
void F_DrawLine(ScriptValue* result, const Args& a) { GR_Draw_Line(a.Float(0), a.Float(1), a.Float(2), a.Float(3)); }
void F_DrawLineColour(ScriptValue* result, const Args& a) {
  GR_Draw_LineColour(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Colour(4), a.Colour(5));
}
void F_DrawLineWidth(ScriptValue* result, const Args& a) {
  GR_Draw_LineWidth(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4));
}
void F_DrawLineWidthColour(ScriptValue* result, const Args& a) {
  GR_Draw_LineWidthColour(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Colour(5), a.Colour(6));
}
void F_DrawRectangle(ScriptValue* result, const Args& a) {
  GR_Draw_Rectangle(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.FloatFlag(4));
}
void F_DrawRectangleColour(ScriptValue* result, const Args& a) {
  // Four colours, arguments 4 to 7, stand between the coordinates and the flag, which therefore
  // moves from index 4 in the plain form to index 8.
  GR_Draw_RectangleColour(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Colour(4), a.Colour(5), a.Colour(6),
                          a.Colour(7), a.FloatFlag(8));
}
void F_DrawRoundRect(ScriptValue* result, const Args& a) {
  // The plain form has no corner size arguments and fixes both at 10. draw_roundrect_ext with 10
  // and 10 makes the same call.
  GR_Draw_RoundRect(a.Float(0), a.Float(1), a.Float(2), a.Float(3), 10.0f, 10.0f, a.FloatFlag(4));
}
void F_DrawRoundRectExt(ScriptValue* result, const Args& a) {
  GR_Draw_RoundRect(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.FloatFlag(6));
}
void F_DrawRoundRectColour(ScriptValue* result, const Args& a) {
  // Uses the same fixed 10 by 10 corners as F_DrawRoundRect; change the two together, or the plain
  // and coloured shapes would no longer match.
  GR_Draw_RoundRectColour(a.Float(0), a.Float(1), a.Float(2), a.Float(3), 10.0f, 10.0f, a.Colour(4), a.Colour(5),
                          a.FloatFlag(6));
}
void F_DrawRoundRectColourExt(ScriptValue* result, const Args& a) {
  // The corner sizes take arguments 4 and 5, which pushes the colours to 6 and 7 and the flag to
  // 8.
  GR_Draw_RoundRectColour(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Colour(6),
                          a.Colour(7), a.FloatFlag(8));
}
void F_DrawTriangle(ScriptValue* result, const Args& a) {
  GR_Draw_Triangle(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.FloatFlag(6));
}
void F_DrawTriangleColour(ScriptValue* result, const Args& a) {
  // One colour for each of the three corners, in the order in which the corners are given.
  GR_Draw_TriangleColour(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Colour(6),
                         a.Colour(7), a.Colour(8), a.FloatFlag(9));
}
void F_DrawCircle(ScriptValue* result, const Args& a) {
  GR_Draw_Circle(a.Float(0), a.Float(1), a.Float(2), a.FloatFlag(3));
}
void F_DrawCircleColour(ScriptValue* result, const Args& a) {
  GR_Draw_CircleColour(a.Float(0), a.Float(1), a.Float(2), a.Colour(3), a.Colour(4), a.FloatFlag(5));
}
void F_DrawEllipse(ScriptValue* result, const Args& a) {
  GR_Draw_Ellipse(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.FloatFlag(4));
}
void F_DrawEllipseColour(ScriptValue* result, const Args& a) {
  GR_Draw_EllipseColour(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Colour(4), a.Colour(5), a.FloatFlag(6));
}
void F_DrawSetCirclePrecision(ScriptValue* result, const Args& a) { GR_Draw_SetCirclePrecision(a.Round(0)); }
void F_DrawArrow(ScriptValue* result, const Args& a) {
  GR_Draw_Arrow(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4));
}
void F_DrawButton(ScriptValue* result, const Args& a) {
  GR_Draw_Button(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.FloatFlag(4));
}

void F_DrawHealthbar(ScriptValue* result, const Args& a) {
  // The end colours are read as signed numbers because they are also merged below, as in
  // F_MergeColour; they are cast back to unsigned for the draw call.
  int32_t minColour = a.Round(6), maxColour = a.Round(7);
  // The script gives only the two end colours. The middle one is their even blend, the same value
  // that merge_colour returns for an amount of 0.5.
  uint32_t middle = static_cast<uint32_t>(Colour_Merge(minColour, maxColour, 0.5f));
  GR_Draw_Healthbar(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Colour(5),
                    static_cast<uint32_t>(minColour), middle, static_cast<uint32_t>(maxColour), a.Round(8),
                    a.FloatFlag(9), a.FloatFlag(10));
}

// User primitives.
void F_DrawPrimitiveBegin(ScriptValue* result, const Args& a) { GR_Primitive_Begin(a.Round(0), -1); }
void F_DrawPrimitiveBeginTexture(ScriptValue* result, const Args& a) {
  // A missing texture becomes -1, the value draw_primitive_begin passes, so the primitive starts
  // untextured. The count is tested first because the next call reads the value array directly. A
  // texture value carries its handle in pointer form, hence the intptr_t.
  intptr_t texture = a.Count() > 1 ? Code_Function_GetPointerOrNumber(a.Values(), 1) : -1;
  GR_Primitive_Begin(a.Round(0), static_cast<int32_t>(texture));
}
void F_DrawVertex(ScriptValue* result, const Args& a) { GR_Primitive_Vertex(a.Float(0), a.Float(1)); }
void F_DrawVertexColour(ScriptValue* result, const Args& a) {
  // The vertex brings its own colour and alpha, arguments 2 and 3. In the textured form below, two
  // texture coordinates come first and move them to 4 and 5.
  GR_Primitive_VertexColour(a.Float(0), a.Float(1), a.Colour(2), a.Float(3));
}
void F_DrawVertexTexture(ScriptValue* result, const Args& a) {
  GR_Primitive_VertexTexture(a.Float(0), a.Float(1), a.Float(2), a.Float(3));
}
void F_DrawVertexTextureColour(ScriptValue* result, const Args& a) {
  GR_Primitive_VertexTextureColour(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Colour(4), a.Float(5));
}
// Closes the primitive that draw_primitive_begin or its texture form opened; the vertex calls
// belong between the two.
void F_DrawPrimitiveEnd(ScriptValue* result, const Args& a) { GR_Primitive_End(); }

// Pixels: the room point through the port of the view being drawn (the point itself, rounded, outside views).
uint32_t PixelUnder(const Args& a) {
  int32_t x, y;
  // x and y have no value until this call fills them, so it must come before the pixel read.
  GR_Window_PointInView(g_GameState.viewCurrent, a.Float(0), a.Float(1), &x, &y);
  return GR_GetPixel(x, y);
}
// Keeps all 32 bits, and as an unsigned number, so a set top byte does not turn the result
// negative: 0xFF0000FF returns 4278190335. The plain form below masks the same pixel to 255.
void F_DrawGetPixelExt(ScriptValue* result, const Args& a) { ScriptValue_InitReal(result, PixelUnder(a)); }
void F_DrawGetPixel(ScriptValue* result, const Args& a) { ScriptValue_InitReal(result, PixelUnder(a) & 0xFFFFFFu); }

// Textures. Texture arguments are numbers or texture values, through single precision and rounded.
int32_t TextureArgument(const Args& a, int32_t i) {
  // The value array is read directly on the next line, so a missing argument has to be caught
  // here. It reads as 0, not as the -1 that draw_primitive_begin_texture uses.
  if (i >= a.Count()) return 0;
  // Whole numbers up to 16777216 pass through single precision unchanged; beyond that,
  // neighbouring values can fall together.
  return Real_RoundInt32(static_cast<float>(Code_Function_GetPointerOrNumber(a.Values(), i)));
}

void F_TextureExists(ScriptValue* result, const Args& a) {
  ScriptValue_InitReal(result, GR_Texture_Exists(TextureArgument(a, 0)) ? 1.0 : 0.0);
}
void F_TextureGetWidth(ScriptValue* result, const Args& a) {
  ScriptValue_InitReal(result, GR_Texture_GetWidth(TextureArgument(a, 0)));
}
void F_TextureGetHeight(ScriptValue* result, const Args& a) {
  ScriptValue_InitReal(result, GR_Texture_GetHeight(TextureArgument(a, 0)));
}
// The plain texture settings take only the flag. Their ext forms put a number before it, so the
// flag moves to argument 1.
void F_TextureSetInterpolation(ScriptValue* result, const Args& a) { GR_SetTextureInterpolation(a.FloatFlag(0)); }
void F_TextureSetInterpolationExt(ScriptValue* result, const Args& a) {
  GR_SetTextureInterpolationExt(a.Round(0), a.FloatFlag(1));
}
void F_TextureSetRepeat(ScriptValue* result, const Args& a) { GR_SetTextureRepeat(a.FloatFlag(0)); }
void F_TextureSetRepeatExt(ScriptValue* result, const Args& a) { GR_SetTextureRepeatExt(a.Round(0), a.FloatFlag(1)); }
void F_TextureSetBlending(ScriptValue* result, const Args& a) { GR_SetTextureBlending(a.FloatFlag(0)); }
void F_TexturePreload(ScriptValue* result, const Args& a) { GR_Texture_Preload(TextureArgument(a, 0)); }
void F_TextureSetPriority(ScriptValue* result, const Args& a) {
  GR_Texture_SetPriority(TextureArgument(a, 0), a.Round(1));
}

void F_ShaderEnableCornerId(ScriptValue* result, const Args& a) {
  // Set before the checks, so the script receives -1 on each path, success included. Only the
  // messages tell a refused call from an accepted one.
  ScriptValue_InitReal(result, -1.0);
  if (a.Count() != 1) {
    Error_Runtime("draw_enable_corner_id: Illegal argument count", false);
    return;
  }
  if ((a.Values()[0].kind & kValueKindMask) != kValueReal) {
    Error_Runtime("draw_enable_corner_id: Illegal argument type", false);
    return;
  }
  // The comparison is strict, so exactly 0.5 turns the corner id off, whereas
  // draw_enable_drawevent takes 0.5 as on.
  g_CornerIdEnabled = a.Values()[0].real > 0.5 ? 1 : 0;
}

// The sprite and frame of sprite_get_texture and sprite_get_uvs: the frame rounded from single precision,
// a negative one meaning the caller's current frame. Null, after the message, for a missing sprite.
CSprite* SpriteFrame(const Args& a, CInstance* self, int32_t* frame) {
  *frame = Real_RoundInt32(a.Float(1));
  // The current frame is the image index rounded down: 2.7 gives frame 2. The floor matters below
  // zero, where -0.5 gives -1 and truncation alone would give 0. Without a calling instance the
  // frame is 0. The test sees the rounded number, so a passed -0.4 means frame 0, not the current
  // one.
  if (*frame < 0) *frame = self != nullptr ? Real_TruncInt32(std::floor(self->i_imageindex)) : 0;
  CSprite* sprite = Sprite_Get(a.Round(0));
  // The message does not stop the call, so callers must test for null before they use the sprite.
  // The frame has been filled in by then either way.
  if (sprite == nullptr) Error_Runtime("Trying to get texture from non-existing sprite.", false);
  return sprite;
}

void F_SpriteGetTexture(ScriptValue* result, CInstance* self, CInstance*, const Args& a) {
  int32_t frame;
  CSprite* sprite = SpriteFrame(a, self, &frame);
  // A missing sprite leaves the result unwritten; only the unsupported kinds below answer with -1.
  if (sprite == nullptr) return;
  // Vector and skeletal sprites are turned away by name, so a sprite of a further kind would go on
  // to GetTexture. F_SpriteGetUVs tests the other way round and lets only bitmaps through.
  if (sprite->kind == kSpriteVector || sprite->kind == kSpriteSkeletal) {
    Error_Runtime(sprite->kind == kSpriteVector ? "sprite_get_texture: not supported for vector sprites"
                                                : "sprite_get_texture: not supported for skeleton based sprites",
                  false);
    ScriptValue_InitReal(result, -1.0);
    return;
  }
  // The frame is not checked against the sprite's frame count here; its handling is left to
  // GetTexture.
  Function_ReturnTexture(result, sprite->GetTexture(frame));
}

void F_SpriteGetUVs(ScriptValue* result, CInstance* self, CInstance*, const Args& a) {
  int32_t frame;
  CSprite* sprite = SpriteFrame(a, self, &frame);
  if (sprite == nullptr) return;
  // Anything but a bitmap is refused, and unlike F_SpriteGetTexture this path writes no -1.
  if (sprite->kind != kSpriteBitmap) {
    Error_Runtime("sprite_get_uvs: not supported for vector sprites", false);
    return;
  }
  Function_ReturnUVs(result, sprite->GetTexture(frame));
}

// Text. A text argument that is not a string is drawn or measured as its text form.

// Separations and wrap widths: rounded from single precision.
int32_t Whole(const Args& a, int32_t i) { return Real_RoundInt32(a.Float(i)); }

void F_DrawSetFont(ScriptValue*, const Args& a) { GR_Text_SetFont(a.Round(0)); }
void F_DrawSetHalign(ScriptValue*, const Args& a) { GR_Text_SetHalign(a.Round(0)); }
void F_DrawSetValign(ScriptValue*, const Args& a) { GR_Text_SetValign(a.Round(0)); }
void F_DrawText(ScriptValue*, const Args& a) {
  // The local holds the text form of argument 2, so it has to stay in scope for as long as the
  // pointer from get() is in use.
  BuiltInText text(a, 2);
  // The two -1 values stand where draw_text_ext passes its separation and wrap width. A script
  // that gives -1 for both there makes exactly this call.
  GR_Text_Draw(a.Float(0), a.Float(1), text.get(), -1, -1);
}
void F_DrawTextExt(ScriptValue*, const Args& a) {
  BuiltInText text(a, 2);
  GR_Text_Draw(a.Float(0), a.Float(1), text.get(), Whole(a, 3), Whole(a, 4));
}
void F_DrawTextTransformed(ScriptValue*, const Args& a) {
  BuiltInText text(a, 2);
  // Arguments 3 to 5 are the transform: two scales and the angle. Separation and width stay at -1,
  // as in F_DrawText.
  GR_Text_DrawTransformed(a.Float(0), a.Float(1), text.get(), -1, -1, a.Float(3), a.Float(4), a.Float(5));
}
void F_DrawTextExtTransformed(ScriptValue*, const Args& a) {
  BuiltInText text(a, 2);
  // Separation and width take 3 and 4 here, so the transform starts at 5.
  GR_Text_DrawTransformed(a.Float(0), a.Float(1), text.get(), Whole(a, 3), Whole(a, 4), a.Float(5), a.Float(6),
                          a.Float(7));
}
void F_DrawTextColour(ScriptValue*, const Args& a) {
  BuiltInText text(a, 2);
  // Four colours at 3 to 6, then the alpha at 7. The alpha is an argument of its own and is not
  // taken from draw_set_alpha here.
  GR_Text_DrawColour(a.Float(0), a.Float(1), text.get(), -1, -1, a.Colour(3), a.Colour(4), a.Colour(5), a.Colour(6),
                     a.Float(7));
}
void F_DrawTextExtColour(ScriptValue*, const Args& a) {
  BuiltInText text(a, 2);
  // The same list as draw_text_colour, moved up by two for separation and width: colours at 5 to
  // 8, alpha at 9.
  GR_Text_DrawColour(a.Float(0), a.Float(1), text.get(), Whole(a, 3), Whole(a, 4), a.Colour(5), a.Colour(6),
                     a.Colour(7), a.Colour(8), a.Float(9));
}
void F_DrawTextTransformedColour(ScriptValue*, const Args& a) {
  BuiltInText text(a, 2);
  // The longest form without separation and width: transform at 3 to 5, colours at 6 to 9, alpha
  // at 10.
  GR_Text_DrawTransformedColour(a.Float(0), a.Float(1), text.get(), -1, -1, a.Float(3), a.Float(4), a.Float(5),
                                a.Colour(6), a.Colour(7), a.Colour(8), a.Colour(9), a.Float(10));
}
void F_DrawTextExtTransformedColour(ScriptValue*, const Args& a) {
  BuiltInText text(a, 2);
  // Everything after the text moves up by two against the form above: transform at 5 to 7, colours
  // at 8 to 11, alpha at 12.
  GR_Text_DrawTransformedColour(a.Float(0), a.Float(1), text.get(), Whole(a, 3), Whole(a, 4), a.Float(5), a.Float(6),
                                a.Float(7), a.Colour(8), a.Colour(9), a.Colour(10), a.Colour(11), a.Float(12));
}
void F_StringWidth(ScriptValue* result, const Args& a) {
  BuiltInText text(a, 0);
  // Measures with the same -1 pair that draw_text draws with, so the width belongs to that layout.
  // A number is measured as text: 123 counts as three characters.
  ScriptValue_InitReal(result, GR_Text_Width(text.get(), -1, -1));
}
void F_StringHeight(ScriptValue* result, const Args& a) {
  BuiltInText text(a, 0);
  ScriptValue_InitReal(result, GR_Text_Height(text.get(), -1, -1));
}
void F_StringWidthExt(ScriptValue* result, const Args& a) {
  BuiltInText text(a, 0);
  // For a size that fits draw_text_ext, pass the separation and width given there; in this call
  // they are arguments 1 and 2.
  ScriptValue_InitReal(result, GR_Text_Width(text.get(), Whole(a, 1), Whole(a, 2)));
}
void F_StringHeightExt(ScriptValue* result, const Args& a) {
  BuiltInText text(a, 0);
  ScriptValue_InitReal(result, GR_Text_Height(text.get(), Whole(a, 1), Whole(a, 2)));
}

// A font's texture: its page entry, its own texture or none.
const CFontVN* TextureFont(const Args& a) {
  const CFontVN* font = Font_Get(a.Round(0));
  // Reported without stopping, so null reaches the callers, which then return with the result
  // unwritten.
  if (font == nullptr) Error_Runtime("trying to get texture from non-existing font", false);
  return font;
}
void F_FontGetTexture(ScriptValue* result, const Args& a) {
  // The font's texture is narrowed to the 32-bit handle that the two return helpers take;
  // font_get_uvs does the same, so both describe the same texture.
  if (const CFontVN* font = TextureFont(a)) Function_ReturnTexture(result, static_cast<int32_t>(font->GetTexture()));
}
void F_FontGetUVs(ScriptValue* result, const Args& a) {
  if (const CFontVN* font = TextureFont(a)) Function_ReturnUVs(result, static_cast<int32_t>(font->GetTexture()));
}

// Both spellings of colour are separate rows bound to one function, so a new colour built-in needs
// two rows. The two sprite rows use Function_BindInstance because their functions need the calling
// instance for its current frame; the others use Function_Bind.
const BuiltInRegistration kBuiltIns[] = {
    {"draw_set_colour", Function_Bind<F_DrawSetColour>, 1},
    {"draw_set_color", Function_Bind<F_DrawSetColour>, 1},
    {"draw_get_colour", Function_Bind<F_DrawGetColour>, 0},
    {"draw_get_color", Function_Bind<F_DrawGetColour>, 0},
    {"draw_set_alpha", Function_Bind<F_DrawSetAlpha>, 1},
    {"draw_get_alpha", Function_Bind<F_DrawGetAlpha>, 0},
    {"make_colour_rgb", Function_Bind<F_MakeColourRGB>, 3},
    {"make_color_rgb", Function_Bind<F_MakeColourRGB>, 3},
    {"make_colour", Function_Bind<F_MakeColourRGB>, 3},
    {"make_color", Function_Bind<F_MakeColourRGB>, 3},
    {"make_colour_hsv", Function_Bind<F_MakeColourHSV>, 3},
    {"make_color_hsv", Function_Bind<F_MakeColourHSV>, 3},
    {"colour_get_red", Function_Bind<F_ColourGetRed>, 1},
    {"color_get_red", Function_Bind<F_ColourGetRed>, 1},
    {"colour_get_green", Function_Bind<F_ColourGetGreen>, 1},
    {"color_get_green", Function_Bind<F_ColourGetGreen>, 1},
    {"colour_get_blue", Function_Bind<F_ColourGetBlue>, 1},
    {"color_get_blue", Function_Bind<F_ColourGetBlue>, 1},
    {"colour_get_hue", Function_Bind<F_ColourGetHue>, 1},
    {"color_get_hue", Function_Bind<F_ColourGetHue>, 1},
    {"colour_get_saturation", Function_Bind<F_ColourGetSaturation>, 1},
    {"color_get_saturation", Function_Bind<F_ColourGetSaturation>, 1},
    {"colour_get_value", Function_Bind<F_ColourGetValue>, 1},
    {"color_get_value", Function_Bind<F_ColourGetValue>, 1},
    {"merge_colour", Function_Bind<F_MergeColour>, 3},
    {"merge_color", Function_Bind<F_MergeColour>, 3},
    {"draw_set_blend_mode", Function_Bind<F_DrawSetBlendMode>, 1},
    {"draw_set_blend_mode_ext", Function_Bind<F_DrawSetBlendModeExt>, 2},
    {"draw_set_colour_write_enable", Function_Bind<F_DrawSetColourWriteEnable>, 4},
    {"draw_set_color_write_enable", Function_Bind<F_DrawSetColourWriteEnable>, 4},
    {"draw_set_alpha_test", Function_Bind<F_DrawSetAlphaTest>, 1},
    {"draw_get_alpha_test", Function_Bind<F_DrawGetAlphaTest>, 0},
    {"draw_set_alpha_test_ref_value", Function_Bind<F_DrawSetAlphaTestRefValue>, 1},
    {"draw_get_alpha_test_ref_value", Function_Bind<F_DrawGetAlphaTestRefValue>, 0},
    {"draw_enable_drawevent", Function_Bind<F_DrawEnableDrawEvent>, 1},
    {"draw_set_font", Function_Bind<F_DrawSetFont>, 1},
    {"draw_set_halign", Function_Bind<F_DrawSetHalign>, 1},
    {"draw_set_valign", Function_Bind<F_DrawSetValign>, 1},
    {"draw_text", Function_Bind<F_DrawText>, 3},
    {"draw_text_ext", Function_Bind<F_DrawTextExt>, 5},
    {"draw_text_transformed", Function_Bind<F_DrawTextTransformed>, 6},
    {"draw_text_ext_transformed", Function_Bind<F_DrawTextExtTransformed>, 8},
    {"draw_text_colour", Function_Bind<F_DrawTextColour>, 8},
    {"draw_text_color", Function_Bind<F_DrawTextColour>, 8},
    {"draw_text_ext_colour", Function_Bind<F_DrawTextExtColour>, 10},
    {"draw_text_ext_color", Function_Bind<F_DrawTextExtColour>, 10},
    {"draw_text_transformed_colour", Function_Bind<F_DrawTextTransformedColour>, 11},
    {"draw_text_transformed_color", Function_Bind<F_DrawTextTransformedColour>, 11},
    {"draw_text_ext_transformed_colour", Function_Bind<F_DrawTextExtTransformedColour>, 13},
    {"draw_text_ext_transformed_color", Function_Bind<F_DrawTextExtTransformedColour>, 13},
    {"string_width", Function_Bind<F_StringWidth>, 1},
    {"string_height", Function_Bind<F_StringHeight>, 1},
    {"string_width_ext", Function_Bind<F_StringWidthExt>, 3},
    {"string_height_ext", Function_Bind<F_StringHeightExt>, 3},
    {"draw_clear", Function_Bind<F_DrawClear>, 1},
    {"draw_clear_alpha", Function_Bind<F_DrawClearAlpha>, 2},
    {"draw_point", Function_Bind<F_DrawPoint>, 2},
    {"draw_point_colour", Function_Bind<F_DrawPointColour>, 3},
    {"draw_point_color", Function_Bind<F_DrawPointColour>, 3},
    {"draw_line", Function_Bind<F_DrawLine>, 4},
    {"draw_line_colour", Function_Bind<F_DrawLineColour>, 6},
    {"draw_line_color", Function_Bind<F_DrawLineColour>, 6},
    {"draw_line_width", Function_Bind<F_DrawLineWidth>, 5},
    {"draw_line_width_colour", Function_Bind<F_DrawLineWidthColour>, 7},
    {"draw_line_width_color", Function_Bind<F_DrawLineWidthColour>, 7},
    {"draw_rectangle", Function_Bind<F_DrawRectangle>, 5},
    {"draw_rectangle_colour", Function_Bind<F_DrawRectangleColour>, 9},
    {"draw_rectangle_color", Function_Bind<F_DrawRectangleColour>, 9},
    {"draw_roundrect", Function_Bind<F_DrawRoundRect>, 5},
    {"draw_roundrect_ext", Function_Bind<F_DrawRoundRectExt>, 7},
    {"draw_roundrect_colour", Function_Bind<F_DrawRoundRectColour>, 7},
    {"draw_roundrect_color", Function_Bind<F_DrawRoundRectColour>, 7},
    {"draw_roundrect_colour_ext", Function_Bind<F_DrawRoundRectColourExt>, 9},
    {"draw_roundrect_color_ext", Function_Bind<F_DrawRoundRectColourExt>, 9},
    {"draw_triangle", Function_Bind<F_DrawTriangle>, 7},
    {"draw_triangle_colour", Function_Bind<F_DrawTriangleColour>, 10},
    {"draw_triangle_color", Function_Bind<F_DrawTriangleColour>, 10},
    {"draw_circle", Function_Bind<F_DrawCircle>, 4},
    {"draw_circle_colour", Function_Bind<F_DrawCircleColour>, 6},
    {"draw_circle_color", Function_Bind<F_DrawCircleColour>, 6},
    {"draw_ellipse", Function_Bind<F_DrawEllipse>, 5},
    {"draw_ellipse_colour", Function_Bind<F_DrawEllipseColour>, 7},
    {"draw_ellipse_color", Function_Bind<F_DrawEllipseColour>, 7},
    {"draw_set_circle_precision", Function_Bind<F_DrawSetCirclePrecision>, 1},
    {"draw_arrow", Function_Bind<F_DrawArrow>, 5},
    {"draw_button", Function_Bind<F_DrawButton>, 5},
    {"draw_healthbar", Function_Bind<F_DrawHealthbar>, 11},
    {"draw_primitive_begin", Function_Bind<F_DrawPrimitiveBegin>, 1},
    {"draw_primitive_begin_texture", Function_Bind<F_DrawPrimitiveBeginTexture>, 2},
    {"draw_vertex", Function_Bind<F_DrawVertex>, 2},
    {"draw_vertex_colour", Function_Bind<F_DrawVertexColour>, 4},
    {"draw_vertex_color", Function_Bind<F_DrawVertexColour>, 4},
    {"draw_vertex_texture", Function_Bind<F_DrawVertexTexture>, 4},
    {"draw_vertex_texture_colour", Function_Bind<F_DrawVertexTextureColour>, 6},
    {"draw_vertex_texture_color", Function_Bind<F_DrawVertexTextureColour>, 6},
    {"draw_primitive_end", Function_Bind<F_DrawPrimitiveEnd>, 0},
    {"draw_getpixel", Function_Bind<F_DrawGetPixel>, 2},
    {"draw_getpixel_ext", Function_Bind<F_DrawGetPixelExt>, 2},
    {"sprite_get_texture", Function_BindInstance<F_SpriteGetTexture>, 2},
    {"sprite_get_uvs", Function_BindInstance<F_SpriteGetUVs>, 2},
    {"font_get_texture", Function_Bind<F_FontGetTexture>, 1},
    {"font_get_uvs", Function_Bind<F_FontGetUVs>, 2},
    {"texture_exists", Function_Bind<F_TextureExists>, 1},
    {"texture_get_width", Function_Bind<F_TextureGetWidth>, 1},
    {"texture_get_height", Function_Bind<F_TextureGetHeight>, 1},
    {"texture_set_interpolation", Function_Bind<F_TextureSetInterpolation>, 1},
    {"texture_set_interpolation_ext", Function_Bind<F_TextureSetInterpolationExt>, 2},
    {"texture_set_repeat", Function_Bind<F_TextureSetRepeat>, 1},
    {"texture_set_repeat_ext", Function_Bind<F_TextureSetRepeatExt>, 2},
    {"texture_set_blending", Function_Bind<F_TextureSetBlending>, 1},
    {"texture_preload", Function_Bind<F_TexturePreload>, 1},
    {"texture_set_priority", Function_Bind<F_TextureSetPriority>, 2},
    {"shader_enable_corner_id", Function_Bind<F_ShaderEnableCornerId>, 1},
};

}  // namespace

void Function_ReturnTexture(ScriptValue* result, int32_t handle) {
  // The result is a handle in pointer form, not an address, and must not be dereferenced. Handle 5
  // becomes pointer value 5, which TextureArgument turns back into 5. The step through intptr_t
  // extends the sign, so -1 is still -1 when it is narrowed again.
  ScriptValue_InitPointer(result, reinterpret_cast<void*>(static_cast<intptr_t>(handle)));
}

void Function_ReturnUVs(ScriptValue* result, int32_t handle) {
  // [left, top, right, bottom] on the page: the whole texture for a slot of its own or none.
  double uvs[4] = {0.0, 0.0, 1.0, 1.0};
  // Handles below kFirstPageEntryHandle do not name a page entry, so entry stays null for them.
  const TexturePageEntry* entry = handle >= kFirstPageEntryHandle ? GR_TPE_FromHandle(handle) : nullptr;
  // The body reads entry without a test of its own, so a page may come back only when there is an
  // entry. When none does, the defaults above stand.
  if (const CDeviceTexture* page = GR_TPE_GetRecord(entry)) {
    // Held as floats so that the divisions below keep their fractions; with whole numbers they
    // would nearly all come out as 0.
    float w = static_cast<float>(GR_D3D_TextureWidth(page)), h = static_cast<float>(GR_D3D_TextureHeight(page));
    // For an entry at (256, 128) on a 1024 by 512 page, left is 256 / 1024 = 0.25 and top is 128 /
    // 512 = 0.25.
    uvs[0] = entry->x / w;
    uvs[1] = entry->y / h;
    // Right and bottom are the position plus the size, so they mark the far edge and not the last
    // pixel. If the entry above is 64 by 32, they are 320 / 1024 = 0.3125 and 160 / 512 = 0.3125.
    uvs[2] = (entry->x + entry->targetWidth) / w;
    uvs[3] = (entry->y + entry->targetHeight) / h;
  }
  Function_ReturnReals(result, uvs, 4);
}

void Function_Graphics_Init() {
  // The table above holds only this file's built-ins. The sprite, tile, surface, window and
  // skeleton groups register themselves through the calls that follow, so a further graphics group
  // needs its call added here.
  Function_RegisterTable(kBuiltIns);
  Function_GraphicsSprite_Init();
  Function_GraphicsTile_Init();
  Function_GraphicsSurface_Init();
  Function_GraphicsWindow_Init();
  Function_GraphicsSkeleton_Init();
}
