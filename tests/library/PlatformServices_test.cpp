// The platform-services built-ins over a sandbox world: virtual keys by handle, digests and Base64 of texts
// and files, the release-mode and application-surface switches, the built-ins of services absent here with
// their checks and fixed results, the achievement cache file, the read-only platform variables and the
// script calls deferred to the asynchronous pass.
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Function/Kest_Achievements.h"
#include "Files/Function/Kest_Functions.h"
#include "Files/Function/Kest_FunctionsM.h"
#include "Files/IO/IO_VirtualKeys.h"
#include "Files/Room/Room_DrawSurface.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/Variable_Access.h"
#include "FilesFixture.h"
#include "support/TestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace library {
namespace {

// Tests the platform-services built-ins through calls by name and through the state they leave in
// globals, files and the two outputs. Set-up creates the virtual keys and starts the module on top
// of the file sandbox, and tear-down resets keys, achievement cache and application surface so
// that no test sees another's leftovers. Some tests stop or start the module again themselves,
// because the cache file is read at its start and written at its end.
class PlatformServices : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    IO_CreateVirtualKeys();
    Kest_Functions_Init();
  }
  void TearDown() override {
    IO_FreeVirtualKeys();
    AchievementCache_Reset();
    g_AppSurface = {};
    FilesTest::TearDown();
  }
};

TEST_F(PlatformServices, VirtualKeysAreHandedOutByHandleAndBadHandlesAreRefused) {
  // Handles count from 1, so handle n is entry n - 1. Once each entry is taken, the next request
  // gets 0, which is no handle.
  for (int i = 1; i <= kVirtualKeyCount; ++i)
    ASSERT_EQ(Call("virtual_key_add", {10, 20, 30, 40, 65}).Real(), i);
  EXPECT_EQ(Call("virtual_key_add", {10, 20, 30, 40, 65}).Real(), 0.0);
  // The key keeps its edges, not its size: 10 + 30 = 40 and 20 + 40 = 60.
  EXPECT_EQ(g_VirtualKeys[0].right, 40);
  EXPECT_EQ(g_VirtualKeys[0].bottom, 60);
  EXPECT_EQ(g_VirtualKeys[0].key, 65);
  EXPECT_EQ(g_VirtualKeys[0].flags, kVirtualKeyInUse);
  Call("virtual_key_delete", {5});
  // The entry just freed is the one free place, so its handle 5 is given out again. The coordinate
  // 1.9 is cut to 1.
  EXPECT_EQ(Call("Kest_AddVirtualKey", {1.9, 2, 3, 4, 5}).Real(), 5.0);
  EXPECT_EQ(g_VirtualKeys[4].left, 1);

  // Showing and hiding change the visible bit and leave the in-use bit alone.
  Call("virtual_key_show", {5});
  EXPECT_EQ(g_VirtualKeys[4].flags, kVirtualKeyInUse | kVirtualKeyVisible);
  Call("virtual_key_hide", {5});
  EXPECT_EQ(g_VirtualKeys[4].flags, kVirtualKeyInUse);
  ClearOutput();
  for (int handle : {0, 129}) {
    Call("virtual_key_show", {handle});
    EXPECT_NE(Output().find("Illegal virtual key handle"), std::string::npos) << handle;
    ClearOutput();
  }
  Call("virtual_key_add", {1, 2, "3", 4, 5});
  EXPECT_NE(Output().find("Illegal argument type"), std::string::npos) << Output();
}

TEST_F(PlatformServices, DigestsAndBase64OfTextsAndFiles) {
  test::WriteFile(SavePath("note.txt"), "hello file\n");
  // Longer than one read chunk, so the digest runs over several.
  std::string large(5000, '\0');
  // The bytes repeat every 251, an odd length that doesn't line up with power-of-two blocks, so a
  // block read twice or left out would change the digest.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i % 251);
  test::WriteFile(SavePath("large.bin"), large);
  // A missing file and an argument that isn't a text both give an empty text without a report. In
  // the Base64 rows, two input bytes need one padding sign, and YQBi holds the bytes 61 00 62, of
  // which just the first survives as text.
  Expect({
      {"md5_string_utf8", {""}, "d41d8cd98f00b204e9800998ecf8427e"},
      {"sha1_string_utf8", {""}, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"sha1_string_utf8", {"abc"}, "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"md5_string_utf8", {"\xC3\xA9"}, "66ddcd97cfdeabb2f6fb8a999b4bc76f"},
      // Each decoded character as a little-endian 16-bit unit: A is 41 00, e-acute E9 00.
      {"md5_string_unicode", {"A"}, "8214d1003f68a7d9b0356c0cbd7eee1a"},
      {"sha1_string_unicode", {"\xC3\xA9"}, "29cb44b6fba6968e58a7088a126fedc445f76645"},
      {"md5_file", {"note.txt"}, "14f21c9a90ca89a660e63f886a91bd4a"},
      {"sha1_file", {"note.txt"}, "b816e2f4aca7186146e08dbc904149257a4c3531"},
      {"md5_file", {"large.bin"}, "046b3239eaade30920069f171518d956"},
      {"sha1_file", {"large.bin"}, "e6937aa016bc06eda81d3b227fffde825d881ce5"},
      {"md5_file", {"missing.txt"}, ""},
      {"md5_string_utf8", {5}, ""},
      {"base64_encode", {"Man"}, "TWFu"},
      {"base64_encode", {"Ma"}, "TWE="},
      {"base64_encode", {""}, ""},
      // The decoded bytes end at the first zero byte.
      {"base64_decode", {"YQBi"}, "a"},
      {"base64_decode", {"TWFu"}, "Man"},
      {"base64_decode", {1}, ""},
  });
  EXPECT_EQ(Output(), "");
}

TEST_F(PlatformServices, TheApplicationSurfaceSwitchesAndTheirChecks) {
  // The surface is set up by hand with a known size, so that switching it off has a size to
  // remember.
  g_AppSurface.inUse = 1;
  g_AppSurface.width = 320;
  g_AppSurface.height = 200;
  EXPECT_EQ(Call("application_surface_is_enabled", {}).Real(), 1.0);
  Call("application_surface_enable", {0});
  EXPECT_EQ(Call("application_surface_is_enabled", {}).Real(), 0.0);
  // Made again, it has the size it had.
  EXPECT_EQ(g_AppSurface.keptWidth, 320);
  EXPECT_EQ(g_AppSurface.keptHeight, 200);
  // Switches take reals and turn on above one half: 0.6 is on and 0.4 is off.
  Call("application_surface_enable", {0.6});
  EXPECT_EQ(g_AppSurface.enabled, 1);
  Call("application_surface_draw_enable", {0.4});
  EXPECT_EQ(g_AppSurface.drawEnabled, 0);
  // A text is refused even when it spells a number. The report speaks of too few arguments, though
  // one was passed, and the switch keeps its value.
  Call("application_surface_draw_enable", {"1"});
  EXPECT_EQ(g_AppSurface.drawEnabled, 0);
  EXPECT_NE(Output().find("Too few arguments to application_surface_draw_enable()"), std::string::npos) << Output();
  ClearOutput();
  Call("vnl_release_mode", {});
  EXPECT_NE(Output().find("Too few arguments to vnl_release_mode()"), std::string::npos) << Output();
}

TEST_F(PlatformServices, AbsentServicesCheckTheirArgumentsAndGiveFixedResults) {
  // Each row fixes the result and the report together, since a refused call and a served one may
  // return the same value. Slots up to 4 pass in ads_move while 5 and -1 are refused.
  // analytics_event_ext reads pairs after the event's name: a text in the number's place is
  // reported, but a last name without a partner is passed over.
  const struct {
    const char* name;
    std::vector<Val> args;
    Val result;
    const char* error;  // in the game output; null: none
  } cases[] = {
      {"facebook_status", {}, "IDLE", nullptr},
      {"facebook_request_read_permissions", {1}, -1, nullptr},
      {"facebook_request_read_permissions", {}, 0, "Illegal argument count"},
      {"facebook_user_id", {}, "", nullptr},
      {"tombwrightIsLoggedIn", {}, "", nullptr},
      {"ads_move", {1, 2, 5}, 0, "Illegal advertising slot number"},
      {"ads_move", {1, 2, -1}, 0, "Illegal advertising slot number"},
      {"ads_move", {1, 2, 4}, 0, nullptr},
      {"ads_disable", {"x"}, 0, "Illegal argument type"},
      {"shop_leave_rating", {"a", "b", "c", 4}, 0, "Illegal argument type"},
      {"analytics_event_ext", {"start", "level", "one"}, "", "malformed analytics parameter must be string, number pair"},
      {"analytics_event_ext", {"start", "level", 1, "unpaired"}, "", nullptr},
      {"immersion_play_effect", {}, 0, "Too few arguments to immersion_play()"},
      {"ps4_share_video_enable", {1}, -1, nullptr},
      {"extension_stubfunc_string", {}, "", nullptr},
      {"url_get_domain", {0}, "localhost", nullptr},
      {"achievement_available", {}, 0, nullptr},
      // Dropped: no achievement service is available.
      {"achievement_post", {"first", 0.5}, 0, nullptr},
      {"achievement_post", {1, 0.5}, 0, "Illegal argument type"},
      {"achievement_map_leaderboard", {1}, 0, "Illegal argument count"},
      {"openfeint_accept_challenge", {}, "", nullptr},
      {"url_open", {3}, 0, "Illegal argument type"},
      {"url_open_full", {}, 0, "Illegal argument count"},
  };
  for (const auto& c : cases) {
    ClearOutput();
    Val result = Call(c.name, c.args);
    EXPECT_TRUE(SameValue(result, c.result)) << c.name << ": " << result.Describe();
    // A row without an error demands an empty output, so an unexpected report fails the test as
    // well.
    if (c.error != nullptr)
      EXPECT_NE(Output().find(c.error), std::string::npos) << c.name << ": " << Output();
    else
      EXPECT_EQ(Output(), "") << c.name;
  }
  // The posts in the table must not have left records that a later shut-down would write.
  EXPECT_EQ(AchievementCache_Entries().size(), 0u);
  // Live tiles answer on the runner console.
  Call("winphone_tile_count", {"many"});
  Call("winphone_tile_title", {"Mine"});
  EXPECT_EQ(Diagnostics(),
            "incorrect arguments to winphone_tile_count( count )\n"
            "Windows Phone functionality not supported on this platform\n");
}

TEST_F(PlatformServices, TheAchievementCacheFileKeepsWholeRecordsInOrder) {
  // Kind 2, the name a, the float 0.5.
  const std::vector<uint8_t> one = {2, 0, 0, 0, 'a', 0, 0, 0, 0, 0x3F};
  // A record is a four-byte kind, the name with its closing zero and four bytes of value, lowest
  // byte first: 4 + 2 + 4 = 10 bytes here.
  EXPECT_EQ(AchievementCache_Encode({{2, "a", 0x3F000000u}}), one);
  std::vector<uint8_t> two = one;
  const uint8_t score[] = {1, 0, 0, 0, 'h', 'i', 0, 0xFF, 0xFF, 0xFF, 0xFF};
  two.insert(two.end(), score, score + sizeof score);
  std::vector<AchievementCacheEntry> read = AchievementCache_Decode(two.data(), two.size());
  // The size is asserted because the next lines index the second record.
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[1].kind, 1);
  EXPECT_EQ(read[1].name, "hi");
  EXPECT_EQ(read[1].valueBits, 0xFFFFFFFFu);
  // A last record without its value bytes, or without the end of its name, is not read.
  EXPECT_EQ(AchievementCache_Decode(two.data(), two.size() - 1).size(), 1u);
  // Fifteen bytes hold the first record of 10, then the second's kind and the letter h, so its
  // name has no end.
  EXPECT_EQ(AchievementCache_Decode(two.data(), 15).size(), 1u);

  // Every shut-down writes the cache, an empty one as an empty file.
  ASSERT_FALSE(test::FileExists(SavePath("playerachievementcache.dat")));
  // Nothing was posted, so the cache is empty when the module stops.
  Kest_Functions_Quit();
  ASSERT_TRUE(test::FileExists(SavePath("playerachievementcache.dat")));
  EXPECT_EQ(test::ReadFile(SavePath("playerachievementcache.dat")), "");
  // Loaded at the module's start and written back unchanged at shut-down.
  test::WriteFile(SavePath("playerachievementcache.dat"), std::string(two.begin(), two.end()));
  Kest_Functions_Init();
  ASSERT_EQ(AchievementCache_Entries().size(), 2u);
  // Emptying the file while its records are loaded proves that the shut-down writes them from
  // memory.
  test::WriteFile(SavePath("playerachievementcache.dat"), "");
  Kest_Functions_Quit();
  EXPECT_EQ(test::ReadFile(SavePath("playerachievementcache.dat")), std::string(two.begin(), two.end()));
}

TEST_F(PlatformServices, TheKernelReleaseGivesTheVersionAndThePlatformVariablesAreReadOnly) {
  const struct {
    // The version packs the major number above 16 bits of minor: 5.15 becomes 5 * 65536 + 15 =
    // 327695. A release without two leading numbers gives -1.
    const char* release;
    int version;
  } releases[] = {{"6.1.0-18-amd64", 6 * 65536 + 1}, {"5.15", 5 * 65536 + 15}, {"4", -1}, {"", -1}, {"x.y", -1}};
  for (const auto& r : releases) EXPECT_EQ(Kest_FunctionsM_ParseOSVersion(r.release), r.version) << r.release;

  Variable_InitBuiltIns();
  const struct {
    const char* name;
    double value;
  } variables[] = {{"os_type", 0}, {"os_device", -1}, {"os_browser", -1},
                   {"os_version", static_cast<double>(Kest_FunctionsM_GetOSVersion())}};
  for (const auto& v : variables) {
    const int32_t id = Variable_FindBuiltIn(v.name);
    // A name that isn't found must stop the test here, because the id is used below as an index
    // into g_BuiltInVariables.
    ASSERT_GE(id, 0) << v.name;
    ScriptValue got;
    ASSERT_TRUE(Variable_GetBuiltIn(nullptr, id, kArrayNoIndex, &got)) << v.name;
    EXPECT_EQ(got.real, v.value) << v.name;
    EXPECT_EQ(g_BuiltInVariables[id].settable, 0) << v.name;
  }
  EXPECT_GT(Kest_FunctionsM_GetOSVersion(), 65536);
  // This pins the place of browser_height five entries after os_type, so inserting or moving
  // variables between them fails the test.
  EXPECT_EQ(Variable_FindBuiltIn("browser_height"), Variable_FindBuiltIn("os_type") + 5);
}

TEST_F(PlatformServices, DeferredScriptCallsRunInTheNextAsynchronousPassWithTheirArguments) {
  gamebuilder::GameBuilder game(gamebuilder::CodeMode::Text);
  game.AddScript("scr_echo", "show_debug_message(\"echo \" + string(argument0) + \" \" + argument1);");
  Variable_InitBuiltIns();
  // The game has to be loaded and its scripts prepared before a queued call can run script 0.
  ASSERT_TRUE(test::LoadGameBytes(game.Bytes())) << Diagnostics();
  ASSERT_TRUE(Script_Prepare());
  Kest_Functions_Init();

  Val args[] = {1.5, "a"};
  // These are plain copies of the values in args, which keeps ownership and must outlive the
  // queueing.
  ScriptValue values[] = {args[0].v, args[1].v};
  Kest_Functions_QueueScriptCall(0, 2, values);
  // A call of a script that does not exist runs nothing and reports nothing.
  Kest_Functions_QueueScriptCall(7, 0, nullptr);
  Kest_Functions_QueueScriptCall(0, 2, values);
  // Queueing alone runs nothing; the output appears after the pass.
  EXPECT_EQ(Output(), "");
  Kest_Functions_RunQueuedScripts();
  EXPECT_EQ(Output(), "echo 1.50 a\necho 1.50 a\n");
  ClearOutput();
  // A second pass prints nothing, which shows that the first one emptied the queue.
  Kest_Functions_RunQueuedScripts();
  EXPECT_EQ(Output(), "");
  test::FreeScriptEngine();
}

}  // namespace
}  // namespace library
