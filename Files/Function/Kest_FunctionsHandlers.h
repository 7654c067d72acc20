// The platform-services module's built-in bodies kept outside its registration file: the application,
// input and digest built-ins (Kest_FunctionsApp.cpp), the achievement and cloud built-ins
// (Kest_Achievements.cpp) and those of services absent here (Kest_FunctionsStubs.cpp). The table that
// registers them in their order is in Kest_Functions.cpp.
#pragma once

#include "Files/Function/Function_Args.h"

namespace kest {

// Virtual keys, URLs, the next game, the application surface, release mode, digests.
void VirtualKeyAdd(ScriptValue* r, const BuiltInArgs& a);
void VirtualKeyDelete(ScriptValue* r, const BuiltInArgs& a);
void VirtualKeyShow(ScriptValue* r, const BuiltInArgs& a);
void VirtualKeyHide(ScriptValue* r, const BuiltInArgs& a);
void UrlOpen(ScriptValue* r, const BuiltInArgs& a);
void UrlOpenWithOptions(ScriptValue* r, const BuiltInArgs& a);
void UrlGetDomain(ScriptValue* r, const BuiltInArgs& a);
void PlayerRun(ScriptValue* r, const BuiltInArgs& a);
void PlayerRestarted(ScriptValue* r, const BuiltInArgs& a);
void PlayerLaunchArgs(ScriptValue* r, const BuiltInArgs& a);
void AppSurfaceDrawEnable(ScriptValue* r, const BuiltInArgs& a);
void AppSurfaceEnable(ScriptValue* r, const BuiltInArgs& a);
void AppSurfaceIsEnabled(ScriptValue* r, const BuiltInArgs& a);
void ApplicationGetPosition(ScriptValue* r, const BuiltInArgs& a);
void ReleaseMode(ScriptValue* r, const BuiltInArgs& a);
void Base64Encode(ScriptValue* r, const BuiltInArgs& a);
void Base64Decode(ScriptValue* r, const BuiltInArgs& a);
void Md5StringUnicode(ScriptValue* r, const BuiltInArgs& a);
void Md5StringUtf8(ScriptValue* r, const BuiltInArgs& a);
void Md5File(ScriptValue* r, const BuiltInArgs& a);
void Sha1StringUnicode(ScriptValue* r, const BuiltInArgs& a);
void Sha1StringUtf8(ScriptValue* r, const BuiltInArgs& a);
void Sha1File(ScriptValue* r, const BuiltInArgs& a);

// The achievement and cloud built-ins.
void AchievementsAvailable(ScriptValue* r, const BuiltInArgs& a);
void AchievementPost(ScriptValue* r, const BuiltInArgs& a);
void AchievementEvent(ScriptValue* r, const BuiltInArgs& a);
void MapLeaderboard(ScriptValue* r, const BuiltInArgs& a);
void CloudFileSave(ScriptValue* r, const BuiltInArgs& a);
void CloudStringSave(ScriptValue* r, const BuiltInArgs& a);
void CloudSynchronise(ScriptValue* r, const BuiltInArgs& a);

// Built-ins of services absent here: their checks and fixed results.
void Nothing(ScriptValue* r, const BuiltInArgs& a);
// Ignores its arguments and writes an empty string, so a script that uses the result as text gets
// a text whatever it passed.
void EmptyText(ScriptValue* r, const BuiltInArgs& a);
// Takes any arguments, none included, and returns the real -1.
void MinusOne(ScriptValue* r, const BuiltInArgs& a);
// The handlers named for a number compare the argument count alone: types are not looked at, and r
// is left as the caller set it, after a match and after an error alike.
void CountZero(ScriptValue* r, const BuiltInArgs& a);
void CountOne(ScriptValue* r, const BuiltInArgs& a);
void CountTwo(ScriptValue* r, const BuiltInArgs& a);
void CountThree(ScriptValue* r, const BuiltInArgs& a);
void CountFour(ScriptValue* r, const BuiltInArgs& a);
void CountFive(ScriptValue* r, const BuiltInArgs& a);
void CountSeven(ScriptValue* r, const BuiltInArgs& a);
// Unlike CountZero this one has a result, an empty string, written only when no argument was
// passed; after a count error r stays untouched.
void CountZeroText(ScriptValue* r, const BuiltInArgs& a);
// Five reals, with no range check on any of them. None of the Ads handlers writes r.
void AdsEnableOld(ScriptValue* r, const BuiltInArgs& a);
// Three reals; as in AdsEnableOld, their values are not checked.
void AdsEnable(ScriptValue* r, const BuiltInArgs& a);
void AdsDisable(ScriptValue* r, const BuiltInArgs& a);
// The slot is the last of the three arguments here, while AdsDisable and AdsDisplaySize take it as
// their only one.
void AdsMove(ScriptValue* r, const BuiltInArgs& a);
void AdsDisplaySize(ScriptValue* r, const BuiltInArgs& a);
// Exactly four arguments, all strings; it writes no result.
void LeaveRating(ScriptValue* r, const BuiltInArgs& a);
void FacebookStatus(ScriptValue* r, const BuiltInArgs& a);
// One argument of any type gives -1; another count raises the error and leaves r unwritten.
void FacebookPermissions(ScriptValue* r, const BuiltInArgs& a);
// The single-argument tile setters take a string, except TileCount and TileBackgroundColour, which
// take a real. Wrong arguments to them only print a usage line; TileWideContent and
// TileCycleImages also raise a runtime error.
void TileTitle(ScriptValue* r, const BuiltInArgs& a);
void TileCount(ScriptValue* r, const BuiltInArgs& a);
void TileBackTitle(ScriptValue* r, const BuiltInArgs& a);
void TileBackContent(ScriptValue* r, const BuiltInArgs& a);
void TileBackContentWide(ScriptValue* r, const BuiltInArgs& a);
void TileFrontImage(ScriptValue* r, const BuiltInArgs& a);
void TileFrontImageSmall(ScriptValue* r, const BuiltInArgs& a);
void TileFrontImageWide(ScriptValue* r, const BuiltInArgs& a);
void TileBackImage(ScriptValue* r, const BuiltInArgs& a);
void TileBackImageWide(ScriptValue* r, const BuiltInArgs& a);
void TileBackgroundColour(ScriptValue* r, const BuiltInArgs& a);
void TileIconImage(ScriptValue* r, const BuiltInArgs& a);
void TileSmallIconImage(ScriptValue* r, const BuiltInArgs& a);
void TileSmallBackgroundImage(ScriptValue* r, const BuiltInArgs& a);
void TileWideContent(ScriptValue* r, const BuiltInArgs& a);
// Takes one to nine arguments, of which only the first has its type checked.
void TileCycleImages(ScriptValue* r, const BuiltInArgs& a);
void ImmersionPlayEffect(ScriptValue* r, const BuiltInArgs& a);
// Returns an empty string on every path, a malformed parameter included.
void AnalyticsEventExt(ScriptValue* r, const BuiltInArgs& a);

}  // namespace kest
