// The drawing built-ins of sprites, backgrounds and paths, the background texture getters and the vector
// sprites' settings: each reads its arguments, checks the resource and calls one drawing operation.
#include <cmath>

#include "Files/Animation/Animation_Main.h"
#include "Files/Background/Background_Main.h"
#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Path/Path_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Convert.h"

namespace {

// Turns script calls into drawing operations on sprites, backgrounds and paths. Most sprite
// functions get their sprite and frame from ReadSpriteAndFrame, and the background functions get
// theirs from ReadBackground; both helpers report a missing resource and return null, on which the
// caller draws nothing. The plain forms fill in white, the current draw alpha or a scale of 1
// where the extended forms read arguments. The vector settings live in globals that are changed
// only after CheckedReal accepts the arguments. Function_GraphicsSprite_Init makes the functions
// reachable by registering kBuiltIns.
constexpr uint32_t kWhite = 0xFFFFFF;

// The frame of a sub-image argument: its floor through single precision; a negative one means the caller's
// own frame.
int32_t FrameOf(double subImage, const CInstance* self) {
  // Floor and not truncation decides the sign: 2.7 gives 2, but -0.5 gives -1 and so selects the
  // instance's frame. Through single precision 2.99999999 becomes 3.0 and gives frame 3.
  int32_t frame = Real_TruncInt32(std::floor(static_cast<float>(subImage)));
  // An image index of 3.9 gives frame 3. Without an instance the negative frame is returned as it
  // is, so the drawing operation may receive one.
  if (frame < 0 && self != nullptr) frame = Real_TruncInt32(std::floor(static_cast<float>(self->i_imageindex)));
  return frame;
}

// The sprite (argument 0 truncated) and frame (argument 1) of the sprite-drawing built-ins; null after the
// message.
CSprite* ReadSpriteAndFrame(const BuiltInArgs& a, const CInstance* self, int32_t* frame) {
  *frame = FrameOf(a.Real(1), self);
  // The frame was stored before this lookup, so it is set even when null is returned. Truncation
  // makes 5.9 mean sprite 5, whereas the background functions round and would take 6.
  CSprite* sprite = Sprite_Get(a.Trunc(0));
  if (sprite == nullptr) Error_Runtime("Trying to draw non-existing sprite.", false);
  return sprite;
}

// The part and general forms draw bitmap sprites only.
bool RefusedKind(const CSprite* sprite, const char* vectorMessage, const char* skeletonMessage) {
  // The sprite must not be null. True means refused; the return value depends on the bitmap test
  // alone, so a kind without its own message would be refused silently.
  if (sprite->kind == kSpriteVector) Error_Runtime(vectorMessage, false);
  if (sprite->kind == kSpriteSkeletal) Error_Runtime(skeletonMessage, false);
  return sprite->kind != kSpriteBitmap;
}

// The size is read at each call, so tiled drawing follows the room that is running; with no room
// it is 0.
float RoomWidth() { return g_RunRoom != nullptr ? static_cast<float>(g_RunRoom->m_width) : 0.0f; }
float RoomHeight() { return g_RunRoom != nullptr ? static_cast<float>(g_RunRoom->m_height) : 0.0f; }

// Draws the instance with its own position, scale, angle, blend and alpha, all read from its
// fields.
void DrawSelf(ScriptValue*, CInstance* self, CInstance*, const BuiltInArgs&) {
  // A missing instance and a missing sprite end in the same message. The early return also
  // guarantees a non-null self for the field reads below.
  CSprite* sprite = self != nullptr ? Sprite_Get(self->i_spriteindex) : nullptr;
  if (sprite == nullptr) {
    Error_Runtime("Trying to draw non-existing sprite.", false);
    return;
  }
  // Names the instance being drawn for the length of the DrawExt call, which has no instance
  // parameter of its own.
  g_SkeletonDrawInstance = self;
  // The index is floored directly and not through FrameOf, because the instance's own frame is
  // already the one wanted and there is nothing to fall back on.
  sprite->DrawExt(Real_TruncInt32(std::floor(static_cast<float>(self->i_imageindex))), self->i_x, self->i_y,
                  self->i_imagescalex, self->i_imagescaley, self->i_imageangle,
                  static_cast<uint32_t>(self->i_imageblend), self->i_imagealpha);
  // Must follow the draw: a pointer left behind would tie later sprite draws to this instance,
  // even after it is gone. It is set to null, not to an earlier value.
  g_SkeletonDrawInstance = nullptr;
}

// The local frame starts without a value; ReadSpriteAndFrame fills it before the condition is
// tested, so Draw gets a set one.
void DrawSprite(ScriptValue*, CInstance* self, CInstance*, const BuiltInArgs& a) {
  int32_t frame;
  if (CSprite* sprite = ReadSpriteAndFrame(a, self, &frame)) sprite->Draw(frame, a.Float(2), a.Float(3));
}

// Arguments 2 to 6 go on as floats, 7 as a colour and 8 as the alpha, in the order DrawExt
// expects.
void DrawSpriteExt(ScriptValue*, CInstance* self, CInstance*, const BuiltInArgs& a) {
  int32_t frame;
  if (CSprite* sprite = ReadSpriteAndFrame(a, self, &frame))
    sprite->DrawExt(frame, a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Colour(7), a.Float(8));
}

// Takes no instance, so a negative frame has nothing to be replaced by and goes on as given. The
// frame is truncated here: -0.5 gives 0, where FrameOf would give -1.
void DrawSpritePos(ScriptValue*, const BuiltInArgs& a) {
  CSprite* sprite = Sprite_Get(a.Trunc(0));
  if (sprite == nullptr) {
    Error_Runtime("Trying to draw non-existing sprite.", false);
    return;
  }
  if (RefusedKind(sprite, "draw_sprite_pos: not supported for vector sprites",
                  "draw_sprite_pos: not supported for skeleton based sprites"))
    return;
  // Arguments 2 to 9 are passed as eight separate floats, the colour is fixed at all bits set, and
  // argument 10 comes last.
  sprite->DrawPos(a.Trunc(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Float(7), a.Float(8),
                  a.Float(9), 0xFFFFFFFFu, a.Float(10));
}

// The alpha comes from the draw state at the moment of the call, so an alpha set earlier by the
// script affects this form but not the extended one.
void DrawSpriteStretched(ScriptValue*, CInstance* self, CInstance*, const BuiltInArgs& a) {
  int32_t frame;
  if (CSprite* sprite = ReadSpriteAndFrame(a, self, &frame))
    sprite->DrawStretched(frame, a.Float(2), a.Float(3), a.Float(4), a.Float(5), kWhite, GR_Draw_GetAlpha());
}

void DrawSpriteStretchedExt(ScriptValue*, CInstance* self, CInstance*, const BuiltInArgs& a) {
  int32_t frame;
  if (CSprite* sprite = ReadSpriteAndFrame(a, self, &frame))
    sprite->DrawStretched(frame, a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Colour(6), a.Float(7));
}

// The two 1s are the values for which DrawSpritePartExt reads arguments 8 and 9.
void DrawSpritePart(ScriptValue*, CInstance* self, CInstance*, const BuiltInArgs& a) {
  int32_t frame;
  CSprite* sprite = ReadSpriteAndFrame(a, self, &frame);
  // The null test has to stand on the left: the || stops there, and RefusedKind would otherwise
  // read the kind through a null pointer.
  if (sprite == nullptr || RefusedKind(sprite, "draw_sprite_part: not supported for vector sprites",
                                       "draw_sprite_part: not supported for skeleton based sprites"))
    return;
  sprite->DrawPart(frame, a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Float(7), 1, 1, kWhite,
                   GR_Draw_GetAlpha());
}

void DrawSpritePartExt(ScriptValue*, CInstance* self, CInstance*, const BuiltInArgs& a) {
  int32_t frame;
  CSprite* sprite = ReadSpriteAndFrame(a, self, &frame);
  if (sprite == nullptr || RefusedKind(sprite, "draw_sprite_part_ext: not supported for vector sprites",
                                       "draw_sprite_part_ext: not supported for skeleton based sprites"))
    return;
  // Source values 2 to 7 match the plain form; after them 8 and 9 replace the fixed 1s, 10
  // replaces white and 11 replaces the draw alpha.
  sprite->DrawPart(frame, a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Float(7), a.Float(8),
                   a.Float(9), a.Colour(10), a.Float(11));
}

void DrawSpriteGeneral(ScriptValue*, CInstance* self, CInstance*, const BuiltInArgs& a) {
  int32_t frame;
  CSprite* sprite = ReadSpriteAndFrame(a, self, &frame);
  if (sprite == nullptr || RefusedKind(sprite, "draw_sprite_general: not supported for vector sprites",
                                       "draw_sprite_general: not supported for skeleton based sprites"))
    return;
  // Takes four colours, arguments 11 to 14, and one alpha for all of them, argument 15. The nine
  // floats before them are arguments 2 to 10.
  sprite->DrawGeneral(frame, a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Float(7), a.Float(8),
                      a.Float(9), a.Float(10), a.Colour(11), a.Colour(12), a.Colour(13), a.Colour(14), a.Float(15));
}

// Tiles over the area from 0, 0 to the room's width and height, so without a running room that
// area has no size.
void DrawSpriteTiled(ScriptValue*, CInstance* self, CInstance*, const BuiltInArgs& a) {
  int32_t frame;
  if (CSprite* sprite = ReadSpriteAndFrame(a, self, &frame))
    sprite->DrawTiled(frame, a.Float(2), a.Float(3), 1, 1, true, true, 0, 0, RoomWidth(), RoomHeight(), kWhite,
                      GR_Draw_GetAlpha());
}

// Differs from the plain form in its scales (4 and 5), colour (6) and alpha (7); the tiled area is
// the same.
void DrawSpriteTiledExt(ScriptValue*, CInstance* self, CInstance*, const BuiltInArgs& a) {
  int32_t frame;
  if (CSprite* sprite = ReadSpriteAndFrame(a, self, &frame))
    sprite->DrawTiled(frame, a.Float(2), a.Float(3), a.Float(4), a.Float(5), true, true, 0, 0, RoomWidth(),
                      RoomHeight(), a.Colour(6), a.Float(7));
}

// The background of argument 0 rounded; null after the message.
CBackground* ReadBackground(const BuiltInArgs& a) {
  // Rounding has to match the getter in TextureBackground, so that one number names the same
  // background for drawing and for its texture.
  CBackground* background = Background_Get(a.Round(0));
  if (background == nullptr) Error_Runtime("Trying to draw non-existing background.", false);
  return background;
}

// Backgrounds have no sub-image argument, so coordinates start at argument 1, one lower than for
// sprites, and no calling instance is needed.
void DrawBackground(ScriptValue*, const BuiltInArgs& a) {
  if (CBackground* b = ReadBackground(a)) b->Draw(a.Float(1), a.Float(2));
}

void DrawBackgroundExt(ScriptValue*, const BuiltInArgs& a) {
  if (CBackground* b = ReadBackground(a))
    b->DrawExt(a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Colour(6), a.Float(7));
}

void DrawBackgroundStretched(ScriptValue*, const BuiltInArgs& a) {
  if (CBackground* b = ReadBackground(a))
    b->DrawStretched(a.Float(1), a.Float(2), a.Float(3), a.Float(4), kWhite, GR_Draw_GetAlpha());
}

void DrawBackgroundStretchedExt(ScriptValue*, const BuiltInArgs& a) {
  if (CBackground* b = ReadBackground(a))
    b->DrawStretched(a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Colour(5), a.Float(6));
}

void DrawBackgroundPart(ScriptValue*, const BuiltInArgs& a) {
  if (CBackground* b = ReadBackground(a))
    b->DrawPart(a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), 1, 1, kWhite,
                GR_Draw_GetAlpha());
}

// Each index is one lower than in DrawSpritePartExt: the scales are 7 and 8, the colour 9 and the
// alpha 10.
void DrawBackgroundPartExt(ScriptValue*, const BuiltInArgs& a) {
  if (CBackground* b = ReadBackground(a))
    b->DrawPart(a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Float(7), a.Float(8),
                a.Colour(9), a.Float(10));
}

// The corresponding sprite form has its colours at 11 to 14; here they are 10 to 13, with the
// alpha at 14.
void DrawBackgroundGeneral(ScriptValue*, const BuiltInArgs& a) {
  if (CBackground* b = ReadBackground(a))
    b->DrawGeneral(a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Float(7), a.Float(8),
                   a.Float(9), a.Colour(10), a.Colour(11), a.Colour(12), a.Colour(13), a.Float(14));
}

void DrawBackgroundTiled(ScriptValue*, const BuiltInArgs& a) {
  if (CBackground* b = ReadBackground(a))
    b->DrawTiled(a.Float(1), a.Float(2), 1, 1, true, true, 0, 0, RoomWidth(), RoomHeight(), kWhite, GR_Draw_GetAlpha());
}

void DrawBackgroundTiledExt(ScriptValue*, const BuiltInArgs& a) {
  if (CBackground* b = ReadBackground(a))
    b->DrawTiled(a.Float(1), a.Float(2), a.Float(3), a.Float(4), true, true, 0, 0, RoomWidth(), RoomHeight(),
                 a.Colour(5), a.Float(6));
}

void DrawPath(ScriptValue*, const BuiltInArgs& a) {
  const CPath* path = Path_Get(a.Round(0));
  if (path == nullptr) {
    Error_Runtime("Trying to drawn non-existing path.", false);
    return;
  }
  // The flag chooses between two placements. When it is set, the position arguments are not read
  // at all and zeros go along with true; otherwise the path is drawn with the given position and
  // false.
  if (a.Flag(3))
    path->Draw(0, 0, true);
  else
    path->Draw(a.Float(1), a.Float(2), false);
}

// The vector settings check their arguments.
bool CheckedReal(const BuiltInArgs& a, int32_t count) {
  // The count is compared first, since the loop below reads exactly that many arguments. With a
  // count of 0 the loop does not run and true is returned.
  if (a.Count() != count) {
    Error_Runtime("Illegal argument count", false);
    return false;
  }
  // Stops at the first argument that is not a number, so one bad call gives one message.
  for (int32_t i = 0; i < count; ++i)
    if (!a.IsReal(i)) {
      Error_Runtime("Illegal argument type", false);
      return false;
    }
  return true;
}

void DrawEnableSwfAA(ScriptValue*, const BuiltInArgs& a) {
  // Exactly 0.5 counts as on here. A rejected argument leaves the setting unchanged.
  if (CheckedReal(a, 1)) g_VectorAntiAlias = a.Real(0) >= 0.5 ? 1 : 0;
}

void DrawSetSwfAALevel(ScriptValue*, const BuiltInArgs& a) {
  // Limits the level to 0 to 1: 1.7 is stored as 1 and -0.2 as 0. A NaN becomes 0, because fmax
  // returns its other operand.
  if (CheckedReal(a, 1)) g_VectorAALevel = static_cast<float>(std::fmin(std::fmax(a.Real(0), 0.0), 1.0));
}

void DrawGetSwfAALevel(ScriptValue* r, const BuiltInArgs& a) {
  // Requires a call without arguments; after an error nothing is written to the result.
  if (CheckedReal(a, 0)) Function_ReturnReal(r, g_VectorAALevel);
}

// The background of the texture getters; null after the message.
const CBackground* TextureBackground(const BuiltInArgs& a) {
  // Kept apart from ReadBackground for its message and its const result: the texture getters only
  // read the background.
  const CBackground* background = Background_Get(a.Round(0));
  if (background == nullptr) Error_Runtime("Trying to get texture from non-existing background.", false);
  return background;
}

void BackgroundGetTexture(ScriptValue* r, const BuiltInArgs& a) {
  // The handle goes through Function_ReturnTexture, so the script receives a texture value and not
  // a plain number.
  if (const CBackground* b = TextureBackground(a)) Function_ReturnTexture(r, b->GetTexture());
}

void BackgroundGetUVs(ScriptValue* r, const BuiltInArgs& a) {
  // Starts from the same handle as BackgroundGetTexture, so the coordinates belong to the texture
  // which that function returns.
  if (const CBackground* b = TextureBackground(a)) Function_ReturnUVs(r, b->GetTexture());
}

// The functions that need self, for its frame or its fields, are bound with Function_BindInstance.
// DrawSpritePos takes no instance and therefore uses Function_Bind, as the background functions
// do.
const BuiltInRegistration kBuiltIns[] = {
    {"draw_self", Function_BindInstance<DrawSelf>, 0},
    {"draw_sprite", Function_BindInstance<DrawSprite>, 4},
    {"draw_sprite_ext", Function_BindInstance<DrawSpriteExt>, 9},
    {"draw_sprite_pos", Function_Bind<DrawSpritePos>, 11},
    {"draw_sprite_stretched", Function_BindInstance<DrawSpriteStretched>, 6},
    {"draw_sprite_stretched_ext", Function_BindInstance<DrawSpriteStretchedExt>, 8},
    {"draw_sprite_part", Function_BindInstance<DrawSpritePart>, 8},
    {"draw_sprite_part_ext", Function_BindInstance<DrawSpritePartExt>, 12},
    {"draw_sprite_general", Function_BindInstance<DrawSpriteGeneral>, 16},
    {"draw_sprite_tiled", Function_BindInstance<DrawSpriteTiled>, 4},
    {"draw_sprite_tiled_ext", Function_BindInstance<DrawSpriteTiledExt>, 8},
    {"draw_background", Function_Bind<DrawBackground>, 3},
    {"draw_background_ext", Function_Bind<DrawBackgroundExt>, 8},
    {"draw_background_stretched", Function_Bind<DrawBackgroundStretched>, 5},
    {"draw_background_stretched_ext", Function_Bind<DrawBackgroundStretchedExt>, 7},
    {"draw_background_part", Function_Bind<DrawBackgroundPart>, 7},
    {"draw_background_part_ext", Function_Bind<DrawBackgroundPartExt>, 11},
    {"draw_background_general", Function_Bind<DrawBackgroundGeneral>, 15},
    {"draw_background_tiled", Function_Bind<DrawBackgroundTiled>, 3},
    {"draw_background_tiled_ext", Function_Bind<DrawBackgroundTiledExt>, 7},
    {"draw_enable_swf_aa", Function_Bind<DrawEnableSwfAA>, 1},
    {"draw_set_swf_aa_level", Function_Bind<DrawSetSwfAALevel>, 1},
    {"draw_get_swf_aa_level", Function_Bind<DrawGetSwfAALevel>, 0},
    {"draw_path", Function_Bind<DrawPath>, 4},
    {"background_get_texture", Function_Bind<BackgroundGetTexture>, 1},
    {"background_get_uvs", Function_Bind<BackgroundGetUVs>, 2},
};

}  // namespace

// Has to run before scripts can call these names; the functions have no other way out of the
// unnamed namespace.
void Function_GraphicsSprite_Init() { Function_RegisterTable(kBuiltIns); }
