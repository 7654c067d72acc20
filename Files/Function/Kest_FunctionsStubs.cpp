// The platform-services built-ins of services that exist on other platforms only (advertising, ratings,
// the social service, live tiles, haptics, analytics, sharing): scripts written for every platform call
// them, so each keeps its checks and a defined result, and nothing happens behind it.
#include "Files/Base/VCL.h"
#include "Files/Code/Code_Error.h"
#include "Files/Function/Kest_FunctionsHandlers.h"

namespace kest {
namespace {

// Reports a mismatch itself and answers false, so handlers chain it with && and one bad call
// raises one error. It has to come first in the chain, because the later checks index arguments
// that exist only when the count is right.
bool CountIs(const BuiltInArgs& a, int32_t n) {
  if (a.Count() == n) return true;
  Error_Runtime("Illegal argument count", false);
  return false;
}

// Stops at the first argument that is not a real, so several wrong ones still give one error. With
// no arguments it answers true, which is why the count is checked separately.
bool AllReals(const BuiltInArgs& a) {
  for (int32_t i = 0; i < a.Count(); ++i) {
    if (!a.IsReal(i)) {
      Error_Runtime("Illegal argument type", false);
      return false;
    }
  }
  return true;
}

// The string counterpart of AllReals, with the same early stop and the same message.
bool AllStrings(const BuiltInArgs& a) {
  for (int32_t i = 0; i < a.Count(); ++i) {
    if (!a.IsString(i)) {
      Error_Runtime("Illegal argument type", false);
      return false;
    }
  }
  return true;
}

// Needs argument i to exist and to be a real, so callers run CountIs and AllReals before it. Slots
// 0 to 4 pass; -1 and 5 are refused.
bool SlotIsValid(const BuiltInArgs& a, int32_t i) {
  const int32_t slot = a.Trunc(i);
  if (slot >= 0 && slot <= 4) return true;
  Error_Runtime("Illegal advertising slot number", false);
  return false;
}

// A live-tile setter: accepted arguments only say the feature is missing; others print the call's usage.
void Tile(const BuiltInArgs& a, bool wantsString, const char* usage) {
  // The count is tested before the type, so argument 0 is looked at only when it is the single
  // argument.
  const bool accepted = a.Count() == 1 && (wantsString ? a.IsString(0) : a.IsReal(0));
  // The usage goes through "%s" as data, so a percent sign in it would not be read as a format.
  // Both texts bring their own line break.
  g_Console->Output("%s", accepted ? "Windows Phone functionality not supported on this platform\n" : usage);
}

}  // namespace

void Nothing(ScriptValue*, const BuiltInArgs&) {}
void EmptyText(ScriptValue* r, const BuiltInArgs&) { ScriptValue_InitString(r, ""); }
void MinusOne(ScriptValue* r, const BuiltInArgs&) { Function_ReturnReal(r, -1.0); }

void AdsEnableOld(ScriptValue*, const BuiltInArgs& a) {
  // The answer of AllReals is dropped because nothing follows it; the call is made for the error
  // it raises.
  if (CountIs(a, 5)) AllReals(a);
}
void AdsEnable(ScriptValue*, const BuiltInArgs& a) {
  if (CountIs(a, 3)) AllReals(a);
}
// Also the older name's handler, though that name is registered without arguments: it needs the slot too.
void AdsDisable(ScriptValue*, const BuiltInArgs& a) {
  // Three checks in a fixed order: count, type, then range. A string argument therefore gives the
  // type error and never reaches the slot test.
  if (CountIs(a, 1) && AllReals(a)) SlotIsValid(a, 0);
}
void AdsMove(ScriptValue*, const BuiltInArgs& a) {
  // Index 2 is valid only because the count was found to be 3 first.
  if (CountIs(a, 3) && AllReals(a)) SlotIsValid(a, 2);
}
void AdsDisplaySize(ScriptValue*, const BuiltInArgs& a) {
  if (CountIs(a, 1) && AllReals(a)) SlotIsValid(a, 0);
}
void CountOne(ScriptValue*, const BuiltInArgs& a) { CountIs(a, 1); }
void LeaveRating(ScriptValue*, const BuiltInArgs& a) {
  if (CountIs(a, 4)) AllStrings(a);
}

void FacebookStatus(ScriptValue* r, const BuiltInArgs&) { ScriptValue_InitString(r, "IDLE"); }
void CountZeroText(ScriptValue* r, const BuiltInArgs& a) {
  // r is written only after the check passes, so a refused call leaves the caller's value in
  // place.
  if (CountIs(a, 0)) ScriptValue_InitString(r, "");
}
void FacebookPermissions(ScriptValue* r, const BuiltInArgs& a) {
  if (CountIs(a, 1)) Function_ReturnReal(r, -1.0);
}
void CountZero(ScriptValue*, const BuiltInArgs& a) { CountIs(a, 0); }
void CountTwo(ScriptValue*, const BuiltInArgs& a) { CountIs(a, 2); }
void CountThree(ScriptValue*, const BuiltInArgs& a) { CountIs(a, 3); }
void CountFour(ScriptValue*, const BuiltInArgs& a) { CountIs(a, 4); }
void CountFive(ScriptValue*, const BuiltInArgs& a) { CountIs(a, 5); }
void CountSeven(ScriptValue*, const BuiltInArgs& a) { CountIs(a, 7); }

void TileTitle(ScriptValue*, const BuiltInArgs& a) {
  Tile(a, true, "incorrect arguments to winphone_tile_title( title )\n");
}
void TileCount(ScriptValue*, const BuiltInArgs& a) {
  // false asks Tile for a real instead of a string.
  Tile(a, false, "incorrect arguments to winphone_tile_count( count )\n");
}
void TileBackTitle(ScriptValue*, const BuiltInArgs& a) {
  Tile(a, true, "incorrect arguments to winphone_tile_back_title( title )\n");
}
void TileBackContent(ScriptValue*, const BuiltInArgs& a) {
  Tile(a, true, "incorrect arguments to winphone_tile_back_content( content )\n");
}
void TileBackContentWide(ScriptValue*, const BuiltInArgs& a) {
  Tile(a, true, "incorrect arguments to winphone_tile_back_content_wide( content )\n");
}
void TileFrontImage(ScriptValue*, const BuiltInArgs& a) {
  Tile(a, true, "incorrect arguments to winphone_tile_front_image( filename )\n");
}
void TileFrontImageSmall(ScriptValue*, const BuiltInArgs& a) {
  Tile(a, true, "incorrect arguments to winphone_tile_front_image_small( filename )\n");
}
void TileFrontImageWide(ScriptValue*, const BuiltInArgs& a) {
  Tile(a, true, "incorrect arguments to winphone_tile_front_image_wide( filename )\n");
}
void TileBackImage(ScriptValue*, const BuiltInArgs& a) {
  Tile(a, true, "incorrect arguments to winphone_tile_back_image( filename )\n");
}
void TileBackImageWide(ScriptValue*, const BuiltInArgs& a) {
  Tile(a, true, "incorrect arguments to winphone_tile_back_image_wide( filename )\n");
}
void TileBackgroundColour(ScriptValue*, const BuiltInArgs& a) {
  Tile(a, false, "incorrect arguments to winphone_tile_background_color( color )\n");
}
void TileIconImage(ScriptValue*, const BuiltInArgs& a) {
  Tile(a, true, "incorrect arguments to winphone_tile_icon_image( filename )\n");
}
void TileSmallIconImage(ScriptValue*, const BuiltInArgs& a) {
  Tile(a, true, "incorrect arguments to winphone_tile_small_icon_image( filename )\n");
}
void TileSmallBackgroundImage(ScriptValue*, const BuiltInArgs& a) {
  Tile(a, true, "incorrect arguments to winphone_tile_small_background_image( filename )\n");
}
// Refused only when neither argument has its kind, as the call always was.
void TileWideContent(ScriptValue*, const BuiltInArgs& a) {
  // Either argument of the right kind is enough: ("text", "x") and (5, 1) are both accepted, while
  // (5, "x") is refused. The count test in front keeps index 1 within the arguments.
  if (a.Count() == 2 && (a.IsString(0) || a.IsReal(1))) {
    g_Console->Output("Windows Phone functionality not supported on this platform\n");
    return;
  }
  g_Console->Output("incorrect arguments to winphone_tile_wide_content( content, index )\n");
  // The count decides the message: three arguments give the count error, two of the wrong kinds
  // the type error.
  Error_Runtime(a.Count() != 2 ? "Illegal argument count" : "Illegal argument type", false);
}
void TileCycleImages(ScriptValue*, const BuiltInArgs& a) {
  // Testing for at least one argument first means that argument 0 exists when its type is read.
  if (a.Count() >= 1 && a.Count() <= 9 && a.IsString(0)) {
    g_Console->Output("Windows Phone functionality not supported on this platform\n");
    return;
  }
  g_Console->Output("incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n");
  Error_Runtime("Illegal argument count", false);
}

void ImmersionPlayEffect(ScriptValue*, const BuiltInArgs& a) {
  // Only a missing first argument is reported; further arguments and their types are not examined.
  if (a.Count() < 1) Error_Show("Too few arguments to immersion_play()", false);
}

// An event name, then key and value pairs (a trailing unpaired value is ignored).
void AnalyticsEventExt(ScriptValue* r, const BuiltInArgs& a) {
  // Set before any check, so each early return below still leaves a defined result.
  ScriptValue_InitString(r, "");
  // A missing event name, or one that is not a string, ends the call without an error message.
  if (a.Count() < 1 || !a.IsString(0)) return;
  // The name is taken off and the rest halved, rounding down: six arguments give (6 - 1) / 2 = 2
  // pairs, at indexes 1, 2 and 3, 4, and index 5 is left over.
  const int32_t pairs = (a.Count() - 1) / 2;
  for (int32_t p = 0; p < pairs; ++p) {
    // Pair p has its key at 1 + 2p and its value at 2 + 2p. The first bad pair ends the loop, so
    // one message is shown however many are malformed.
    if (!a.IsString(1 + 2 * p) || !a.IsReal(2 + 2 * p)) {
      Error_Show("malformed analytics parameter must be string, number pair", false);
      return;
    }
  }
}

}  // namespace kest
