// The machine-bound map file and the JSON mapping under it: the machine identity files, the proof, the
// JSON text of maps with nested lists and maps, and save/load on this machine, another machine, a changed
// file and a missing one.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "ContainerTestSupport.h"
#include "Files/Function/Function_Json.h"
#include "Files/Function/Kest_FunctionsM.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_Digest.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsSequence.h"
#include "support/TestSupport.h"

using test::Arg;

namespace {

// Checks that a map survives the trip to a file and back on the machine that wrote it, and that
// loading refuses anything else. The tests build up in layers: reading an identity, turning it
// into an 80-digit proof, converting maps to and from JSON, then saving and loading with the proof
// at the front of the file. The fixture points the save directory at a temporary one for the
// length of a test, so file names given to the save and load calls resolve there. Json is the
// common way to compare nested maps by content.
class SecureTest : public test::ContainerTest {
 protected:
  void SetUp() override {
    ContainerTest::SetUp();
    Run_ReplaceSaveDirectory(save.path());
  }
  void TearDown() override {
    // Undone in reverse order of SetUp, before the base class takes down its own state.
    Run_ForgetSaveDirectory();
    ContainerTest::TearDown();
  }
  std::string Json(double map) {
    std::string text;
    EXPECT_TRUE(Json_MapToText(static_cast<int32_t>(map), &text));
    return text;
  }

  // A member, so the directory exists before SetUp passes on its path and is destroyed after
  // TearDown has dropped it.
  test::TempDir save;
};

}  // namespace

TEST_F(SecureTest, MachineIdentityComesFromTheFirstReadableFile) {
  test::TempDir dir;
  test::WriteFile(dir / "empty", "\n");
  // The first line alone counts, without its trailing space and carriage return.
  test::WriteFile(dir / "id", "0123456789abcdef0123456789abcdef \r\nsecond line\n");
  // A file whose first line is blank is passed over like a missing one. When no path yields an
  // identity, including an empty list, the result is the fixed text "NOT SUPPORTED".
  const struct {
    std::vector<std::string> files;
    const char* identity;
  } cases[] = {
      {{dir / "missing", dir / "id"}, "0123456789abcdef0123456789abcdef"},
      {{dir / "empty", dir / "id"}, "0123456789abcdef0123456789abcdef"},
      {{dir / "missing", dir / "empty"}, "NOT SUPPORTED"},
      {{}, "NOT SUPPORTED"},
  };
  for (const auto& c : cases) {
    std::vector<const char*> paths;
    // The pointers borrow from the strings in the case table, which outlive the call.
    for (const std::string& f : c.files) paths.push_back(f.c_str());
    EXPECT_EQ(Kest_FunctionsM_ReadMachineId(paths.data(), static_cast<int>(paths.size())), c.identity);
  }
  // The real value differs between machines, so just its presence is checked.
  EXPECT_FALSE(Kest_FunctionsM_GetMachineId().empty());
}

TEST_F(SecureTest, ProofIsEightyLowerCaseDigitsTiedToTheIdentity) {
  // 80 digits and the closing zero.
  char a[81], b[81], again[81], none[81], notSupported[81];
  DsMap_SecureProof("4f1a9c2e7d3b40a1b2c3d4e5f6a7b8c9", a);
  // Differs from the first identity in the last digit only, which must be enough to change the
  // proof.
  DsMap_SecureProof("4f1a9c2e7d3b40a1b2c3d4e5f6a7b8ca", b);
  DsMap_SecureProof("4f1a9c2e7d3b40a1b2c3d4e5f6a7b8c9", again);
  DsMap_SecureProof("", none);
  DsMap_SecureProof("NOT SUPPORTED", notSupported);
  EXPECT_EQ(std::string(a).size(), 80u);
  for (char c : std::string(a)) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f'));
  EXPECT_STREQ(a, again);
  EXPECT_STRNE(a, b);
  // An empty identity is treated as an unsupported one, so both give the same proof.
  EXPECT_STREQ(none, notSupported);
  // Short identities and bytes above 127 pick their position without going outside the text.
  for (const char* identity : {"x", "ab", "\xFF\xFE\xFD", "\x80"}) {
    char p[81];
    DsMap_SecureProof(identity, p);
    EXPECT_EQ(std::string(p).size(), 80u) << identity;
  }
}

TEST_F(SecureTest, JsonTextOfMaps) {
  double m = Real("ds_map_create", {});
  Call("ds_map_add", {m, 1, 2.5});
  // A real key is written as quoted text without decimals, a real value with six of them.
  EXPECT_EQ(Json(m), "{ \"1\": 2.500000 }");
  double s = Real("ds_map_create", {});
  Call("ds_map_add", {s, "p", "a/b"});
  // The slash is escaped in the output, and the C++ literal doubles that backslash.
  EXPECT_EQ(Json(s), "{ \"p\": \"a\\/b\" }");
  double nested = Real("ds_map_create", {});
  double list = Real("ds_list_create", {});
  Call("ds_list_add", {list, 1, "x", Arg::Undefined()});
  Call("ds_map_add_list", {nested, "l", list});
  EXPECT_EQ(Json(nested), "{ \"l\": [ 1.000000, \"x\", null ] }");
  EXPECT_EQ(Json(Real("ds_map_create", {})), "{ }");
  // A map that owns itself is written once.
  Call("ds_map_add_map", {nested, "self", nested});
  // The inner reference becomes null, which keeps the writer from recursing forever.
  EXPECT_EQ(Json(nested).find("\"self\": null") != std::string::npos, true);
  std::string out = "unchanged";
  // An unknown id fails and also empties the text, so an old value cannot pass for a result.
  EXPECT_FALSE(Json_MapToText(77, &out));
  EXPECT_EQ(out, "");
}

TEST_F(SecureTest, JsonToMapsWithOwnedNesting) {
  int32_t id = Json_TextToMap("{\"a\": {\"b\": [1, null, {\"c\": true}]}, \"n\": null, \"i\": 7, \"d\": 0.5}", -1);
  ASSERT_GE(id, 0);
  // Nested structures took their ids first.
  EXPECT_EQ(id, 2);
  // "a", "i" and "d" are stored; a null member of an object is left out.
  EXPECT_EQ(Real("ds_map_size", {id}), 3);
  EXPECT_EQ(Real("ds_map_exists", {id, "n"}), 0);
  EXPECT_EQ(Real("ds_map_find_value", {id, "i"}), 7);
  double inner = Real("ds_map_find_value", {id, "a"});
  double list = Real("ds_map_find_value", {inner, "b"});
  EXPECT_EQ(Real("ds_list_size", {list}), 3);
  // Inside a list a null keeps its place as 0, so later positions do not shift. True is stored as
  // 1.
  EXPECT_EQ(Real("ds_list_find_value", {list, 1}), 0);
  double deepest = Real("ds_list_find_value", {list, 2});
  EXPECT_EQ(Real("ds_map_find_value", {deepest, "c"}), 1);
  // Destroying the outer map takes its nested structures along, down to the map inside the list.
  // The second argument of ds_exists selects the kind: 1 for the maps, 2 for the list.
  Call("ds_map_destroy", {id});
  EXPECT_EQ(Real("ds_exists", {inner, 1}), 0);
  EXPECT_EQ(Real("ds_exists", {list, 2}), 0);
  EXPECT_EQ(Real("ds_exists", {deepest, 1}), 0);
  // Valid JSON is not enough: the outermost value must be an object, so a list or a number gives
  // -1 too.
  for (const char* bad : {"[1, 2]", "not json", "{\"a\": ", "3"}) EXPECT_EQ(Json_TextToMap(bad, -1), -1) << bad;
}

TEST_F(SecureTest, SaveAndLoadOnThisMachineOnly) {
  double m = Real("ds_map_create", {});
  double list = Real("ds_list_create", {});
  double inner = Real("ds_map_create", {});
  Call("ds_list_add", {list, 1, "two"});
  Call("ds_map_add", {inner, "deep", "yes"});
  Call("ds_map_add_list", {m, "list", list});
  Call("ds_map_add_map", {m, "map", inner});
  Call("ds_map_add", {m, "real", 3.25});
  Call("ds_map_secure_save", {m, "secure.dat"});
  std::string file = test::ReadFile(save / "secure.dat");
  ASSERT_GT(file.size(), 80u);
  char proof[81];
  DsMap_SecureProof(Kest_FunctionsM_GetMachineId().c_str(), proof);
  // The proof fills the first 80 characters, and the map's data follows.
  EXPECT_EQ(file.substr(0, 80), proof);

  double loaded = Real("ds_map_secure_load", {"secure.dat"});
  ASSERT_GE(loaded, 0);
  // Compared as text because the loaded structures have ids of their own.
  EXPECT_EQ(Json(loaded), Json(m));
  double loadedList = Real("ds_map_find_value", {loaded, "list"});
  EXPECT_EQ(Text("ds_list_find_value", {loadedList, 1}), "two");

  // Another machine's proof, a changed digit, a cut file, a missing file: all -1 without a report.
  char other[81];
  DsMap_SecureProof("another-machine-entirely", other);
  test::WriteFile(save / "other.dat", std::string(other) + file.substr(80));
  std::string changed = file;
  // Picks a digit sure to differ from the present one, while the length stays the same.
  changed[0] = changed[0] == '0' ? '1' : '0';
  test::WriteFile(save / "changed.dat", changed);
  // 40 characters end in the middle of the proof.
  test::WriteFile(save / "cut.dat", file.substr(0, 40));
  // The proof matches here, so the load has to fail on the data behind it.
  test::WriteFile(save / "garbage.dat", file.substr(0, 80) + "!!!!");
  for (const char* name : {"other.dat", "changed.dat", "cut.dat", "missing.dat", "garbage.dat"})
    EXPECT_EQ(Real("ds_map_secure_load", {name}), -1) << name;
  EXPECT_EQ(Missing(), 0);
  EXPECT_EQ(output.text, "");
}
