// json_decode and json_encode over ds_maps and ds_lists, zip_unzip into the save area, and the command-line
// parameters.
#include <chrono>
#include <string>
#include <vector>

#include "Files/Function/Function_Data_Structures.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsSequence.h"
#include "FilesFixture.h"
#include "support/CrcCollisions.h"

namespace library {
namespace {

// Checks JSON decoding and encoding, unzipping and the command-line parameters by calling the
// built-ins by name. json_decode gives the number of a map; the helpers look that map up in the
// shared store of data structures and read its members directly. Nested maps and lists are members
// whose real is the number of another structure. The store is emptied before and after each test,
// since the tests do not free the maps they make.
class JsonTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    Ds_FreeAll();
  }
  void TearDown() override {
    Ds_FreeAll();
    FilesTest::TearDown();
  }

  // The value under the text key of the map, or null.
  static const ScriptValue* Member(double map, const char* key) {
    CDS_Map* found = DsMap_Get(static_cast<int32_t>(map));
    if (found == nullptr) return nullptr;
    Val k(key);
    MapEntry* entry = found->Find(&k.v);
    return entry != nullptr ? &entry->value : nullptr;
  }
  static int32_t MapSize(double map) {
    CDS_Map* found = DsMap_Get(static_cast<int32_t>(map));
    // -1 tells a missing map from an empty one, whose size is 0.
    return found != nullptr ? found->Size() : -1;
  }
  // The kind is masked before it is compared, so bits outside the mask do not matter. A null or
  // another kind gives a marker text, which makes the comparison fail instead of crashing.
  static std::string TextOf(const ScriptValue* v) {
    return v != nullptr && (v->kind & kValueKindMask) == kValueString ? v->text : "<not a text>";
  }
  static std::string Encode(double map) { return Call("json_encode", {map}).Text(); }
};

TEST_F(JsonTest, TextsThatAreNotObjectsBecomeTheMemberDefault) {
  // A number is turned into text with two decimals, so 3.14159 is stored as the string "3.14".
  Val number = Call("json_decode", {3.14159});
  EXPECT_EQ(TextOf(Member(number.Real(), "default")), "3.14");

  Val word = Call("json_decode", {"hello"});
  EXPECT_EQ(TextOf(Member(word.Real(), "default")), "hello");
  EXPECT_EQ(MapSize(word.Real()), 1);

  // An array is kept as a nested list, not as text: the member carries the nested mark and its
  // real is the list's number.
  Val array = Call("json_decode", {" [1, 2] "});
  const ScriptValue* list = Member(array.Real(), "default");
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(Ds_IsNestedMark(list));
  CDS_List* items = DsList_Get(static_cast<int32_t>(list->real));
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(items->count, 2);
  EXPECT_EQ(items->slots[0].real, 1);
  EXPECT_EQ(items->slots[1].real, 2);

  Val broken = Call("json_decode", {"{ 1 2 }"});
  EXPECT_EQ(TextOf(Member(broken.Real(), "default")), "{ 1 2 }") << "an object that does not parse, as a text";
}

TEST_F(JsonTest, ATextCannotBringInMembersOfItsOwn) {
  // Placed between quotes as a member's value, a text such as a", "admin": "1 would close the
  // string and add a second member. Such texts give -1 instead of a map number.
  Expect({
      {"json_decode", {"say \"hi\" now"}, -1},
      {"json_decode", {"a\", \"admin\": \"1"}, -1},
      {"json_decode", {"a\" } { \"b"}, -1},
      {"json_decode", {"[1], \"admin\": [2]"}, -1},
      {"json_decode", {Val::Undefined()}, -1},
  });
}

TEST_F(JsonTest, NullsAreLeftOutOfMapsAndReadAsZeroInLists) {
  // Three members decode to a map of two, but the null in the list holds its place as 0, so that
  // count stays 3. The number 3000000000 lies above 2147483647, the largest signed 32-bit integer.
  Val map = Call("json_decode", {"{ \"gone\": null, \"list\": [null, true, false], \"big\": 3000000000 }"});
  EXPECT_EQ(Member(map.Real(), "gone"), nullptr);
  EXPECT_EQ(MapSize(map.Real()), 2);
  const ScriptValue* big = Member(map.Real(), "big");
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->real, 3000000000.0) << "integers are read through 64 bits";
  CDS_List* list = DsList_Get(static_cast<int32_t>(Member(map.Real(), "list")->real));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 3);
  EXPECT_EQ(list->slots[0].real, 0);
  EXPECT_EQ(list->slots[1].real, 1);
  EXPECT_EQ(list->slots[2].real, 0);
}

TEST_F(JsonTest, EncodingWritesRealsWithSixDecimalsAndKeysAsText) {
  // The ds_map built-ins are called by name below, so they are registered first.
  Function_Data_Structures_Init();
  Val map = Call("ds_map_create", {});
  Call("ds_map_add", {map, 1, 2.5});
  EXPECT_EQ(Encode(map.Real()), "{ \"1\": 2.500000 }");
  EXPECT_TRUE(SameValue(Call("json_encode", {99}), Val(""))) << "no such map";
  EXPECT_EQ(Output(), "");
}

TEST_F(JsonTest, ANestedDocumentComesBackThroughEncodeAndDecode) {
  // Each map here has one member, so the text does not depend on the map's order. Encoding writes
  // 1 as 1.000000 and escapes the slash; decoding that text and encoding it again must change
  // nothing.
  const char* text = "{ \"a\": { \"b\": [ 1, { \"c\": \"d/e\" }, [ ] ] } }";
  Val map = Call("json_decode", {text});
  std::string encoded = Encode(map.Real());
  EXPECT_EQ(encoded, "{ \"a\": { \"b\": [ 1.000000, { \"c\": \"d\\/e\" }, [ ] ] } }");
  Val again = Call("json_decode", {encoded});
  EXPECT_EQ(Encode(again.Real()), encoded);

  // Maps of several members come out in the map's own order; the members are all there.
  Val wide = Call("json_decode", {"{ \"x\": 1, \"y\": \"two\", \"z\": { \"n\": -0.5 } }"});
  Val back = Call("json_decode", {Encode(wide.Real())});
  EXPECT_EQ(MapSize(back.Real()), 3);
  EXPECT_EQ(Member(back.Real(), "x")->real, 1);
  EXPECT_EQ(TextOf(Member(back.Real(), "y")), "two");
  EXPECT_EQ(Member(static_cast<int32_t>(Member(back.Real(), "z")->real), "n")->real, -0.5);
}

TEST_F(JsonTest, MembersWhoseKeysShareOneCrcDecodeAsOrdinaryOnesDo) {
  // Keys of one CRC-32 (four chosen bytes each) once made every member walk all those before it: minutes
  // here for what ordinary keys do in a fraction of a second.
  const size_t n = 50000;
  std::vector<std::string> ordinary;
  for (size_t i = 0; i < n; ++i) ordinary.push_back("key" + std::to_string(i));
  // The generated keys all share this probe's hash.
  Val probe("plumless");
  const struct {
    const char* name;
    std::vector<std::string> keys;
  } rows[] = {{"ordinary keys", ordinary}, {"keys of one CRC", test::TextKeysOfOneCrc(n, DsMap_KeyHash(&probe.v))}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string text = "{";
    for (size_t i = 0; i < row.keys.size(); ++i) {
      text += i != 0 ? ", \"" : "\"";
      text += row.keys[i];
      text += "\": " + std::to_string(i);
    }
    text += "}";
    // The clock covers the decode and the lookups. If each of the 50000 members walked all those
    // before it, the decode alone would take about 1.25 billion steps.
    auto start = std::chrono::steady_clock::now();
    double map = Call("json_decode", {text}).Real();
    // A full count shows that no key replaced another with the same hash.
    ASSERT_EQ(MapSize(map), static_cast<int32_t>(n));
    for (size_t i = 0; i < n; ++i) {
      const ScriptValue* v = Member(map, row.keys[i].c_str());
      ASSERT_NE(v, nullptr) << i;
      ASSERT_EQ(v->real, static_cast<double>(i));
    }
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 20.0);
  }
}

TEST_F(JsonTest, UnzipWritesTheEntriesInsideTheSaveArea) {
  ASSERT_TRUE(test::MakeZipArchive(GamePath("pack.zip"),
                                   {{"one.txt", "1"}, {"two.txt", "2"}, {"folder/", ""}, {"folder/three.txt", "3"}}));
  // The folder entry is counted too, so the result is 4 although three files are unpacked.
  EXPECT_EQ(Call("zip_unzip", {"pack.zip", "unpacked"}).Real(), 4);
  EXPECT_EQ(Listing(),
            "game/data.win\ngame/pack.zip\nsave/unpacked/folder/three.txt\nsave/unpacked/one.txt\n"
            "save/unpacked/two.txt\n");

  ASSERT_TRUE(test::MakeZipArchive(SavePath("evil.zip"), {{"../../outside/escaped.txt", "x"}, {"ok.txt", "ok"}}));
  EXPECT_EQ(Call("zip_unzip", {"evil.zip", "../outside"}).Real(), 0) << "a target outside the save area";
  // From save/here the two steps up in the first entry's name lead out of the save folder. The
  // result counts both entries, yet no escaped.txt may appear in the outside folder.
  EXPECT_EQ(Call("zip_unzip", {"evil.zip", "here"}).Real(), 2);
  EXPECT_EQ(test::ReadFile(SavePath("here/ok.txt")), "ok");
  EXPECT_FALSE(test::FileExists(world->outside + "/escaped.txt"));
  EXPECT_EQ(Call("zip_unzip", {"evil.zip", ""}).Real(), 2) << "the save area itself";
  EXPECT_EQ(test::ReadFile(SavePath("ok.txt")), "ok");
  EXPECT_EQ(Call("zip_unzip", {"missing.zip", "here"}).Real(), 0);
  EXPECT_NE(Diagnostics().find("Unable to open"), std::string::npos) << Diagnostics();

  // Wrong arguments also give 0, with the report in the output, where the missing archive was
  // reported in the diagnostics.
  EXPECT_EQ(Call("zip_unzip", {"pack.zip"}).Real(), 0);
  EXPECT_NE(Output().find("Wrong number of arguments to function or script."), std::string::npos) << Output();
  EXPECT_EQ(Call("zip_unzip", {"pack.zip", 1}).Real(), 0);
  EXPECT_NE(Output().find("Wrong type of arguments to zip_unzip()"), std::string::npos) << Output();
}

TEST_F(JsonTest, ParametersAreTheCommandLinesTokens) {
  // The tokens are global, so they are put back at the end for whatever runs next.
  std::vector<std::string> saved = g_CommandLineTokens;
  g_CommandLineTokens = {"runner", "-game", "my game.win"};
  // The program's own name counts as parameter 0. The index 1.5 is rounded to 2, as cutting it to
  // 1 would give "-game", and indexes outside 0 to 2 give an empty text.
  Expect({
      {"parameter_count", {}, 3},
      {"parameter_string", {0}, "runner"},
      {"parameter_string", {2}, "my game.win"},
      {"parameter_string", {1.5}, "my game.win"},
      {"parameter_string", {-1}, ""},
      {"parameter_string", {3}, ""},
  });
  g_CommandLineTokens = saved;
}

}  // namespace
}  // namespace library
