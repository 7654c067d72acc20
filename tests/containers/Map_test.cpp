// The ds_map container: key matching by hash and equality, the iteration order of buckets (checked against
// a plain model of 4096 bucket chains through random operations), the walk of find_next/find_previous,
// sized maps, nested ownership, the map text form, and keys of one CRC-32 or repeated keys in numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ContainerTestSupport.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsSequence.h"
#include "support/CrcCollisions.h"

using test::Arg;
using test::V;

namespace {

// A key as the test sees it: kind and payload bits, or the text.
std::string Describe(const ScriptValue& v) {
  if (v.kind == kValueString) return "s:" + std::string(v.text != nullptr ? v.text : "<null>");
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "k%x:%016llx", v.kind, static_cast<unsigned long long>(v.i64));
  return buffer;
}

std::vector<std::string> Order(CDS_Map* map) {
  std::vector<std::string> keys;
  MapHashIterator it(map);
  while (MapEntry* e = it.Next()) keys.push_back(Describe(e->key) + "=" + Describe(e->value));
  return keys;
}

std::string Written(const CDS_Map& map) {
  const char* text = map.Write();
  std::string s = text != nullptr ? text : "";
  ScriptText_Release(text);
  return s;
}

// The map as the stored order defines it: buckets of entries, oldest first, found by hash then equality.
class ModelMap {
 public:
  explicit ModelMap(uint32_t buckets) : m_buckets(buckets) {}
  ~ModelMap() {
    for (auto& bucket : m_buckets)
      for (Entry& e : bucket) Release(e);
  }
  bool Add(const ScriptValue* key, const ScriptValue* value) {
    if (Find(key) != nullptr) return false;
    Insert(key, value);
    return true;
  }
  void Set(const ScriptValue* key, const ScriptValue* value) {
    if (Entry* e = Find(key)) {
      ScriptValue_Copy(&e->key, key);
      ScriptValue_Copy(&e->value, value);
    } else {
      Insert(key, value);
    }
  }
  bool Replace(const ScriptValue* key, const ScriptValue* value) {
    if (Entry* e = Find(key)) {
      ScriptValue_Copy(&e->value, value);
      return true;
    }
    Insert(key, value);
    return false;
  }
  bool Delete(const ScriptValue* key) {
    uint32_t hash = DsMap_KeyHash(key);
    auto& bucket = m_buckets[hash & (m_buckets.size() - 1)];
    for (size_t i = 0; i < bucket.size(); ++i) {
      if (bucket[i].hash == hash && ScriptValue_Equal(&bucket[i].key, key)) {
        Release(bucket[i]);
        bucket.erase(bucket.begin() + static_cast<long>(i));
        return true;
      }
    }
    return false;
  }
  std::vector<std::string> Order() const {
    std::vector<std::string> keys;
    for (const auto& bucket : m_buckets)
      for (const Entry& e : bucket) keys.push_back(Describe(e.key) + "=" + Describe(e.value));
    return keys;
  }
  // The key after (before) the first key equal by the walk rule; "" when none.
  std::string Neighbour(const ScriptValue* key, int step) const {
    std::vector<const Entry*> all;
    for (const auto& bucket : m_buckets)
      for (const Entry& e : bucket) all.push_back(&e);
    for (size_t i = 0; i < all.size(); ++i) {
      const ScriptValue& k = all[i]->key;
      bool same = key->kind == (k.kind & kValueKindMask) &&
                  (key->kind == kValueReal ? key->real == k.real
                                           : std::strcmp(key->text ? key->text : "", k.text ? k.text : "") == 0);
      if (!same) continue;
      long j = static_cast<long>(i) + step;
      return j >= 0 && j < static_cast<long>(all.size()) ? Describe(all[static_cast<size_t>(j)]->key) : "";
    }
    return "";
  }

 private:
  struct Entry {
    ScriptValue key, value;
    uint32_t hash;
  };
  static void Release(Entry& e) {
    ScriptValue_Free(&e.key);
    ScriptValue_Free(&e.value);
  }
  Entry* Find(const ScriptValue* key) {
    uint32_t hash = DsMap_KeyHash(key);
    for (Entry& e : m_buckets[hash & (m_buckets.size() - 1)])
      if (e.hash == hash && ScriptValue_Equal(&e.key, key)) return &e;
    return nullptr;
  }
  void Insert(const ScriptValue* key, const ScriptValue* value) {
    Entry e;
    ScriptValue_CopyFresh(&e.key, key);
    ScriptValue_CopyFresh(&e.value, value);
    e.hash = DsMap_KeyHash(key);
    m_buckets[e.hash & (m_buckets.size() - 1)].push_back(e);
  }
  std::vector<std::vector<Entry>> m_buckets;
};

class MapTest : public test::ContainerTest {};

}  // namespace

TEST_F(MapTest, OrderMatchesBucketChainsThroughRandomOperations) {
  // Texts, keys of one CRC, reals including 0 and -0, a null text and the empty one (alike to the walk
  // rule, not to a lookup), enough keys to pass the small-map size.
  std::vector<Arg> keys;
  for (int i = 0; i < 60; ++i) keys.emplace_back(("key" + std::to_string(i)).c_str());
  keys.emplace_back("plumless");
  keys.emplace_back("buckeroo");
  for (const std::string& k : test::TextKeysOfOneCrc(30, DsMap_KeyHash(V(Arg("plumless"))))) keys.emplace_back(k.c_str());
  keys.push_back(Arg::NullText());
  keys.emplace_back("");
  for (double x : {0.0, -0.0, 1.0, 2.5, -7.0, 1e9, 0.1}) keys.emplace_back(x);
  for (uint32_t buckets : {4096u, 8u, 1u}) {
    SCOPED_TRACE(buckets);
    CDS_Map map(static_cast<int32_t>(buckets));
    ModelMap model(buckets);
    std::mt19937 random(1234 + buckets);
    for (int step = 0; step < 3000; ++step) {
      const Arg& key = keys[random() % keys.size()];
      Arg value(static_cast<double>(step));
      switch (random() % 5) {
        case 0:
        case 1: ASSERT_EQ(map.Add(&key.v, &value.v), model.Add(&key.v, &value.v)); break;
        case 2: map.Set(&key.v, &value.v, nullptr); model.Set(&key.v, &value.v); break;
        case 3: ASSERT_EQ(map.Replace(&key.v, &value.v), model.Replace(&key.v, &value.v)); break;
        default: ASSERT_EQ(map.Delete(&key.v), model.Delete(&key.v)); break;
      }
      if (step % 100 != 0) continue;
      ASSERT_EQ(Order(&map), model.Order()) << "step " << step;
      for (const Arg& k : keys) {
        MapEntry* next = map.FindNext(&k.v);
        MapEntry* previous = map.FindPrevious(&k.v);
        ASSERT_EQ(next != nullptr ? Describe(next->key) : "", model.Neighbour(&k.v, 1)) << Describe(k.v);
        ASSERT_EQ(previous != nullptr ? Describe(previous->key) : "", model.Neighbour(&k.v, -1)) << Describe(k.v);
      }
    }
    // The text form walks the same order, and reads back into the same order.
    CDS_Map copy(static_cast<int32_t>(buckets));
    ASSERT_TRUE(copy.Read(Written(map).c_str()));
    EXPECT_EQ(Written(copy), Written(map));
  }
}

TEST_F(MapTest, IterationGoesByBucketThenAge) {
  EXPECT_EQ(DsMap_KeyHash(V(Arg("a"))) & 4095, 444u);
  EXPECT_EQ(DsMap_KeyHash(V(Arg("b"))) & 4095, 6u);
  EXPECT_EQ(DsMap_KeyHash(V(Arg(0.0))) & 4095, 150u);
  EXPECT_EQ(DsMap_KeyHash(V(Arg(-0.0))) & 4095, 950u);
  double map = Real("ds_map_create", {});
  Call("ds_map_add", {map, "a", 1});
  Call("ds_map_add", {map, "b", 2});
  EXPECT_EQ(Text("ds_map_find_first", {map}), "b");
  EXPECT_EQ(Text("ds_map_find_next", {map, "b"}), "a");
  EXPECT_EQ(Text("ds_map_find_last", {map}), "a");
  EXPECT_EQ(Text("ds_map_find_previous", {map, "a"}), "b");
  EXPECT_EQ(Call("ds_map_find_next", {map, "a"}).v.kind, kValueUndefined);
  EXPECT_EQ(Call("ds_map_find_previous", {map, "b"}).v.kind, kValueUndefined);
  EXPECT_EQ(Call("ds_map_find_next", {map, "zz"}).v.kind, kValueUndefined);
  // Keys of one bucket come out oldest first: a one-bucket map keeps insertion order.
  double single = Real("ds_map_create", {1});
  for (const char* k : {"z", "y", "x"}) Call("ds_map_add", {single, k, 0});
  EXPECT_EQ(Text("ds_map_find_first", {single}), "z");
  EXPECT_EQ(Text("ds_map_find_next", {single, "z"}), "y");
  EXPECT_EQ(Text("ds_map_find_last", {single}), "x");
  EXPECT_EQ(Call("ds_map_find_first", {Real("ds_map_create", {})}).v.kind, kValueUndefined);
}

TEST_F(MapTest, KeysAreMatchedByHashAndEquality) {
  CDS_Map map;
  // "plumless" and "buckeroo" have one CRC: distinct keys that coexist.
  ASSERT_EQ(DsMap_KeyHash(V(Arg("plumless"))), DsMap_KeyHash(V(Arg("buckeroo"))));
  EXPECT_TRUE(map.Add(V(Arg("plumless")), V(Arg(1))));
  EXPECT_TRUE(map.Add(V(Arg("buckeroo")), V(Arg(2))));
  map.Set(V(Arg("buckeroo")), V(Arg(3)), nullptr);
  EXPECT_EQ(map.Find(V(Arg("plumless")))->value.real, 1);
  EXPECT_EQ(map.Find(V(Arg("buckeroo")))->value.real, 3);
  EXPECT_TRUE(map.Delete(V(Arg("buckeroo"))));
  EXPECT_EQ(map.Size(), 1);
  EXPECT_EQ(map.Find(V(Arg("plumless")))->value.real, 1);
  EXPECT_FALSE(map.Delete(V(Arg("buckeroo"))));

  // Different kinds and different bit patterns are different keys.
  const struct {
    Arg a, b;
  } distinct[] = {{1, "1"}, {0.0, -0.0}, {0.1 + 0.2, 0.3}};
  for (const auto& c : distinct) {
    CDS_Map m;
    EXPECT_TRUE(m.Add(&c.a.v, V(Arg(1))));
    EXPECT_TRUE(m.Add(&c.b.v, V(Arg(2)))) << Describe(c.b.v);
    EXPECT_EQ(m.Size(), 2);
  }
}

TEST_F(MapTest, AddReplaceSetAndTheirResults) {
  double m = Real("ds_map_create", {});
  EXPECT_EQ(Real("ds_map_add", {m, "a", 1}), 1);
  EXPECT_EQ(Real("ds_map_add", {m, "a", 2}), 0);
  EXPECT_EQ(Real("ds_map_find_value", {m, "a"}), 1);
  EXPECT_EQ(Real("ds_map_replace", {m, "b", 5}), 0);
  EXPECT_EQ(Real("ds_map_replace", {m, "b", 6}), 1);
  EXPECT_EQ(Real("ds_map_find_value", {m, "b"}), 6);
  EXPECT_EQ(Real("ds_map_set_post", {m, "c", 7}), 7);  // added: the new value
  EXPECT_EQ(Real("ds_map_set_post", {m, "c", 8}), 7);  // present: the old one
  EXPECT_EQ(Real("ds_map_set_pre", {m, "c", 9}), 9);
  EXPECT_EQ(Real("ds_map_set_pre", {99, "c", 9}), 9);  // made before the id is looked at
  EXPECT_EQ(Missing(), 1);
  EXPECT_EQ(Real("ds_map_size", {m}), 3);
  EXPECT_EQ(Real("ds_map_exists", {m, "c"}), 1);
  Call("ds_map_delete", {m, "c"});
  EXPECT_EQ(Real("ds_map_exists", {m, "c"}), 0);
  EXPECT_EQ(Call("ds_map_find_value", {m, "c"}).v.kind, kValueUndefined);
  EXPECT_EQ(Real("ds_map_empty", {m}), 0);
}

TEST_F(MapTest, SizedMapsUseOnlyTheBucketsTheirMaskAllows) {
  CDS_Map map(100);
  EXPECT_EQ(map.BucketCount(), 100);
  auto key = [](int i) { return Arg(std::string("k").append(std::to_string(i)).c_str()); };
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(map.Add(V(key(i)), V(Arg(i))));
  for (int i = 0; i < 300; ++i) ASSERT_EQ(map.Find(V(key(i)))->value.real, i);
  uint32_t previous = 0;
  MapHashIterator it(&map);
  while (MapEntry* e = it.Next()) {
    uint32_t bucket = DsMap_KeyHash(&e->key) & 99;
    EXPECT_EQ(bucket & ~99u, 0u);
    EXPECT_GE(bucket, previous);
    previous = bucket;
  }
  // A count below 1 takes the default; a huge one still orders by its mask.
  EXPECT_EQ(CDS_Map(0).BucketCount(), 4096);
  EXPECT_EQ(CDS_Map(-5).BucketCount(), 4096);
  CDS_Map huge(1 << 30);
  for (int i = 0; i < 100; ++i) huge.Add(V(Arg(i)), V(Arg(i)));
  std::vector<uint32_t> buckets;
  MapHashIterator walk(&huge);
  while (MapEntry* e = walk.Next()) buckets.push_back(DsMap_KeyHash(&e->key) & ((1u << 30) - 1));
  EXPECT_EQ(buckets.size(), 100u);
  EXPECT_TRUE(std::is_sorted(buckets.begin(), buckets.end()));
}

TEST_F(MapTest, WalkRuleComparesRealsExactlyAndZeroBothWays) {
  CDS_Map map;
  map.Add(V(Arg(-0.0)), V(Arg(1)));
  map.Add(V(Arg(5)), V(Arg(2)));
  map.Add(V(Arg(0.0)), V(Arg(3)));
  // 0 (bucket 150) comes before -0 (bucket 950); a search for either finds the first of them.
  ASSERT_EQ(Describe(map.FindFirst()->key), Describe(Arg(0.0).v));
  EXPECT_EQ(Describe(map.FindNext(V(Arg(-0.0)))->key), Describe(map.FindNext(V(Arg(0.0)))->key));
  EXPECT_EQ(map.FindNext(V(Arg(5.0000000001))), nullptr);  // no epsilon here
  EXPECT_EQ(map.FindNext(V(Arg(std::nan("")))), nullptr);
  // A key of another kind by value equality; a marked key never equals.
  Arg undefined = Arg::Undefined();
  map.Add(&undefined.v, V(Arg(4)));
  EXPECT_NE(map.FindPrevious(&undefined.v), nullptr);
  Arg marked(5);
  marked.v.kind |= kValueFlagMap;
  EXPECT_EQ(map.FindNext(&marked.v), nullptr);
}

TEST_F(MapTest, NestedStructuresLiveUntilClearOrDestroy) {
  double outer = Real("ds_map_create", {});
  double inner = Real("ds_map_create", {});
  double list = Real("ds_list_create", {});
  EXPECT_EQ(Real("ds_map_add_map", {outer, "m", inner}), 1);
  EXPECT_EQ(Real("ds_map_add_list", {outer, "l", list}), 1);
  EXPECT_EQ(Real("ds_map_find_value", {outer, "m"}), inner);  // the mark is not handed out
  EXPECT_EQ(Call("ds_map_find_value", {outer, "m"}).v.kind, kValueReal);
  Call("ds_map_delete", {outer, "m"});
  EXPECT_EQ(Real("ds_exists", {inner, 1}), 1);
  Call("ds_map_add_map", {outer, "m", inner});
  Call("ds_map_clear", {outer});
  EXPECT_EQ(Real("ds_exists", {inner, 1}), 0);
  EXPECT_EQ(Real("ds_exists", {list, 2}), 0);
  EXPECT_EQ(Real("ds_map_size", {outer}), 0);

  double again = Real("ds_map_create", {});
  Call("ds_map_add_map", {outer, "m", again});
  Call("ds_map_destroy", {outer});
  EXPECT_EQ(Real("ds_exists", {again, 1}), 0);

  // Values that are not live structures of the kind are refused.
  double holder = Real("ds_map_create", {});
  EXPECT_EQ(Real("ds_map_add_list", {holder, "x", "text"}), 0);
  EXPECT_EQ(Real("ds_map_add_list", {holder, "x", 77}), 0);
  EXPECT_NE(output.text.find("Invalid list index for value"), std::string::npos);
  EXPECT_EQ(Real("ds_map_replace_map", {holder, "x", 77}), 0);
  EXPECT_NE(output.text.find("Invalid map index for value"), std::string::npos);
  EXPECT_EQ(Real("ds_map_size", {holder}), 0);
}

TEST_F(MapTest, CopyKeepsOrderAndMarksAndOntoItselfChangesNothing) {
  double a = Real("ds_map_create", {});
  double b = Real("ds_map_create", {64});
  for (const char* k : {"one", "two", "three", "four"}) Call("ds_map_add", {a, k, k});
  Call("ds_map_add", {b, "old", 1});
  Call("ds_map_copy", {b, a});
  EXPECT_EQ(Real("ds_map_size", {b}), 4);
  EXPECT_FALSE(Real("ds_map_exists", {b, "old"}));
  // b keeps its own 64 buckets, so its order is its own.
  EXPECT_EQ(DsMap_Get(static_cast<int32_t>(b))->BucketCount(), 64);
  Call("ds_map_copy", {a, a});
  EXPECT_EQ(Real("ds_map_size", {a}), 4);
  Call("ds_map_copy", {a, 55});
  EXPECT_EQ(Missing(), 1);
}

TEST_F(MapTest, DestroyRulesAndEngineEntryPoints) {
  double m = Real("ds_map_create", {});
  Call("ds_map_destroy", {m});
  Call("ds_map_destroy", {m});  // an empty slot inside the table: silent
  EXPECT_EQ(Missing(), 0);
  Call("ds_map_destroy", {40});
  EXPECT_EQ(Missing(), 1);

  int32_t empty = DsMap_CreateFromPairs(0);
  EXPECT_EQ(DsMap_Get(empty)->Size(), 0);
  int32_t pairs = DsMap_CreateFromPairs(3, "id", 4.0, nullptr, "url", 0.0, "http://x/", "id", 9.0, nullptr);
  EXPECT_EQ(DsMap_Get(pairs)->Size(), 2);
  EXPECT_EQ(Real("ds_map_find_value", {pairs, "id"}), 4);  // the first of equal keys wins
  EXPECT_EQ(Text("ds_map_find_value", {pairs, "url"}), "http://x/");
  EXPECT_TRUE(DsMap_AddReal(pairs, "r", 1.5));
  EXPECT_FALSE(DsMap_AddReal(pairs, "r", 2.5));
  EXPECT_TRUE(DsMap_AddString(pairs, "s", "t"));
  EXPECT_FALSE(DsMap_AddString(1000, "s", "t"));  // no map there: nothing, no crash
  DsMap_Destroy(pairs);
  EXPECT_FALSE(Ds_Exists(kDsMap, pairs));
}

TEST_F(MapTest, TextFormGoldensAndRoundTrip) {
  const struct {
    std::vector<std::pair<Arg, Arg>> entries;
    const char* text;
  } cases[] = {
      {{{"a", 1}}, "1:61:3FF0"},
      {{{"a", "b"}}, "3:61:62"},
      {{{2, 100}}, "0:40:4059"},
      {{{-1, 0}}, "0:BFF0:"},
      {{{"k", ""}}, "3:6B:"},
      {{{"b", 1}, {"a", 2}}, "1:62:3FF0,1:61:40"},
  };
  for (const auto& c : cases) {
    CDS_Map map;
    for (const auto& e : c.entries) map.Add(&e.first.v, &e.second.v);
    EXPECT_EQ(Written(map), c.text);
    CDS_Map back;
    ASSERT_TRUE(back.Read(c.text)) << c.text;
    EXPECT_EQ(Written(back), c.text);
  }
  CDS_Map empty;
  EXPECT_EQ(empty.Write(), nullptr);
  // Reading replaces everything; a repeated key gives two entries.
  CDS_Map map;
  map.Add(V(Arg("x")), V(Arg(1)));
  map.Add(V(Arg("y")), V(Arg(2)));
  ASSERT_TRUE(map.Read("3:61:62"));
  EXPECT_EQ(map.Size(), 1);
  EXPECT_EQ(test::TextOf(map.Find(V(Arg("a")))->value), "b");
  ASSERT_TRUE(map.Read("1:61:3FF0,1:61:40"));
  EXPECT_EQ(map.Size(), 2);
  EXPECT_EQ(map.Find(V(Arg("a")))->value.real, 1);
  ASSERT_TRUE(map.Read(""));
  EXPECT_EQ(map.Size(), 0);
}

TEST_F(MapTest, MalformedTextFormsChangeNothing) {
  const char* bad[] = {
      "4:61:3FF0",          // no such flag
      "1-61:3FF0",          // separator missing
      "1:61",               // value missing
      "1:6:3FF0",           // odd digits in a text
      "1:61:3FF",           // odd digits in a real
      "1:6G:3FF0",          // not a digit
      "1:61:3ff0",          // lower case
      "0:112233445566778899:0",  // a real of more than 8 bytes
      "1:0061:3FF0",        // a zero byte inside a text
      "1:61:3FF0:12",       // a third field
      "1:61:3FF0;1:62:40",  // a wrong separator
      "1:61:3FF0,x",        // a second entry cut short
  };
  for (const char* text : bad) {
    CDS_Map map;
    map.Add(V(Arg("keep")), V(Arg(1)));
    EXPECT_FALSE(map.Read(text)) << text;
    EXPECT_EQ(Written(map), "1:6B656570:3FF0") << text;
  }
  // The built-in reads with the same rule.
  double m = Real("ds_map_create", {});
  Call("ds_map_add", {m, "keep", 1});
  Call("ds_map_read", {m, "1:61"});
  EXPECT_EQ(Real("ds_map_size", {m}), 1);
  Call("ds_map_read", {m, "1:61:40", 1});  // the legacy flag means nothing to maps
  EXPECT_EQ(Real("ds_map_find_value", {m, "a"}), 2);
}

TEST_F(MapTest, RepeatedKeysFromATextAreFoundOldestFirstAcrossGrowth) {
  // 40 entries (the index grows several times) with the key "a" first, in the middle and last.
  std::string text = "1:61:3FF0";
  for (int i = 0; i < 38; ++i) {
    char entry[32];
    std::snprintf(entry, sizeof entry, ",0:%02X:40", 0x10 + i);
    text += entry;
    if (i == 19) text += ",1:61:4000";
  }
  text += ",1:61:4008";
  CDS_Map map;
  ASSERT_TRUE(map.Read(text.c_str()));
  EXPECT_EQ(map.Size(), 41);
  const double values[] = {1, 2, 3};
  for (double expected : values) {
    ASSERT_NE(map.Find(V(Arg("a"))), nullptr);
    EXPECT_EQ(map.Find(V(Arg("a")))->value.real, expected);
    EXPECT_TRUE(map.Delete(V(Arg("a"))));
  }
  EXPECT_EQ(map.Find(V(Arg("a"))), nullptr);
}

namespace {

std::string HexBytes(const void* bytes, size_t length) {
  std::string s;
  for (size_t i = 0; i < length; ++i) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", static_cast<const uint8_t*>(bytes)[i]);
    s += digits;
  }
  return s;
}

// A real as the text form writes it: its bytes from the most significant down to the last non-zero one.
std::string RealField(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, 8);
  std::string s;
  for (int shift = 56; shift >= 0 && (bits << (56 - shift)) != 0; shift -= 8) {
    auto byte = static_cast<uint8_t>(bits >> shift);
    s += HexBytes(&byte, 1);
  }
  return s;
}

}  // namespace

TEST_F(MapTest, KeysOfOneCrcAndRepeatedKeysCostWhatOrdinaryKeysDo) {
  // A map text of the entries i = 0.. with the value i: distinct texts or reals whose CRC-32 is one (four
  // chosen bytes each), and the key 0 again and again, beside ordinary keys. Reading, finding, walking and
  // deleting them once walked every entry of the same CRC or key for each: minutes for these counts.
  const uint32_t crc = DsMap_KeyHash(V(Arg("plumless")));
  const size_t n = 50000;
  struct Row {
    const char* name;
    std::vector<Arg> keys;  // one per entry, in the text's order
    bool oneBucket;
    bool repeated;
  };
  std::vector<Row> rows(4);
  rows[0].name = "ordinary texts";
  for (size_t i = 0; i < n; ++i) rows[0].keys.emplace_back(("key" + std::to_string(i)).c_str());
  rows[1].name = "texts of one CRC";
  for (const std::string& k : test::TextKeysOfOneCrc(n, crc)) rows[1].keys.emplace_back(k.c_str());
  rows[2].name = "reals of one CRC";
  for (double x : test::RealKeysOfOneCrc(n, crc)) rows[2].keys.emplace_back(x);
  rows[3].name = "the key 0 repeated";
  for (size_t i = 0; i < 4 * n; ++i) rows[3].keys.emplace_back(0.0);
  rows[1].oneBucket = rows[2].oneBucket = rows[3].oneBucket = rows[3].repeated = true;

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string text;
    for (size_t i = 0; i < row.keys.size(); ++i) {
      const ScriptValue& k = row.keys[i].v;
      if (i != 0) text += ',';
      text += k.kind == kValueString ? "1:" + HexBytes(k.text, std::strlen(k.text)) : "0:" + RealField(k.real);
      text += ':' + RealField(static_cast<double>(i));
    }
    auto start = std::chrono::steady_clock::now();
    CDS_Map map;
    ASSERT_TRUE(map.Read(text.c_str()));
    ASSERT_EQ(map.Size(), static_cast<int32_t>(row.keys.size()));
    // Entries of one bucket come in the order they came.
    if (row.oneBucket) {
      MapHashIterator it(&map);
      double expected = 0;
      while (MapEntry* e = it.Next()) ASSERT_EQ(e->value.real, expected++);
    }
    if (row.repeated) {
      EXPECT_EQ(map.FindNext(&row.keys[0].v)->value.real, 1);
      for (size_t i = 0; i < row.keys.size(); ++i) {
        MapEntry* e = map.Find(&row.keys[0].v);
        ASSERT_NE(e, nullptr) << i;
        ASSERT_EQ(e->value.real, static_cast<double>(i));  // the oldest left
        ASSERT_TRUE(map.Delete(&row.keys[0].v));
      }
    } else {
      for (size_t i = 0; i < row.keys.size(); ++i) {
        MapEntry* e = map.Find(&row.keys[i].v);
        ASSERT_NE(e, nullptr) << i;
        ASSERT_EQ(e->value.real, static_cast<double>(i));
      }
      size_t walked = 1;
      for (MapEntry* e = map.FindFirst(); (e = map.FindNext(&e->key)) != nullptr;) ++walked;
      EXPECT_EQ(walked, row.keys.size());
      for (const Arg& k : row.keys) ASSERT_TRUE(map.Delete(&k.v));
    }
    EXPECT_EQ(map.Size(), 0);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 20.0);
  }
}

TEST_F(MapTest, AReadTheShutDownSignalCutsLeavesTheMapAsItWas) {
  // 750,000 entries of one key: a few looks at the signal long.
  std::string text = "0::";
  for (int i = 1; i < 750000; ++i) text += ",0::";
  double map = Real("ds_map_create", {});
  Call("ds_map_add", {map, "kept", 1});
  EXPECT_EXIT(
      {
        Run_WatchTerminationSignals();
        std::raise(SIGTERM);
        uint32_t cuts = Run_Cuts();
        Call("ds_map_read", {map, text.c_str()});
        bool kept = Real("ds_map_size", {map}) == 1 && Real("ds_map_find_value", {map, "kept"}) == 1;
        std::_Exit(kept && Run_Cuts() != cuts ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  // Without the signal the whole text is read.
  Call("ds_map_read", {map, text.c_str()});
  EXPECT_EQ(Real("ds_map_size", {map}), 750000);
}
