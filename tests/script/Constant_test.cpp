// Named constants: every built-in and platform constant, newest definition first, asset names before
// constants, lookups ignoring case, and the checks on names defined from texts.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Lookup.h"

namespace {

// The constants as listed for the engine and the platform, written down a second time in a short form:
// "name=value"; "prefix{a..b}=v" for names prefix<a>..prefix<b> worth v, v+1, ...; "@v name name ..." for
// names worth v, v+1, ...
const char* const kExpected[] = {
    "self=-1 other=-2 all=-3 noone=-4 global=-5 local=-7 true=1 false=0",
    "pr_pointlist=1 pr_linelist=2 pr_linestrip=3 pr_trianglelist=4 pr_trianglestrip=5 pr_trianglefan=6",
    "c_aqua=16776960 c_black=0 c_blue=16711680 c_dkgray=4210752 c_fuchsia=16711935 c_gray=8421504 "
    "c_green=32768 c_lime=65280 c_ltgray=12632256 c_maroon=128 c_navy=8388608 c_olive=32896 c_purple=8388736 "
    "c_red=255 c_silver=12632256 c_teal=8421376 c_white=16777215 c_yellow=65535 c_orange=4235519",
    "bm_normal=0 bm_add=1 bm_max=2 bm_subtract=3 bm_zero=1 bm_one=2 bm_src_color=3 bm_src_colour=3 "
    "bm_inv_src_color=4 bm_inv_src_colour=4 bm_src_alpha=5 bm_inv_src_alpha=6 bm_dest_alpha=7 "
    "bm_inv_dest_alpha=8 bm_dest_color=9 bm_dest_colour=9 bm_inv_dest_colour=10 bm_src_alpha_sat=11",
    "se_none=0 se_chorus=1 se_echo=2 se_flanger=4 se_gargle=8 se_reverb=16 se_compressor=32 se_equalizer=64",
    "fa_left=0 fa_center=1 fa_right=2 fa_top=0 fa_middle=1 fa_bottom=2",
    "mb_any=-1 mb_none=0 mb_left=1 mb_right=2 mb_middle=3",
    "vk_nokey=0 vk_anykey=1 vk_enter=13 vk_return=13 vk_shift=16 vk_control=17 vk_alt=18 vk_escape=27 "
    "vk_space=32 vk_backspace=8 vk_tab=9 vk_pause=19 vk_printscreen=44 vk_left=37 vk_right=39 vk_up=38 "
    "vk_down=40 vk_home=36 vk_end=35 vk_delete=46 vk_insert=45 vk_pageup=33 vk_pagedown=34",
    "vk_f{1..12}=112 vk_numpad{0..9}=96",
    "vk_divide=111 vk_multiply=106 vk_subtract=109 vk_add=107 vk_decimal=110 vk_lshift=160 vk_lcontrol=162 "
    "vk_lalt=164 vk_rshift=161 vk_rcontrol=163 vk_ralt=165",
    "@32769 gp_face1 gp_face2 gp_face3 gp_face4 gp_shoulderl gp_shoulderr gp_shoulderlb gp_shoulderrb "
    "gp_select gp_start gp_stickl gp_stickr gp_padu gp_padd gp_padl gp_padr gp_axislh gp_axislv gp_axisrh "
    "gp_axisrv",
    "ev_create=0 ev_destroy=1 ev_step=3 ev_alarm=2 ev_keyboard=5 ev_mouse=6 ev_collision=4 ev_other=7 "
    "ev_draw=8 ev_keypress=9 ev_keyrelease=10",
    "@0 ev_left_button ev_right_button ev_middle_button ev_no_button ev_left_press ev_right_press "
    "ev_middle_press ev_left_release ev_right_release ev_middle_release ev_mouse_enter ev_mouse_leave "
    "ev_global_press ev_global_release",
    "@16 ev_joystick1_left ev_joystick1_right ev_joystick1_up ev_joystick1_down",
    "ev_joystick1_button{1..8}=21",
    "@31 ev_joystick2_left ev_joystick2_right ev_joystick2_up ev_joystick2_down",
    "ev_joystick2_button{1..8}=36",
    "@50 ev_global_left_button ev_global_right_button ev_global_middle_button ev_global_left_press "
    "ev_global_right_press ev_global_middle_press ev_global_left_release ev_global_right_release "
    "ev_global_middle_release",
    "ev_mouse_wheel_up=60 ev_mouse_wheel_down=61",
    "@0 ev_outside ev_boundary ev_game_start ev_game_end ev_room_start ev_room_end ev_no_more_lives "
    "ev_animation_end ev_end_of_path ev_no_more_health",
    "ev_user{0..15}=10 ev_close_button=30 ev_step_normal=0 ev_step_begin=1 ev_step_end=2 ev_gui=64",
    "ty_real=0 ty_string=1 dll_cdecl=0 dll_stdcall=1",
    "fa_readonly=1 fa_hidden=2 fa_sysfile=4 fa_volumeid=8 fa_directory=16 fa_archive=32",
    "cr_default=0 cr_none=-1 cr_arrow=-2 cr_cross=-3 cr_beam=-4 cr_size_nesw=-6 cr_size_ns=-7 "
    "cr_size_nwse=-8 cr_size_we=-9 cr_uparrow=-10 cr_hourglass=-11 cr_drag=-12 cr_nodrop=-13 cr_hsplit=-14 "
    "cr_vsplit=-15 cr_multidrag=-16 cr_sqlwait=-17 cr_no=-18 cr_appstart=-19 cr_help=-20 cr_handpoint=-21 "
    "cr_size_all=-22",
    "@0 pt_shape_pixel pt_shape_disk pt_shape_square pt_shape_line pt_shape_star pt_shape_circle "
    "pt_shape_ring pt_shape_sphere pt_shape_flare pt_shape_spark pt_shape_explosion pt_shape_cloud "
    "pt_shape_smoke pt_shape_snow",
    "@0 ps_distr_linear ps_distr_gaussian ps_distr_invgaussian",
    "@0 ps_shape_rectangle ps_shape_ellipse ps_shape_diamond ps_shape_line",
    "@0 ps_force_constant ps_force_linear ps_force_quadratic",
    "@0 ps_deflect_vertical ps_deflect_horizontal",
    "@0 ps_change_all ps_change_shape ps_change_motion",
    "@0 ef_explosion ef_ring ef_ellipse ef_firework ef_smoke ef_smokeup ef_star ef_spark ef_flare ef_cloud "
    "ef_rain ef_snow",
    "@0 display_landscape display_portrait display_landscape_flipped display_portrait_flipped",
    "@0 phy_joint_anchor_1_x phy_joint_anchor_1_y phy_joint_anchor_2_x phy_joint_anchor_2_y "
    "phy_joint_reaction_force_x phy_joint_reaction_force_y phy_joint_reaction_torque",
    "phy_joint_angle=8 phy_joint_motor_speed=7",
    "@9 phy_joint_motor_torque phy_joint_max_motor_torque phy_joint_translation phy_joint_speed "
    "phy_joint_motor_force phy_joint_max_motor_force phy_joint_length_1 phy_joint_length_2 "
    "phy_joint_damping_ratio phy_joint_frequency",
    "phy_debug_render_shapes=1 phy_debug_render_joints=2 phy_debug_render_coms=4 phy_debug_render_aabb=8 "
    "phy_debug_render_obb=16 phy_debug_render_core_shapes=32 phy_debug_render_collision_pairs=64",
    "@0 audio_falloff_none audio_falloff_inverse_distance audio_falloff_inverse_distance_clamped "
    "audio_falloff_linear_distance audio_falloff_linear_distance_clamped audio_falloff_exponent_distance "
    "audio_falloff_exponent_distance_clamped",
    "audio_old_system=0 audio_new_system=1 audio_mono=0 audio_stereo=1 audio_3D=2",
    "@0 ov_friends ov_community ov_players ov_settings ov_gamegroup ov_achievements",
    "@0 lb_sort_none lb_sort_ascending lb_sort_descending",
    "@0 lb_disp_none lb_disp_numeric lb_disp_time_sec lb_disp_time_ms",
    "timezone_local=0 timezone_utc=1",
    // The platform constants.
    "os_unknown=-1 os_win32=0 os_windows=0 os_macosx=1 os_psp=2 os_ios=3 os_android=4 os_symbian=5 "
    "os_linux=6 os_winphone=7 os_tizen=8 os_win8native=9",
    "@65536 os_llvm_win32 os_llvm_macosx os_llvm_psp os_llvm_ios os_llvm_android os_llvm_symbian "
    "os_llvm_linux os_llvm_winphone",
    "@-1 device_ios_unknown device_ios_iphone device_ios_iphone_retina device_ios_ipad device_ios_ipad_retina "
    "device_ios_iphone5",
    "device_emulator=256 device_tablet=2",
    "@-1 browser_not_a_browser browser_unknown browser_ie browser_firefox browser_chrome browser_safari "
    "browser_safari_mobile browser_opera browser_android_default browser_windows_store browser_tizen "
    "browser_ie_mobile",
    "@0 of_challenge_win of_challenge_lose of_challenge_tie",
    "leaderboard_type_number=0 leaderboard_type_time_mins_secs=1",
    "@1002 achievement_our_info achievement_friends_info achievement_leaderboard_info "
    "achievement_achievement_info achievement_pic_loaded achievement_challenge_completed "
    "achievement_challenge_completed_by_remote achievement_challenge_received "
    "achievement_challenge_list_received achievement_challenge_launched",
    "@0 achievement_filter_all_players achievement_filter_friends_only achievement_filter_favorites_only",
    "@0 achievement_type_achievement_challenge achievement_type_achievement_score",
    "@-1 asset_unknown asset_object asset_sprite asset_sound asset_room asset_background asset_path "
    "asset_script asset_font asset_timeline",
    "@1 ds_type_map ds_type_list ds_type_stack ds_type_queue ds_type_grid ds_type_priority",
    "@0 fb_login_default fb_login_fallback_to_webview fb_login_no_fallback_to_webview "
    "fb_login_forcing_webview fb_login_use_system_account fb_login_forcing_safari",
};

// Expands kExpected into one (name, value) pair per constant, in list order. A line is split at
// whitespace, so a string piece that continues on the next source line must end in a space;
// without it two words would run together into one. Malformed words are not handled: std::stod and
// std::stoi throw on text that does not start with a number.
std::vector<std::pair<std::string, double>> ExpectedConstants() {
  std::vector<std::pair<std::string, double>> out;
  for (const char* line : kExpected) {
    std::istringstream words(line);
    std::string word;
    // Both variables start afresh for each line, so an "@" run ends with its line. Within a line
    // every word after "@v" is taken as a bare name, so a "name=value" word placed there would
    // become a name with the equals sign in it.
    bool counting = false;
    double next = 0;
    while (words >> word) {
      if (word[0] == '@') {
        counting = true;
        // The sign belongs to the number: "@-1 asset_unknown asset_object" starts at -1 and gives
        // asset_unknown -1 and asset_object 0.
        next = std::stod(word.substr(1));
      } else if (counting) {
        // The post-increment hands the current name the value before counting on: after "@32769",
        // gp_face1 gets 32769 and gp_face2 gets 32770.
        out.emplace_back(word, next++);
      } else {
        size_t equals = word.find('=');
        std::string name = word.substr(0, equals);
        // std::stod reads a leading minus too, so "cr_none=-1" gives -1.
        double value = std::stod(word.substr(equals + 1));
        // A brace in the name part marks a numbered range; a name without one is a single constant
        // and is finished here.
        size_t brace = name.find('{');
        if (brace == std::string::npos) {
          out.emplace_back(name, value);
          continue;
        }
        // std::stoi stops at the first character that is not a digit, so no exact cut is needed:
        // for "vk_f{1..12}" it reads 1 from "1..12}" and, on the next line, 12 from "12}".
        int first = std::stoi(name.substr(brace + 1));
        int last = std::stoi(name.substr(name.find("..") + 2));
        // Both ends are included and the value climbs with the number: "vk_f{1..12}=112" yields
        // vk_f1=112 up to vk_f12=123, and "vk_numpad{0..9}=96" ends at vk_numpad9=105.
        for (int i = first; i <= last; ++i) out.emplace_back(name.substr(0, brace) + std::to_string(i), value++);
      }
    }
  }
  return out;
}

// Gives each test a freshly filled constant table. TearDown also resets the global lookups,
// because a test that installs asset lookups would otherwise let them answer for names in later
// tests.
class ConstantTest : public testing::Test {
 protected:
  void SetUp() override { Code_Constant_Init(); }
  void TearDown() override {
    Code_Constant_Free();
    g_CodeLookups = CodeLookups{};
  }
};

double Resolve(const char* name) {
  ScriptValue out;
  if (!Code_Constant_ResolveName(name, &out)) return -12345;
  double x = out.real;
  ScriptValue_Free(&out);
  return x;
}

}  // namespace

TEST_F(ConstantTest, EveryBuiltInAndPlatformConstantResolves) {
  std::vector<std::pair<std::string, double>> expected = ExpectedConstants();
  // This is pi rounded to single precision and written out as a double, so it differs from the
  // double nearest to pi from the eighth significant digit on.
  expected.emplace_back("pi", 3.1415927410125732);
  // The list supplies 449 entries and pi makes 450. Comparing the table's own count with the same
  // number catches a constant that was added to the table but not listed here, which the loop
  // below could not notice. Adding a constant means changing the list and both numbers.
  EXPECT_EQ(expected.size(), 450u);
  EXPECT_EQ(Code_Constant_Count(), 450);
  for (const auto& [name, value] : expected) {
    const ScriptValue* found = Code_Constant_Find(name.c_str());
    // ASSERT rather than EXPECT, since the next lines dereference the pointer; the first missing
    // name ends the test and is printed.
    ASSERT_NE(found, nullptr) << name;
    EXPECT_EQ(found->kind, kValueReal) << name;
    // Exact comparison of doubles is sound here: apart from pi the values are whole numbers small
    // enough for a double to hold exactly.
    EXPECT_EQ(found->real, value) << name;
  }
  // The other blend names with "color" have both spellings or only this one, but the inverse
  // destination factor is defined only as bm_inv_dest_colour.
  EXPECT_EQ(Code_Constant_Find("bm_inv_dest_color"), nullptr);
  // Narrowed to float, the constant equals pi as a float; as a double it does not equal
  // full-precision pi. The two checks together pin the single-precision value that scripts get.
  EXPECT_EQ(static_cast<float>(Resolve("pi")), 3.14159265358979f);
  EXPECT_NE(Resolve("pi"), 3.141592653589793);
}

// Adding a name that exists does not overwrite the old entry: both stay in the table and the
// search order decides. The final count shows it, 450 built-in entries plus c_red, C_RED and the
// nameless one making 453.
TEST_F(ConstantTest, NewestDefinitionWinsAndCaseMattersExceptForFindNoCase) {
  EXPECT_EQ(Resolve("c_white"), 16777215);
  EXPECT_EQ(Resolve("C_WHITE"), -12345);
  const ScriptValue* noCase = Code_Constant_FindNoCase("C_WHITE");
  ASSERT_NE(noCase, nullptr);
  EXPECT_EQ(noCase->real, 16777215);
  Code_Constant_AddReal("c_red", 42);
  EXPECT_EQ(Resolve("c_red"), 42);
  // Differs from c_red only by case, so the exact lookup passes over it and still gives 42, while
  // the lookup without case stops at this newer entry and gives 43.
  Code_Constant_AddReal("C_RED", 43);
  EXPECT_EQ(Code_Constant_FindNoCase("c_Red")->real, 43);  // the newest of either case
  EXPECT_EQ(Resolve("c_red"), 42);
  Code_Constant_Add(nullptr, noCase);  // an entry without a name is never found
  EXPECT_EQ(Code_Constant_Count(), 453);
  // The entry added without a name must not be mistaken for one with an empty name.
  EXPECT_EQ(Code_Constant_FindNoCase(""), nullptr);
}

// Asset lookups answer with an index, or -1 for a name they do not know. The first index that is
// found becomes the value and hides a constant of the same name.
TEST_F(ConstantTest, AssetNamesComeBeforeConstantsInTheirOwnOrder) {
  g_CodeLookups.assetFind[kAssetRoom] = [](const char* name) { return std::strcmp(name, "c_red") == 0 ? 9 : -1; };
  EXPECT_EQ(Resolve("c_red"), 9);
  // The room lookup is still installed and was installed first, yet the object's 4 replaces the
  // room's 9: the order depends on the asset kind, not on when a lookup was set.
  g_CodeLookups.assetFind[kAssetObject] = [](const char* name) { return std::strcmp(name, "c_red") == 0 ? 4 : -1; };
  EXPECT_EQ(Resolve("c_red"), 4);  // objects are asked before rooms
  // Both lookups return -1 for this name, so the search falls through to the constant table.
  EXPECT_EQ(Resolve("c_blue"), 16711680);
}

TEST_F(ConstantTest, StringConstantsResolveToACopy) {
  ScriptValue text;
  ScriptValue_InitString(&text, "hello");
  Code_Constant_Add("GREETING", &text);
  // The source is freed before the constant is read back, so the table has to hold a copy of the
  // text rather than the caller's pointer.
  ScriptValue_Free(&text);
  ScriptValue out;
  ASSERT_TRUE(Code_Constant_ResolveName("GREETING", &out));
  EXPECT_STREQ(out.text, "hello");
  // The resolved value belongs to the caller, who frees it; the table's own text stays until
  // Code_Constant_Free.
  ScriptValue_Free(&out);
}

// A name starts with a letter or an underscore and goes on with letters, digits or underscores.
// The empty name and null are refused, and so is an accented letter, although it is a letter in
// the wider sense.
TEST(ConstantNames, ValidityOfNames) {
  const struct {
    const char* name;
    bool valid;
  } cases[] = {{"MAX_HP", true}, {"_x9", true}, {"a", true}, {"2PLAYER", false}, {"", false},
               {"has space", false}, {"dash-ed", false}, {"é", false}};
  for (const auto& c : cases) EXPECT_EQ(Code_Constant_IsValidName(c.name), c.valid) << c.name;
  EXPECT_FALSE(Code_Constant_IsValidName(nullptr));
}

// Runs without the fixture, so the built-in constants are not loaded and the test has to empty the
// table itself at the end.
TEST(ConstantNames, DefineTrimsTheNameAndRefusesInvalidOnes) {
  VCL_SuppressErrorDialogs(true);
  // Blanks, tabs and line ends are cut from both sides before the name is checked and stored, so
  // the plain name finds the entry afterwards.
  EXPECT_TRUE(Code_Constant_Define(" \t MAX_HP \r\n", "100"));
  EXPECT_NE(Code_Constant_Find("MAX_HP"), nullptr);
  const struct {
    const char* name;
    // The text puts two spaces after the name. A name of blanks is trimmed to nothing first, which
    // leaves three spaces in a row in the second message: one before the empty name and two after
    // it.
    const char* message;
  } refused[] = {{"2PLAYER", "Constant name 2PLAYER  is not valid."}, {"  ", "Constant name   is not valid."}};
  for (const auto& c : refused) {
    // Taken anew for each case, to show that a refused name leaves no entry behind.
    int32_t count = Code_Constant_Count();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Code_Constant_Define(c.name, "1"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(c.message), std::string::npos) << c.name;
    EXPECT_EQ(Code_Constant_Count(), count);
  }
  // MAX_HP is still in the global table and would be visible to tests that run later in the same
  // process.
  Code_Constant_Free();
}
