// The object table from OBJT chunks: entries and gaps, the fields of an entry by format version, parent
// links (missing and looping parents), object_add and object_delete, the table's walk order, the handler
// lookup with the collision rule and its cache, and the per-event object lists with the collision pairs.
#include <gtest/gtest.h>

#include <algorithm>

#include "Files/Code/Code_Event.h"
#include "Files/Object/Object_Main.h"
#include "Files/Run/Run_Passes.h"
#include "ObjectsFixture.h"

namespace {

using gamebuilder::kEventCollision;
using gamebuilder::kEventCreate;
using gamebuilder::kEventDestroy;
using gamebuilder::kEventKeyboard;
using gamebuilder::kEventStep;
using test::Say;

// Copies the list, so the result stays valid when the lists are rebuilt. The return value is
// ignored: an event without a list leaves a count of 0 and gives an empty vector.
std::vector<int32_t> List(int32_t type, int32_t sub) {
  const int32_t* objects = nullptr;
  int32_t count = 0;
  ObjectLists_Get(type, sub, &objects, &count);
  return std::vector<int32_t>(objects, objects + count);
}

// Keeps the pairs in their stored order, so the tests that compare them also fix the order in
// which pairs are found.
std::vector<std::pair<int32_t, int32_t>> Pairs() {
  std::vector<std::pair<int32_t, int32_t>> pairs;
  for (int32_t i = 0; i < g_CollisionPairCount; ++i)
    pairs.emplace_back(g_CollisionPairs[i].indexA, g_CollisionPairs[i].indexB);
  return pairs;
}

class ObjectTableTest : public test::ObjectsTest {};

// The gap takes index 1, so the second real object gets index 2 and the count of 3 includes the
// empty entry.
TEST_F(ObjectTableTest, AGapInTheTableLeavesItsIndexEmptyAndNewObjectsGoAtTheEnd) {
  Object("obj_first", {});
  game.AddGap(gamebuilder::GameBuilder::Kind::Object);
  Object("obj_third", {});
  ASSERT_TRUE(Load()) << LoadError();
  EXPECT_EQ(g_ObjectCount, 3);
  EXPECT_TRUE(Object_Exists(0));
  EXPECT_FALSE(Object_Exists(1));
  EXPECT_TRUE(Object_Exists(2));
  EXPECT_STREQ(Object_GetName(1), "<undefined>");
  EXPECT_STREQ(Object_GetName(2), "obj_third");
  EXPECT_EQ(Object_FindByName("obj_third"), 2);
  EXPECT_EQ(Object_FindByName("OBJ_THIRD"), -1);
  // A new object takes the current count as its index and builds its name from it. Deleting it
  // leaves the count at 4, which is why the next one gets index 4 and not 3.
  int32_t added = Object_Add();
  EXPECT_EQ(added, 3);
  EXPECT_STREQ(Object_GetName(added), "__newobject3");
  EXPECT_TRUE(Object_Delete(added));
  EXPECT_FALSE(Object_Exists(added));
  EXPECT_EQ(Object_Add(), 4) << "indices are never reused";
  // This text was printed during Load. The number 3 is the size of the table, while the gap has no
  // line of its own.
  EXPECT_NE(diagnostics.text.find("Preparing 3 objects:\n\tObjects 0: obj_first\n\tObjects 2: obj_third\n"),
            std::string::npos)
      << diagnostics.text;
}

// The parameter is the format version written to the game's header.
class ObjectEntryTest : public test::ObjectsTest, public testing::WithParamInterface<int> {};

TEST_P(ObjectEntryTest, TheFieldsOfAnEntryByFormatVersion) {
  int version = GetParam();
  game.header.version = static_cast<uint8_t>(version);
  gamebuilder::Object o;
  o.name = "obj_full";
  o.sprite = 7;
  o.visible = false;
  o.solid = true;
  o.depth = -25;
  o.persistent = true;
  // This is the only object in the game, so index 0 is its own.
  o.parent = 0;
  o.mask = 3;
  o.usesPhysics = true;
  o.shape = 2;
  o.density = 0.75f;
  o.friction = 0.9f;
  o.awake = false;
  o.kinematic = true;
  o.shapePoints = {{1, 2}, {3, 4}};
  game.AddObject(o);
  ASSERT_TRUE(Load()) << LoadError();
  CObject* object = Object_Get(0);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->spriteIndex, 7);
  // Comparing the whole flags value also shows that the visible flag is off, as the entry asks.
  EXPECT_EQ(object->flags, kObjectSolid | kObjectPersistent);
  EXPECT_EQ(object->depth, -25);
  EXPECT_EQ(object->parentIndex, 0);
  EXPECT_EQ(object->parent, object) << "a parent index naming the object itself is a (short) loop";
  EXPECT_EQ(object->maskIndex, 3);
  EXPECT_EQ(object->usesPhysics, 1);
  EXPECT_EQ(object->shape, 2);
  EXPECT_EQ(object->density, 0.75f);
  ASSERT_EQ(object->pointCount, 2);
  // The points are stored flat as x, y, x, y. {1, 2} and {3, 4} become 1, 2, 3, 4, so item 3 is
  // the y of the second point.
  EXPECT_EQ(object->points[3], 4.0f);
  // Below version 9 the entry has no friction, awake or kinematic: they keep their defaults.
  EXPECT_EQ(object->friction, version >= 9 ? 0.9f : 0.2f);
  EXPECT_EQ(object->awake, version >= 9 ? 0 : 1);
  EXPECT_EQ(object->kinematic, version >= 9 ? 1 : 0);
  int32_t found = -1;
  // The object has no events and is its own parent, so the lookup has to notice the loop and give
  // up instead of climbing forever.
  EXPECT_EQ(FindEventHandler(0, kEventStep, 0, &found), nullptr);
}

// The two versions lie on either side of 9, where friction, awake and kinematic join the entry.
INSTANTIATE_TEST_SUITE_P(Versions, ObjectEntryTest, testing::Values(8, 14));

// In 0x80000005 bit 31 is set and bits 28 to 30 are clear, so the index becomes 5 and the marker
// word receives the top bit. The index -1 has all its bits set and must not be stripped in the
// same way.
TEST_F(ObjectTableTest, Bit31OfASpriteIndexIsAMarkerWhenBits28To30AreClear) {
  gamebuilder::Object marked;
  marked.name = "obj_marked";
  marked.sprite = static_cast<int32_t>(0x80000005u);
  game.AddObject(marked);
  Object("obj_none", {});  // sprite -1: bits 28-30 are set, the index stays -1
  // The word is global, so it is cleared before the load to be sure that the value checked below
  // comes from this game, and cleared again at the end for later tests.
  g_ObjectMarkerWord = 0;
  ASSERT_TRUE(Load()) << LoadError();
  EXPECT_EQ(Object_Get(0)->spriteIndex, 5);
  EXPECT_EQ(Object_Get(1)->spriteIndex, -1);
  EXPECT_EQ(g_ObjectMarkerWord, 0x80000000u);
  g_ObjectMarkerWord = 0;
}

// The table has 512 buckets, and indices that differ by 512 share one. With 514 objects, buckets 0
// and 1 hold two entries each (0 and 512, 1 and 513) and the others hold one, so the walk starts
// 0, 512, 1, 513, 2.
TEST_F(ObjectTableTest, TheTableIsWalkedBucketByBucket) {
  Object("dup", {});
  ASSERT_TRUE(Load()) << LoadError();
  while (g_ObjectCount < 514) Object_Add();
  // Objects 0, 1 and 512 now share a name. Once 0 is renamed, a search by name must return 512 and
  // not the smaller index 1, because it follows the same bucket order as the walk.
  Object_Get(1)->SetName("dup");
  Object_Get(512)->SetName("dup");
  std::vector<int32_t> order;
  Object_Walk([&order](CObject* object) { order.push_back(object->index); });
  ASSERT_EQ(order.size(), 514u);
  EXPECT_EQ((std::vector<int32_t>(order.begin(), order.begin() + 5)), (std::vector<int32_t>{0, 512, 1, 513, 2}));
  Object_Get(0)->SetName("first");
  EXPECT_EQ(Object_FindByName("dup"), 512) << "bucket 0 (indices 0 and 512) comes before bucket 1";
}

class ObjectLookupTest : public test::ObjectsTest {};

// Index 40 is outside this table of two objects. The load still succeeds, the parent link stays
// null and the orphan keeps only its own events, so the step list holds the base object alone.
TEST_F(ObjectLookupTest, AParentThatDoesNotExistGivesNoInheritedEvents) {
  int32_t base = Object("obj_base", {{kEventStep, 0, Say("base step")}});
  int32_t orphan = Object("obj_orphan", {{kEventCreate, 0, Say("orphan create")}}, 40);
  ASSERT_TRUE(Load()) << LoadError();
  EXPECT_EQ(Object_Get(orphan)->parent, nullptr);
  EXPECT_EQ(Object_Get(orphan)->FindEvent(kEventStep, 0), nullptr);
  EXPECT_NE(Object_Get(orphan)->FindEvent(kEventCreate, 0), nullptr);
  EXPECT_EQ(List(kEventStep, 0), std::vector<int32_t>{base});
}

// The sub-type of a collision event is the index of the other object. The objects get indices 0 to
// 5 in the order they are added: grand, parent, child, a, b, heir.
TEST_F(ObjectLookupTest, ACollisionWithAnAncestorOfTheOtherObjectCounts) {
  // a handles collisions with grand only; c's grandparent is grand. b has one with itself.
  int32_t grand = Object("obj_grand", {});
  int32_t parent = Object("obj_parent", {}, grand);
  int32_t child = Object("obj_child", {}, parent);
  int32_t a = Object("obj_a", {{kEventCollision, 0, Say("a hits grand")}});
  // The literal 4 is b's own index, so adding an object before it would break the test.
  int32_t b = Object("obj_b", {{kEventCollision, 4, Say("b hits b")}});
  int32_t heir = Object("obj_heir", {}, a);
  ASSERT_TRUE(Load()) << LoadError();
  // The handler of a names sub-type 0, which means grand only as long as grand is the first
  // object.
  ASSERT_EQ(grand, 0);
  int32_t found = -1;
  // There is no handler for child (2) itself, so the lookup climbs the other object's parents,
  // from 2 to 1 to 0, and matches the event for 0.
  EXPECT_NE(FindEventHandler(a, kEventCollision, child, &found), nullptr);
  EXPECT_EQ(found, a);
  // The object found is the one that owns the handler, not the one asked about: heir has no
  // events, so the answer is a.
  EXPECT_NE(FindEventHandler(heir, kEventCollision, child, &found), nullptr) << "both sides climb";
  EXPECT_EQ(found, a);
  EXPECT_EQ(FindEventHandler(parent, kEventCollision, a, &found), nullptr) << "the rule is one-sided";
  EXPECT_FALSE(Object_Get(a)->HasEvent(kEventCollision, child)) << "HasEvent does not use the collision rule";
  // HasEvent still climbs the object's own parents: heir inherits from a an event that names grand
  // exactly.
  EXPECT_TRUE(Object_Get(heir)->HasEvent(kEventCollision, grand));
  // Each object with a handler against each object, stored once: (a, grand), (a, parent), (a, child),
  // (b, b), then heir's pairs with the same three.
  EXPECT_EQ(Pairs(), (std::vector<std::pair<int32_t, int32_t>>{
                         {a, grand}, {a, parent}, {a, child}, {b, b}, {heir, grand}, {heir, parent}, {heir, child}}));
}

// The handler of p gives (0, 1) and that of q gives (1, 0). Both mean the same two objects, so
// only the first found is stored and the pair is not handled twice in a pass.
TEST_F(ObjectLookupTest, TwoObjectsWithCollisionEventsAgainstEachOtherFormOnePair) {
  int32_t p = Object("obj_p", {{kEventCollision, 1, Say("p")}});
  int32_t q = Object("obj_q", {{kEventCollision, 0, Say("q")}});
  ASSERT_TRUE(Load()) << LoadError();
  EXPECT_EQ(Pairs(), (std::vector<std::pair<int32_t, int32_t>>{{p, q}}));
}

// An inheriting object is listed beside its parent. Code 128 is the last one with a list, so the
// handler for 160 is in the object but in no list.
TEST_F(ObjectLookupTest, PerEventListsHoldTheObjectsWithHandlersUpToKeyCode128) {
  int32_t keys = Object("obj_keys", {{kEventKeyboard, 160, Say("160")},
                                     {kEventKeyboard, 1, Say("any")},
                                     {kEventKeyboard, 128, Say("128")},
                                     {kEventStep, 2, Say("end step")}});
  int32_t heir = Object("obj_heir", {}, keys);
  Object("obj_none", {});
  ASSERT_TRUE(Load()) << LoadError();
  EXPECT_EQ(List(kEventKeyboard, 160), std::vector<int32_t>{}) << "key codes above 128 reach no object";
  EXPECT_EQ(List(kEventKeyboard, 1), (std::vector<int32_t>{keys, heir}));
  EXPECT_EQ(List(kEventKeyboard, 128), (std::vector<int32_t>{keys, heir}));
  EXPECT_EQ(List(kEventStep, 2), (std::vector<int32_t>{keys, heir}));
  EXPECT_EQ(List(kEventStep, 0), std::vector<int32_t>{});
  const int32_t* objects = nullptr;
  // The count starts at 5 so that the 0 checked below proves that the failing call writes it.
  int32_t count = 5;
  EXPECT_FALSE(ObjectLists_Get(12, 0, &objects, &count));
  EXPECT_EQ(count, 0);
}

// The parent of x is 1, which is y, and the parent of y is 0, which is x. Each search for
// something that neither object has goes round the whole loop and must still stop.
TEST_F(ObjectLookupTest, AParentCycleFromTheFileEndsEveryWalk) {
  int32_t x = Object("obj_x", {{kEventStep, 0, Say("x step")}}, 1);
  int32_t y = Object("obj_y", {{kEventCreate, 0, Say("y create")}}, 0);
  ASSERT_TRUE(Load()) << LoadError();
  int32_t found = -1;
  EXPECT_EQ(FindEventHandler(x, kEventDestroy, 0, &found), nullptr);
  EXPECT_EQ(FindEventHandler(x, kEventCollision, y, &found), nullptr);
  EXPECT_NE(FindEventHandler(y, kEventStep, 0, &found), nullptr);
  EXPECT_EQ(found, x);
  EXPECT_TRUE(Object_Get(x)->HasAncestor(y));
  // No object has index 5, so this search cannot end by finding a match.
  EXPECT_FALSE(Object_Get(x)->HasAncestor(5));
  CInstance* instance = Create(x);
  // x has no create event of its own and runs the one inherited from y.
  EXPECT_EQ(TakeOutput(), "y create\n");
  // An instance is entered in the descendants list of its object and of each ancestor. In this
  // loop x and y are both, yet one instance must count once in each.
  EXPECT_EQ(Object_Get(x)->descendants.count, 1);
  EXPECT_EQ(Object_Get(y)->descendants.count, 1) << "each list once, however often the chain loops";
  room.DeleteInstance(instance);
  // Deletion has to take the instance out of both lists, or they would keep pointers to a deleted
  // instance.
  EXPECT_EQ(Object_Get(x)->descendants.count + Object_Get(y)->descendants.count, 0);
}

TEST_F(ObjectLookupTest, ChangingAParentDropsTheCachedLookups) {
  int32_t first = Object("obj_first", {{kEventStep, 0, Say("first")}});
  int32_t second = Object("obj_second", {{kEventStep, 0, Say("second")}});
  int32_t child = Object("obj_child", {}, first);
  ASSERT_TRUE(Load()) << LoadError();
  int32_t found = -1;
  // This first lookup fills the cache. Without it, the later check could pass even if old answers
  // were kept.
  FindEventHandler(child, kEventStep, 0, &found);
  EXPECT_EQ(found, first);
  // Only the index changes here. The rebuild turns it into a new parent link and drops the cached
  // answers, so it must follow before the next lookup.
  Object_Get(child)->parentIndex = second;  // as object_set_parent does, followed by the rebuild
  ObjectLists_Rebuild();
  FindEventHandler(child, kEventStep, 0, &found);
  EXPECT_EQ(found, second);
  Add(child);
  // Running the step shows that the per-event lists and the event dispatch follow the new parent
  // too, not just the direct lookup.
  Run_StepEvents(0);
  EXPECT_EQ(TakeOutput(), "second\n");
}

// The instances outlive their object: the pointer becomes null while the index keeps its old
// number. The child object stays but no longer inherits the step event, so the step prints nothing
// for either instance.
TEST_F(ObjectLookupTest, DeletingAnObjectLeavesItsInstancesWithoutOneAndItsChildrenWithoutTheParent) {
  int32_t parent = Object("obj_parent", {{kEventStep, 0, Say("parent step")}});
  int32_t child = Object("obj_child", {}, parent);
  ASSERT_TRUE(Load()) << LoadError();
  CInstance* ofParent = Add(parent);
  CInstance* ofChild = Add(child);
  Object_Delete(parent);
  EXPECT_EQ(ofParent->i_object, nullptr);
  EXPECT_EQ(ofParent->i_objindex, parent);
  int32_t found = -1;
  EXPECT_EQ(FindEventHandler(child, kEventStep, 0, &found), nullptr);
  Run_StepEvents(0);
  EXPECT_EQ(TakeOutput(), "");
  // Both instances must still be removable, the one with an object and the one without.
  room.DeleteInstance(ofChild);
  room.DeleteInstance(ofParent);
  EXPECT_EQ(Object_Get(child)->instances.count, 0);
}

// The event's code deletes the object that owns it while it is running, so that code has to stay
// usable until "after" is printed. The step pass must also cope with the object vanishing before
// it reaches the second instance.
TEST_F(ObjectLookupTest, AnEventThatDeletesItsOwnObjectRunsToItsEnd) {
  int32_t o =
      Object("obj_gone", {{kEventStep, 0, Say("before") + test::Call("object_delete", {0}) + Say("after")}});
  ASSERT_TRUE(Load()) << LoadError();
  // The event passes the literal 0 to object_delete, so the object has to be the first one in the
  // table.
  ASSERT_EQ(o, 0);
  CInstance* first = Add(o);
  Add(o);
  Run_StepEvents(0);
  EXPECT_EQ(TakeOutput(), "before\nafter\n") << "the second instance has no object any more";
  EXPECT_FALSE(Object_Exists(o));
  EXPECT_EQ(first->i_object, nullptr);
  EXPECT_EQ(first->i_objindex, o);
}

}  // namespace

// An object's instance list keeps every entry in order as it grows past the sizes where its storage changes
// (a tracked block, then pages of its own that grow by moving), and removing from it or freeing it works
// from either storage. Only the pointers are kept, so stand-ins serve.
TEST(ObjectInstanceListTest, KeepsItsOrderAcrossEveryGrowthAndRemoval) {
  // With 8-byte pointers the entries take 160, 320,000 and 1,120,000 bytes.
  for (int32_t size : {20, 40000, 140000}) {
    std::vector<char> cells(static_cast<size_t>(size));
    auto fake = [&cells](int32_t k) { return reinterpret_cast<CInstance*>(&cells[static_cast<size_t>(k)]); };
    ObjectInstanceList list;
    for (int32_t k = 0; k < size; ++k) list.Append(fake(k));
    ASSERT_EQ(list.count, size);
    for (int32_t k = 0; k < size; ++k) ASSERT_EQ(list.items[k], fake(k)) << size << " entry " << k;
    // For a size of 20 this removes entry 10. Entry 11 moves into its place, and the last one, 19,
    // ends at position 18.
    EXPECT_TRUE(list.Remove(fake(size / 2)));
    EXPECT_FALSE(list.Remove(fake(size / 2))) << "removed once";
    EXPECT_EQ(list.items[size / 2], fake(size / 2 + 1)) << "the later entries move down";
    EXPECT_EQ(list.items[list.count - 1], fake(size - 1));
    // Free resets the list to empty as well as releasing its storage, which is what lets the next
    // Append start afresh.
    list.Free();
    EXPECT_EQ(list.items, nullptr);
    list.Append(fake(0));  // usable again after freeing
    EXPECT_EQ(list.items[0], fake(0));
    list.Free();
  }
}
