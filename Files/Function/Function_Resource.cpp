// The resource built-ins: thin bindings over the tables that own each kind of resource, registered in the
// family's fixed order. Every game file the reader accepts carries the newer general settings, so only the
// newer argument lists are registered.
#include "Files/Function/Function_Resource.h"
#include "Files/Function/Function_ResourceFont.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Background/Background_Main.h"
#include "Files/Base/Base_Bitmap.h"
#include "Files/Base/VCL.h"
#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_Args.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Image.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Option/Options.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Sound_Legacy.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

namespace {

// Flags of these built-ins: some are on from one half, others only above it.
bool Above(const BuiltInArgs& a, int32_t i) { return a.Real(i) > 0.5; }

void ReturnName(ScriptValue* r, const char* name) { Function_ReturnString(r, name); }

// Bound to four names in the tables, two for sprites and two for backgrounds. The script gets -1
// after the notice, and no resource is touched.
void Unsupported(ScriptValue* r, const BuiltInArgs&) {
  g_Console->Output("unsupported function\n");
  Function_ReturnReal(r, -1);
}

// Leaves the result unwritten, so it keeps the value it held before the call; Unsupported, by
// contrast, writes -1.
void DoNothing(ScriptValue*, const BuiltInArgs&) {}

// Pixels of a 32-bit platform bitmap as the PNG writer takes them (R, G, B, A rows without padding).
bool SaveBitmap(const char* name, TBitmap* bitmap) {
  // This function owns the bitmap from here on and deletes it whether or not the write succeeds,
  // so callers must not touch it afterwards. The pixels belong to the bitmap, which is why the
  // delete comes after the write. Null gives false without a message.
  if (bitmap == nullptr) return false;
  bool saved = write_png_file(name, bitmap->ScanLine(0, nullptr, nullptr), bitmap->GetWidth(), bitmap->GetHeight());
  delete bitmap;
  return saved;
}

// ---------------------------------------------------------------------------------------------------------
// Sprite queries: -1 for a sprite that does not exist.

void SpriteExists(ScriptValue* r, const BuiltInArgs& a) { Function_ReturnReal(r, Sprite_Exists(a.Round(0)) ? 1 : 0); }
void SpriteName(ScriptValue* r, const BuiltInArgs& a) { ReturnName(r, Sprite_GetName(a.Round(0))); }

template <typename Read>
void SpriteQuery(ScriptValue* r, const BuiltInArgs& a, Read read) {
  // The lookup happens once, and read runs only on a sprite that exists. read has to return a
  // signed number: the conditional merges its type with the int -1, and a 32-bit unsigned type
  // would turn that into 4294967295.
  const CSprite* sprite = Sprite_Get(a.Round(0));
  Function_ReturnReal(r, sprite != nullptr ? read(sprite) : -1);
}
void SpriteGetNumber(ScriptValue* r, const BuiltInArgs& a) {
  SpriteQuery(r, a, [](const CSprite* s) { return s->frameCount; });
}
void SpriteGetWidth(ScriptValue* r, const BuiltInArgs& a) {
  SpriteQuery(r, a, [](const CSprite* s) { return s->width; });
}
void SpriteGetHeight(ScriptValue* r, const BuiltInArgs& a) {
  SpriteQuery(r, a, [](const CSprite* s) { return s->height; });
}
// Flag getters reduce the stored number to 1 or 0, so a stored value of 2 also comes back as 1.
void SpriteGetTransparent(ScriptValue* r, const BuiltInArgs& a) {
  SpriteQuery(r, a, [](const CSprite* s) { return s->transparent != 0 ? 1 : 0; });
}
void SpriteGetSmooth(ScriptValue* r, const BuiltInArgs& a) {
  SpriteQuery(r, a, [](const CSprite* s) { return s->smooth != 0 ? 1 : 0; });
}
void SpriteGetPreload(ScriptValue* r, const BuiltInArgs& a) {
  SpriteQuery(r, a, [](const CSprite* s) { return s->preload != 0 ? 1 : 0; });
}
void SpriteGetPrecise(ScriptValue* r, const BuiltInArgs& a) {
  SpriteQuery(r, a, [](const CSprite* s) { return s->precise != 0 ? 1 : 0; });
}
void SpriteGetXOffset(ScriptValue* r, const BuiltInArgs& a) {
  SpriteQuery(r, a, [](const CSprite* s) { return s->xOrigin; });
}
void SpriteGetYOffset(ScriptValue* r, const BuiltInArgs& a) {
  SpriteQuery(r, a, [](const CSprite* s) { return s->yOrigin; });
}
void SpriteGetBBoxMode(ScriptValue* r, const BuiltInArgs& a) {
  SpriteQuery(r, a, [](const CSprite* s) { return s->bboxMode; });
}
void SpriteGetBBoxLeft(ScriptValue* r, const BuiltInArgs& a) {
  SpriteQuery(r, a, [](const CSprite* s) { return s->bboxLeft; });
}
void SpriteGetBBoxTop(ScriptValue* r, const BuiltInArgs& a) {
  SpriteQuery(r, a, [](const CSprite* s) { return s->bboxTop; });
}
void SpriteGetBBoxRight(ScriptValue* r, const BuiltInArgs& a) {
  SpriteQuery(r, a, [](const CSprite* s) { return s->bboxRight; });
}
void SpriteGetBBoxBottom(ScriptValue* r, const BuiltInArgs& a) {
  SpriteQuery(r, a, [](const CSprite* s) { return s->bboxBottom; });
}

// ---------------------------------------------------------------------------------------------------------
// Sprite settings.

void SpriteCollisionMask(ScriptValue*, const BuiltInArgs& a) {
  CSprite* sprite = Sprite_Get(a.Round(0));
  if (sprite == nullptr) {
    Error_Runtime("Trying to save non-existing sprite bitmap.", false);
    return;
  }
  if (sprite->kind != kSpriteBitmap) {
    Error_Runtime("sprite_collision_mask: not supported for vector sprites", false);
    return;
  }
  // The flag is switched on directly, without the mask test of SpriteSetPrecise, since the
  // following call supplies the mask.
  sprite->precise = 1;
  sprite->SetCollisionMask(Above(a, 1), a.Round(2), {a.Round(3), a.Round(4), a.Round(5), a.Round(6)}, a.Round(7),
                           static_cast<uint32_t>(a.Round(8)));
  // The mask's box replaces the sprite's.
  Room_MarkSpriteBoxes(a.Round(0));
}

void SpriteSetOffset(ScriptValue*, const BuiltInArgs& a) {
  CSprite* sprite = Sprite_Get(a.Round(0));
  if (sprite == nullptr) return;
  sprite->SetOrigin(a.Round(1), a.Round(2));
  // The marking comes after the change, here and in the other box setters, because boxes in the
  // room that were worked out from the sprite no longer match its new origin. Leaving it out would
  // let them go stale.
  Room_MarkSpriteBoxes(a.Round(0));
}

void SpriteSetBBoxMode(ScriptValue*, const BuiltInArgs& a) {
  CSprite* sprite = Sprite_Get(a.Round(0));
  if (sprite == nullptr) return;
  sprite->SetBoundingBoxMode(a.Round(1));
  Room_MarkSpriteBoxes(a.Round(0));
}

void SpriteSetBBox(ScriptValue*, const BuiltInArgs& a) {
  CSprite* sprite = Sprite_Get(a.Round(0));
  if (sprite == nullptr) return;
  sprite->SetBoundingBox({a.Round(1), a.Round(2), a.Round(3), a.Round(4)});
  Room_MarkSpriteBoxes(a.Round(0));
}

void SpriteSetPrecise(ScriptValue*, const BuiltInArgs& a) {
  CSprite* sprite = Sprite_Get(a.Round(0));
  if (sprite == nullptr) return;
  bool precise = a.Flag(1);
  // Only switching on can be refused. A bitmap sprite passes in any case, while another kind needs
  // masks that already exist; switching off is accepted for both. The argument is read with Flag,
  // so 0.5 counts as on, where Above would treat it as off.
  if (precise && sprite->kind != kSpriteBitmap && sprite->hasMasks == 0) {
    Error_Runtime("sprite_set_precise: can't set precise collision on vector sprite with no collision masks generated",
                  false);
    return;
  }
  sprite->SetPrecise(precise);
  Room_MarkSpriteBoxes(a.Round(0));
}

void SpriteSetAlphaFromSprite(ScriptValue*, const BuiltInArgs& a) {
  CSprite* sprite = Sprite_Get(a.Round(0));
  const CSprite* source = Sprite_Get(a.Round(1));
  if (sprite == nullptr || source == nullptr) return;
  // The destination is examined before the source, so when neither is a bitmap sprite the message
  // names the sprite to change. A missing sprite on either side has already ended the call
  // silently.
  if (sprite->kind != kSpriteBitmap) {
    Error_Runtime(
        "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector "
        "sprite",
        false);
    return;
  }
  if (source->kind != kSpriteBitmap) {
    Error_Runtime(
        "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency "
        "from is a vector sprite",
        false);
    return;
  }
  sprite->SetAlphaFromSprite(source);
}

// ---------------------------------------------------------------------------------------------------------
// Sprite creation and changes (newer argument lists).

void SpriteAdd(ScriptValue* r, const BuiltInArgs& a) {
  // Two rules meet in one call: argument 2 is on from one half, argument 3 only above it, so
  // passing 0.5 for both removes the background but does not smooth.
  bool removeBack = a.Flag(2);
  Function_ReturnReal(
      r, Sprite_AddFile(a.Text(0), a.Round(1), false, removeBack, Above(a, 3), false, a.Round(4), a.Round(5)));
}

// A new sprite made from a read-back rectangle; it stays empty when nothing was read.
void SpriteFromBitmap(ScriptValue* r, TBitmap* bitmap, bool removeBack, bool smooth, bool preload, int32_t x,
                      int32_t y) {
  // The slot is made before the bitmap is looked at, so a failed read-back still returns an index
  // and not a negative number that a script could test.
  int32_t index = Sprite_AddEmpty();
  if (bitmap != nullptr) {
    CSprite* sprite = Sprite_Get(index);
    // The last argument is the reverse of removeBack, so exactly one of the two is set. AddFrame
    // and BackgroundFromBitmap pass the same pair.
    sprite->CreateFromBitmap(bitmap, true, removeBack, smooth, preload, x, y, !removeBack);
    // Index and name are written after CreateFromBitmap, so that nothing it stores in them can
    // survive.
    sprite->index = index;
    sprite->name = Sprite_GetName(index);
    // The read-back bitmap is owned here; the sprite has been built from it by now, so it can go.
    delete bitmap;
  }
  Function_ReturnReal(r, index);
}

void SpriteCreateFromScreen(ScriptValue* r, const BuiltInArgs& a) {
  TBitmap* bitmap = GR_ScreenToBitmap(a.Round(0), a.Round(1), a.Round(2), a.Round(3));
  SpriteFromBitmap(r, bitmap, Above(a, 4), Above(a, 5), true, a.Round(6), a.Round(7));
}

// The surface id takes argument 0, so each later argument sits one place further on than in
// SpriteCreateFromScreen: smooth is 6 here and 5 there. Preload also differs, false here and true
// for the screen.
void SpriteCreateFromSurface(ScriptValue* r, const BuiltInArgs& a) {
  TBitmap* bitmap = GR_Surface_ToBitmap(a.Round(0), a.Round(1), a.Round(2), a.Round(3), a.Round(4));
  SpriteFromBitmap(r, bitmap, Above(a, 5), Above(a, 6), false, a.Round(7), a.Round(8));
}

// The sprite a frame is added to; null after the message.
CSprite* SpriteToAddTo(int32_t index, const char* vectorMessage) {
  CSprite* sprite = Sprite_Get(index);
  if (sprite == nullptr) {
    Error_Runtime("Trying to add to non-existing sprite.", false);
    return nullptr;
  }
  if (sprite->kind != kSpriteBitmap) {
    Error_Runtime(vectorMessage, false);
    return nullptr;
  }
  return sprite;
}

// Takes over the bitmap and deletes it after the frame is added. A failed read-back leaves the
// sprite as it was, without a message.
void AddFrame(CSprite* sprite, TBitmap* bitmap, bool removeBack, bool smooth) {
  if (bitmap == nullptr) return;
  sprite->AddFrameFromBitmap(bitmap, removeBack, smooth, !removeBack);
  delete bitmap;
}

void SpriteAddFromScreen(ScriptValue*, const BuiltInArgs& a) {
  // The sprite is checked before the screen is read, so a refusal costs no read-back and leaves no
  // bitmap to delete.
  CSprite* sprite = SpriteToAddTo(a.Round(0), "sprite_add_from_screen: not supported with vector sprites");
  if (sprite == nullptr) return;
  AddFrame(sprite, GR_ScreenToBitmap(a.Round(1), a.Round(2), a.Round(3), a.Round(4)), Above(a, 5), Above(a, 6));
  Room_MarkSpriteBoxes(a.Round(0));
}

void SpriteAddFromSurface(ScriptValue*, const BuiltInArgs& a) {
  CSprite* sprite = SpriteToAddTo(a.Round(0), "sprite_add_from_surface: not supported with vector sprites");
  if (sprite == nullptr) return;
  AddFrame(sprite, GR_Surface_ToBitmap(a.Round(1), a.Round(2), a.Round(3), a.Round(4), a.Round(5)), Above(a, 6),
           Above(a, 7));
  Room_MarkSpriteBoxes(a.Round(0));
}

void SpriteReplace(ScriptValue* r, const BuiltInArgs& a) {
  if (!Sprite_Exists(a.Round(0))) {
    Error_Runtime("Trying to replace non-existing sprite.", false);
    return;
  }
  // Counts of 7 and 9 both pass, though only arguments 0 to 6 are used below; in the longer form
  // the last two must still be numbers.
  if (a.Count() != 7 && a.Count() != 9) {
    Error_Runtime("sprite_replace: illegal argument count", false);
    return;
  }
  // Argument 1 is the file name and must be a string; the rest must be numbers. A refused call
  // writes no result, whereas a replacement that fails writes 0.
  for (int32_t i = 0; i < a.Count(); ++i)
    if (i == 1 ? !a.IsString(i) : !a.IsReal(i)) {
      Error_Runtime("sprite_replace: illegal argument type", false);
      return;
    }
  bool removeBack = Above(a, 3);
  bool replaced =
      Sprite_Replace(a.Round(0), a.Text(1), a.Round(2), true, removeBack, Above(a, 4), true, a.Round(5), a.Round(6));
  Room_MarkSpriteBoxes(a.Round(0));
  Function_ReturnReal(r, replaced ? 1 : 0);
}

// Messages of the checks of delete, duplicate, assign and merge about kinds that have no frames to copy.
bool RefuseKind(const CSprite* sprite, const char* vectorMessage, const char* skeletonMessage) {
  // True tells the caller that a message has been given and that it must stop. Only the vector and
  // skeletal kinds are refused; any other kind passes.
  if (sprite->kind == kSpriteVector) {
    Error_Runtime(vectorMessage, false);
    return true;
  }
  if (sprite->kind == kSpriteSkeletal) {
    Error_Runtime(skeletonMessage, false);
    return true;
  }
  return false;
}

void SpriteDelete(ScriptValue* r, const BuiltInArgs& a) {
  if (!Sprite_Exists(a.Round(0))) {
    Error_Runtime("Trying to delete non-existing sprite.", false);
    return;
  }
  Function_ReturnReal(r, Sprite_Delete(a.Round(0)) ? 1 : 0);
}

void SpriteDuplicate(ScriptValue* r, const BuiltInArgs& a) {
  const CSprite* sprite = Sprite_Get(a.Round(0));
  if (sprite == nullptr) {
    Error_Runtime("Trying to duplicate non-existing sprite.", false);
    return;
  }
  if (RefuseKind(sprite, "sprite_duplicate: not supported for vector sprites",
                 "sprite_duplicate: not supported for skeleton based sprites"))
    return;
  Function_ReturnReal(r, Sprite_Duplicate(a.Round(0)));
}

// The checks sprite_assign and sprite_merge share: both sprites exist (the messages for a missing one given),
// and neither is a vector or skeleton sprite (named after the built-in). The destination, or null after the
// message.
CSprite* PairOfBitmapSprites(const BuiltInArgs& a, const char* builtIn, const char* missingDestination,
                             const char* missingSource) {
  CSprite* destination = Sprite_Get(a.Round(0));
  const CSprite* source = Sprite_Get(a.Round(1));
  // One message is given even when both are missing, and then it is the destination's.
  if (destination == nullptr || source == nullptr) {
    Error_Runtime(destination == nullptr ? missingDestination : missingSource, false);
    return nullptr;
  }
  struct Refusal {
    int32_t kind;
    const char* what;
    const char* kindName;
  };
  // Kinds form the outer loop and sprites the inner one, so a vector sprite on either side is
  // reported before a skeleton sprite. For sprite_merge with a skeleton destination and a vector
  // source, the message reads "sprite_merge: not supported for vector sprites - source sprite is a
  // vector sprite".
  for (const Refusal& r : {Refusal{kSpriteVector, "vector sprites", "vector sprite"},
                           Refusal{kSpriteSkeletal, "skeleton based sprites", "skeleton sprite"}}) {
    // The cast gives both elements the same type; without it the braced list of a CSprite* and a
    // const CSprite* would not compile. If source and destination are one sprite, it is reported
    // as the destination.
    for (const CSprite* sprite : {static_cast<const CSprite*>(destination), source}) {
      if (sprite->kind != r.kind) continue;
      std::string message = std::string(builtIn) + ": not supported for " + r.what + " - " +
                            (sprite == destination ? "destination" : "source") + " sprite is a " + r.kindName;
      Error_Runtime(message.c_str(), false);
      return nullptr;
    }
  }
  return destination;
}

void SpriteAssign(ScriptValue*, const BuiltInArgs& a) {
  if (PairOfBitmapSprites(a, "sprite_assign", "Cannot assign to non-existing sprite",
                          "Cannot assign from non-existing sprite") == nullptr)
    return;
  // The pointer from the check is not kept, since Sprite_Assign works from the two indices. A
  // false answer is reported, and the boxes are marked either way.
  if (!Sprite_Assign(a.Round(0), a.Round(1))) Error_Runtime("Error assigning a sprite.", false);
  Room_MarkSpriteBoxes(a.Round(0));
}

void SpriteMerge(ScriptValue*, const BuiltInArgs& a) {
  CSprite* destination = PairOfBitmapSprites(a, "sprite_merge", "Trying to merge to non-existing sprite.",
                                             "Trying to merge from non-existing sprite.");
  if (destination == nullptr) return;
  // The helper returns only the destination, so the source is looked up again; the helper has just
  // found it, so no second null test is made.
  destination->Merge(Sprite_Get(a.Round(1)));
  Room_MarkSpriteBoxes(a.Round(0));
}

// The first checks of both savers; null after the message.
const CSprite* SpriteToSave(const BuiltInArgs& a, int32_t nameArgument, const char* vectorMessage) {
  // Checks run in the order existence, file name, kind, so an empty name on a vector sprite is
  // reported as an empty name. nameArgument differs between the savers: 2 for sprite_save, whose
  // argument 1 is the frame, and 1 for the strip.
  const CSprite* sprite = Sprite_Get(a.Round(0));
  if (sprite == nullptr) {
    Error_Runtime("Trying to save non-existing sprite bitmap.", false);
    return nullptr;
  }
  const char* name = a.Text(nameArgument);
  if (name == nullptr || name[0] == '\0') {
    Error_Runtime("Trying to save sprite bitmap to empty image file name.", false);
    return nullptr;
  }
  if (sprite->kind != kSpriteBitmap) {
    Error_Runtime(vectorMessage, false);
    return nullptr;
  }
  return sprite;
}

void SpriteSave(ScriptValue*, const BuiltInArgs& a) {
  const CSprite* sprite = SpriteToSave(a, 2, "sprite_save: not supported for vector sprites");
  if (sprite == nullptr) return;
  // The frame is a bitmap that this side must free; SaveBitmap does so, which is why nothing is
  // deleted here.
  TBitmap* frame = sprite->SaveFrame(a.Round(1));
  if (frame == nullptr) {
    g_Console->Output("sprite_save() failed - no bitmap data available\n");
    return;
  }
  SaveBitmap(a.Text(2), frame);
}

void SpriteSaveStrip(ScriptValue*, const BuiltInArgs& a) {
  const CSprite* sprite = SpriteToSave(a, 1, "sprite_save_strip: not supported for vector sprites");
  if (sprite == nullptr || sprite->frameCount <= 0) return;
  // Widened before the multiplication: 70000 pixels times 40000 frames is 2800000000, more than an
  // int32_t can hold.
  int64_t stripWidth = static_cast<int64_t>(sprite->width) * sprite->frameCount;
  // The sizes are tested for being positive first, so the strip below is never sized from zero or
  // negative dimensions. A 32 x 64 sprite with three frames makes a strip of 96 x 64, or 6144
  // pixels, and that number is compared with kImageMaxPixels.
  if (sprite->width <= 0 || sprite->height <= 0 || stripWidth * sprite->height > kImageMaxPixels) {
    g_Console->Output("sprite_save_strip() failed - image too large\n");
    return;
  }
  // Opaque black where a frame leaves pixels out, bytes R, G, B, A.
  std::vector<uint32_t> strip(static_cast<size_t>(stripWidth * sprite->height), 0xFF000000u);
  // Frames stand side by side from left to right, each in a column as wide as the sprite. The file
  // is written only after the loop, so one missing frame means that no file is written at all.
  for (int32_t f = 0; f < sprite->frameCount; ++f) {
    TBitmap* frame = sprite->SaveFrame(f);
    if (frame == nullptr) {
      g_Console->Output("sprite_save_strip() failed - Missing bitmap data\n");
      return;
    }
    const uint8_t* pixels = frame->ScanLine(0, nullptr, nullptr);
    // The smaller size counts: a larger frame would spill into its neighbour's column or past the
    // end of the strip, and a smaller one leaves the rest of its column in the black the strip was
    // filled with.
    int32_t w = std::min(frame->GetWidth(), sprite->width), h = std::min(frame->GetHeight(), sprite->height);
    // The target is counted in pixels, the source in bytes. With a width of 32 and three frames,
    // stripWidth is 96, so row 1 of frame 2 starts at pixel 96 + 64 = 160; in a source 32 pixels
    // wide that row starts at byte 1 * 32 * 4 = 128.
    for (int32_t y = 0; y < h; ++y)
      std::memcpy(&strip[static_cast<size_t>(y * stripWidth + static_cast<int64_t>(f) * sprite->width)],
                  pixels + static_cast<size_t>(y) * frame->GetWidth() * 4, static_cast<size_t>(w) * 4);
    // pixels points into the frame, so the frame can go only after its last row has been copied.
    delete frame;
  }
  write_png_file(a.Text(1), reinterpret_cast<const uint8_t*>(strip.data()), static_cast<int32_t>(stripWidth),
                 sprite->height);
}

// ---------------------------------------------------------------------------------------------------------
// Backgrounds.

void BackgroundExists(ScriptValue* r, const BuiltInArgs& a) {
  Function_ReturnReal(r, Background_Exists(a.Round(0)) ? 1 : 0);
}
void BackgroundName(ScriptValue* r, const BuiltInArgs& a) { ReturnName(r, Background_GetName(a.Round(0))); }

template <typename Read>
void BackgroundQuery(ScriptValue* r, const BuiltInArgs& a, Read read) {
  // The same scheme as SpriteQuery: one lookup, read on an existing background only, and -1 for a
  // missing one.
  const CBackground* background = Background_Get(a.Round(0));
  Function_ReturnReal(r, background != nullptr ? read(background) : -1);
}
void BackgroundGetWidth(ScriptValue* r, const BuiltInArgs& a) {
  BackgroundQuery(r, a, [](const CBackground* b) { return b->GetWidth(); });
}
void BackgroundGetHeight(ScriptValue* r, const BuiltInArgs& a) {
  BackgroundQuery(r, a, [](const CBackground* b) { return b->GetHeight(); });
}
void BackgroundGetTransparent(ScriptValue* r, const BuiltInArgs& a) {
  BackgroundQuery(r, a, [](const CBackground* b) { return b->GetTransparent() ? 1 : 0; });
}
void BackgroundGetSmooth(ScriptValue* r, const BuiltInArgs& a) {
  BackgroundQuery(r, a, [](const CBackground* b) { return b->GetSmooth() ? 1 : 0; });
}
void BackgroundGetPreload(ScriptValue* r, const BuiltInArgs& a) {
  BackgroundQuery(r, a, [](const CBackground* b) { return b->GetPreload() ? 1 : 0; });
}

void BackgroundCreateColour(ScriptValue* r, const BuiltInArgs& a) {
  int32_t index = Background_AddEmpty();
  // The index is used without a null test, so Background_AddEmpty must return a slot that
  // Background_Get can find. BackgroundCreateGradient and BackgroundFromBitmap depend on this too.
  Background_Get(index)->CreateColour(a.Round(0), a.Round(1), static_cast<uint32_t>(a.Round(2)), true);
  Function_ReturnReal(r, index);
}

void BackgroundCreateGradient(ScriptValue* r, const BuiltInArgs& a) {
  int32_t index = Background_AddEmpty();
  Background_Get(index)->CreateGradient(a.Round(0), a.Round(1), static_cast<uint32_t>(a.Round(2)),
                                        static_cast<uint32_t>(a.Round(3)), a.Round(4), true);
  Function_ReturnReal(r, index);
}

// Works like SpriteFromBitmap: the slot comes first, so a failed read-back still gives an index,
// and the bitmap is deleted here once it has been used.
void BackgroundFromBitmap(ScriptValue* r, TBitmap* bitmap, bool removeBack, bool smooth) {
  int32_t index = Background_AddEmpty();
  if (bitmap != nullptr) {
    Background_Get(index)->CreateFromBitmap(bitmap, removeBack, smooth, false, !removeBack);
    delete bitmap;
  }
  Function_ReturnReal(r, index);
}

void BackgroundCreateFromScreen(ScriptValue* r, const BuiltInArgs& a) {
  BackgroundFromBitmap(r, GR_ScreenToBitmap(a.Round(0), a.Round(1), a.Round(2), a.Round(3)), Above(a, 4), Above(a, 5));
}

// Shifted by one against the screen version, because argument 0 is the surface: removeBack is 5
// here and 4 there.
void BackgroundCreateFromSurface(ScriptValue* r, const BuiltInArgs& a) {
  BackgroundFromBitmap(r, GR_Surface_ToBitmap(a.Round(0), a.Round(1), a.Round(2), a.Round(3), a.Round(4)), Above(a, 5),
                       Above(a, 6));
}

void BackgroundAdd(ScriptValue* r, const BuiltInArgs& a) {
  Function_ReturnReal(r, Background_Add(a.Text(0), a.Flag(1), a.Flag(2), true));
}

void BackgroundReplace(ScriptValue* r, const BuiltInArgs& a) {
  if (!Background_Exists(a.Round(0))) {
    Error_Runtime("Trying to replace non-existing background.", false);
    return;
  }
  Function_ReturnReal(r, Background_Replace(a.Round(0), a.Text(1), a.Flag(2), a.Flag(3), true) ? 1 : 0);
}

void BackgroundSetAlphaFromBackground(ScriptValue*, const BuiltInArgs& a) {
  CBackground* background = Background_Get(a.Round(0));
  const CBackground* source = Background_Get(a.Round(1));
  if (background != nullptr && source != nullptr) background->SetAlphaFromBackground(source);
}

void BackgroundDelete(ScriptValue* r, const BuiltInArgs& a) {
  if (!Background_Exists(a.Round(0))) {
    Error_Runtime("Trying to delete non-existing background.", false);
    return;
  }
  Function_ReturnReal(r, Background_Delete(a.Round(0)) ? 1 : 0);
}

void BackgroundDuplicate(ScriptValue* r, const BuiltInArgs& a) {
  if (!Background_Exists(a.Round(0))) {
    Error_Runtime("Trying to duplicate non-existing background.", false);
    return;
  }
  Function_ReturnReal(r, Background_Duplicate(a.Round(0)));
}

void BackgroundAssign(ScriptValue*, const BuiltInArgs& a) {
  // No existence test comes first, in contrast to delete and duplicate: one message covers every
  // failure that Background_Assign reports.
  if (!Background_Assign(a.Round(0), a.Round(1))) Error_Runtime("Error assigning a background.", false);
}

void BackgroundSave(ScriptValue*, const BuiltInArgs& a) {
  const CBackground* background = Background_Get(a.Round(0));
  if (background == nullptr) {
    Error_Runtime("Trying to save non-existing background bitmap.", false);
    return;
  }
  const char* name = a.Text(1);
  if (name == nullptr || name[0] == '\0') {
    Error_Runtime("Trying to save background bitmap to empty image file name.", false);
    return;
  }
  // A background may exist without an image; this test keeps the conversion below from being
  // called on null.
  if (background->GetImage() == nullptr) {
    g_Console->Output("background_save() failed - no bitmap data available\n");
    return;
  }
  // The converted bitmap passes to SaveBitmap, which deletes it; a null from the conversion is
  // absorbed there without a message.
  SaveBitmap(name, background->GetImage()->ToTBitmap32());
}

// Each count must reach one past the highest argument its handler reads:
// sprite_create_from_surface reads 0 to 8 and is registered with 9. Several names may share a
// handler, as sprite_name and sprite_get_name do.
const BuiltInRegistration kSpriteBuiltIns[] = {
    {"sprite_name", Function_Bind<SpriteName>, 1},
    {"sprite_exists", Function_Bind<SpriteExists>, 1},
    {"sprite_get_name", Function_Bind<SpriteName>, 1},
    {"sprite_get_number", Function_Bind<SpriteGetNumber>, 1},
    {"sprite_get_width", Function_Bind<SpriteGetWidth>, 1},
    {"sprite_get_height", Function_Bind<SpriteGetHeight>, 1},
    {"sprite_get_transparent", Function_Bind<SpriteGetTransparent>, 1},
    {"sprite_get_smooth", Function_Bind<SpriteGetSmooth>, 1},
    {"sprite_get_preload", Function_Bind<SpriteGetPreload>, 1},
    {"sprite_get_precise", Function_Bind<SpriteGetPrecise>, 1},
    {"sprite_get_xoffset", Function_Bind<SpriteGetXOffset>, 1},
    {"sprite_get_yoffset", Function_Bind<SpriteGetYOffset>, 1},
    {"sprite_get_bbox_mode", Function_Bind<SpriteGetBBoxMode>, 1},
    {"sprite_get_bbox_left", Function_Bind<SpriteGetBBoxLeft>, 1},
    {"sprite_get_bbox_top", Function_Bind<SpriteGetBBoxTop>, 1},
    {"sprite_get_bbox_right", Function_Bind<SpriteGetBBoxRight>, 1},
    {"sprite_get_bbox_bottom", Function_Bind<SpriteGetBBoxBottom>, 1},
    {"sprite_collision_mask", Function_Bind<SpriteCollisionMask>, 9},
    // Textures are never cached apart from their pages here: these do nothing.
    {"sprite_set_cache_size", Function_Bind<DoNothing>, 2},
    {"sprite_set_cache_size_ext", Function_Bind<DoNothing>, 3},
    {"font_set_cache_size", Function_Bind<DoNothing>, 2},
    {"sprite_get_tpe", Function_Bind<DoNothing>, 2},
    {"sprite_set_offset", Function_Bind<SpriteSetOffset>, 3},
    {"sprite_set_bbox_mode", Function_Bind<SpriteSetBBoxMode>, 2},
    {"sprite_set_bbox", Function_Bind<SpriteSetBBox>, 5},
    {"sprite_set_precise", Function_Bind<SpriteSetPrecise>, 2},
    {"sprite_set_alpha_from_sprite", Function_Bind<SpriteSetAlphaFromSprite>, 2},
    {"sprite_add", Function_Bind<SpriteAdd>, 6},
    {"sprite_create_from_screen", Function_Bind<SpriteCreateFromScreen>, 8},
    {"sprite_add_from_screen", Function_Bind<SpriteAddFromScreen>, 7},
    {"sprite_create_from_surface", Function_Bind<SpriteCreateFromSurface>, 9},
    {"sprite_add_from_surface", Function_Bind<SpriteAddFromSurface>, 8},
    {"sprite_replace", Function_Bind<SpriteReplace>, 7},
    {"sprite_add_sprite", Function_Bind<Unsupported>, 1},
    {"sprite_replace_sprite", Function_Bind<Unsupported>, 2},
    {"sprite_save_strip", Function_Bind<SpriteSaveStrip>, 2},
    {"sprite_delete", Function_Bind<SpriteDelete>, 1},
    {"sprite_duplicate", Function_Bind<SpriteDuplicate>, 1},
    {"sprite_assign", Function_Bind<SpriteAssign>, 2},
    {"sprite_merge", Function_Bind<SpriteMerge>, 2},
    {"sprite_save", Function_Bind<SpriteSave>, 3},
};

const BuiltInRegistration kBackgroundBuiltIns[] = {
    {"background_exists", Function_Bind<BackgroundExists>, 1},
    {"background_name", Function_Bind<BackgroundName>, 1},
    {"background_get_name", Function_Bind<BackgroundName>, 1},
    {"background_get_width", Function_Bind<BackgroundGetWidth>, 1},
    {"background_get_height", Function_Bind<BackgroundGetHeight>, 1},
    {"background_get_transparent", Function_Bind<BackgroundGetTransparent>, 1},
    {"background_get_smooth", Function_Bind<BackgroundGetSmooth>, 1},
    {"background_get_preload", Function_Bind<BackgroundGetPreload>, 1},
    {"background_create_color", Function_Bind<BackgroundCreateColour>, 3},
    {"background_create_colour", Function_Bind<BackgroundCreateColour>, 3},
    {"background_create_gradient", Function_Bind<BackgroundCreateGradient>, 5},
    {"background_create_from_screen", Function_Bind<BackgroundCreateFromScreen>, 6},
    {"background_create_from_surface", Function_Bind<BackgroundCreateFromSurface>, 7},
    {"background_add", Function_Bind<BackgroundAdd>, 3},
    {"background_replace", Function_Bind<BackgroundReplace>, 4},
    {"background_add_background", Function_Bind<Unsupported>, 1},
    {"background_replace_background", Function_Bind<Unsupported>, 2},
    {"background_set_alpha_from_background", Function_Bind<BackgroundSetAlphaFromBackground>, 2},
    {"background_delete", Function_Bind<BackgroundDelete>, 1},
    {"background_duplicate", Function_Bind<BackgroundDuplicate>, 1},
    {"background_assign", Function_Bind<BackgroundAssign>, 2},
    {"background_save", Function_Bind<BackgroundSave>, 2},
};

// Sounds. With the new audio engine the legacy table is left alone: the gated built-ins do nothing.
void SoundExists(ScriptValue* r, const BuiltInArgs& a) {
  // Exactly one table is asked, the new engine's when it is on and the legacy one otherwise, so
  // the answer for an index depends on the engine in use.
  bool exists = g_AudioEngineOn ? Audio_Exists(a.Round(0)) : Sound_Exists(a.Round(0));
  Function_ReturnReal(r, exists ? 1 : 0);
}

void SoundName(ScriptValue* r, const BuiltInArgs& a) {
  // Sound_GetName hands over a buffer that has to be freed here. The result is set before the
  // free, while the text is still there, and a null name becomes an empty string. g_AudioEngineOn
  // is not tested, here or in SoundGetKind and SoundGetPreload.
  char* name = Sound_GetName(a.Round(0));
  ScriptValue_InitString(r, name != nullptr ? name : "");
  MemoryManager_Free(name);
}

void SoundGetKind(ScriptValue* r, const BuiltInArgs& a) { Function_ReturnReal(r, Sound_GetKind(a.Round(0))); }

void SoundGetPreload(ScriptValue* r, const BuiltInArgs& a) { Function_ReturnReal(r, Sound_GetPreload(a.Round(0))); }

void SoundDiscard(ScriptValue*, const BuiltInArgs& a) {
  // An unknown sound is ignored silently, while SoundReplace and SoundDelete report it.
  // SoundRestore follows the same pattern.
  if (!g_AudioEngineOn && Sound_Exists(a.Round(0))) Sound_Discard(a.Round(0));
}

void SoundRestore(ScriptValue*, const BuiltInArgs& a) {
  if (!g_AudioEngineOn && Sound_Exists(a.Round(0))) Sound_Restore(a.Round(0));
}

void SoundAdd(ScriptValue* r, const BuiltInArgs& a) {
  // With the new engine on no result is written, so the script sees what the result held before,
  // not -1.
  if (g_AudioEngineOn) return;
  Function_ReturnReal(r, Sound_Add(a.Text(0), a.Round(1), a.Flag(2)));
}

void SoundReplace(ScriptValue* r, const BuiltInArgs& a) {
  // The engine test stands before the existence test, so with the new engine on even an unknown
  // index gives no message.
  if (g_AudioEngineOn) return;
  if (!Sound_Exists(a.Round(0))) {
    Error_Runtime("Trying to replace non-existing sound.", false);
    return;
  }
  Function_ReturnReal(r, Sound_Replace(a.Round(0), a.Text(1), a.Round(2), a.Flag(3)) ? 1 : 0);
}

void SoundDelete(ScriptValue* r, const BuiltInArgs& a) {
  if (g_AudioEngineOn) return;
  if (!Sound_Exists(a.Round(0))) {
    Error_Runtime("Trying to delete non-existing sound.", false);
    return;
  }
  Function_ReturnReal(r, Sound_Delete(a.Round(0)) ? 1 : 0);
}

// The rows are registered whichever engine runs, because g_AudioEngineOn is tested inside the
// handlers at each call and not at registration.
const BuiltInRegistration kSounds[] = {
    {"sound_exists", Function_Bind<SoundExists>, 1},          {"sound_name", Function_Bind<SoundName>, 1},
    {"sound_get_name", Function_Bind<SoundName>, 1},          {"sound_get_kind", Function_Bind<SoundGetKind>, 1},
    {"sound_get_preload", Function_Bind<SoundGetPreload>, 1}, {"sound_discard", Function_Bind<SoundDiscard>, 1},
    {"sound_restore", Function_Bind<SoundRestore>, 1},        {"sound_add", Function_Bind<SoundAdd>, 3},
    {"sound_replace", Function_Bind<SoundReplace>, 4},        {"sound_delete", Function_Bind<SoundDelete>, 1},
};

}  // namespace

void Function_Resource_Init() {
  // The three tables defined above come first, then the functions that register fonts, scripts,
  // paths and the rest. Keep this sequence, which is the family's fixed order.
  Function_RegisterTable(kSpriteBuiltIns);
  Function_RegisterTable(kBackgroundBuiltIns);
  Function_RegisterTable(kSounds);
  Function_Resource_InitFonts();
  Function_Resource_InitScripts();
  Function_Resource_InitPaths();
  Function_Resource_InitTimeLinesObjectsRooms();
}
