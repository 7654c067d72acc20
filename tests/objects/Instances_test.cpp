// Instances in a running room: creation and destruction inside events and the pass rule, depth order and
// the re-sort when pending changes are applied, object changes, (de)activation, removal, the id table,
// and the instance built-ins that create, copy, change, destroy, find and count instances.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <random>

#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Object/Object_Command.h"
#include "Files/Object/Object_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Passes.h"
#include "Files/Variable/Variable_List.h"
#include "ObjectsFixture.h"

namespace {

using gamebuilder::kEventCreate;
using gamebuilder::kEventDestroy;
using gamebuilder::kEventStep;
using test::Call;
using test::Say;
using test::SayValue;

// Calls a built-in with real arguments (a string where text is given) for self and gives its real result.
double Invoke(const char* builtIn, CInstance* self, std::vector<double> arguments, const char* text = nullptr) {
  std::vector<ScriptValue> args(arguments.size());
  for (size_t i = 0; i < arguments.size(); ++i) ScriptValue_InitReal(&args[i], arguments[i]);
  if (text != nullptr) {
    ScriptValue_Free(&args[0]);
    ScriptValue_InitString(&args[0], text);
  }
  ScriptValue result;
  test::CallBuiltIn(builtIn, &result, args, self, self);
  for (ScriptValue& v : args) ScriptValue_Free(&v);
  return result.real;
}

class InstancesTest : public test::ObjectsTest {};

TEST_F(InstancesTest, AnInstanceMadeDuringAPassIsPassedOverByItButNotByTheNext) {
  int32_t spawner = Object("obj_spawner", {{kEventStep, 0, Say("spawner step") + Call("instance_create", {5, 6, 1})}});
  int32_t spawned = Object("obj_spawned", {{kEventCreate, 0, Say("spawned create") + SayValue("self.x")},
                                           {kEventStep, 0, Say("spawned step")},
                                           {kEventStep, 2, Say("spawned end step")}});
  ASSERT_TRUE(Load()) << LoadError();
  ASSERT_EQ(spawned, 1);
  Add(spawner);
  Run_StepEvents(0);
  EXPECT_EQ(TakeOutput(), "spawner step\nspawned create\n5\n") << "the create event runs at once, the step not";
  EXPECT_EQ(Object_Get(spawned)->instances.count, 1);
  Run_StepEvents(2);
  EXPECT_EQ(TakeOutput(), "spawned end step\n");
  Run_StepEvents(0);
  EXPECT_EQ(TakeOutput(), "spawner step\nspawned create\n5\nspawned step\n");
}

TEST_F(InstancesTest, AnInstanceDestroyedInAnEventIsPassedOverAndRemovedAfterThePasses) {
  int32_t doomed = Object(
      "obj_doomed",
      {{kEventStep, 0, Say("doomed step") + Call("instance_destroy") + Call("instance_destroy") + Say("still running")},
       {kEventDestroy, 0, Say("doomed destroy")}});
  int32_t watcher = Object("obj_watcher", {{kEventStep, 0, Call("show_debug_message", {0}) + Say("watcher step")}});
  ASSERT_TRUE(Load()) << LoadError();
  CInstance* instance = Add(doomed);
  Add(watcher);
  Run_StepEvents(0);
  EXPECT_EQ(TakeOutput(), "doomed step\ndoomed destroy\nstill running\n0\nwatcher step\n")
      << "the destroy event runs once";
  EXPECT_EQ(instance->i_marked, 1);
  EXPECT_EQ(Command_InstanceNumber(doomed), 0) << "a marked instance is not live";
  Run_StepEvents(0);
  EXPECT_EQ(TakeOutput(), "0\nwatcher step\n");
  room.RemoveMarkedInstances();
  EXPECT_EQ(ActiveIds(), std::vector<int32_t>{100002});
  EXPECT_EQ(Instance_Get(100001), nullptr);
  EXPECT_EQ(Object_Get(doomed)->instances.count, 0);
}

TEST_F(InstancesTest, DepthChangesResortTheActiveListWhenPendingChangesAreApplied) {
  // Each step sets depth := -x; equal depths keep their order of insertion.
  int32_t o =
      Object("obj_sorted", {{kEventStep, 0, "push.e 0\nconv.i.v\npush.v self.x\nsub.v.v\npop.v.v self.depth\n"}});
  ASSERT_TRUE(Load()) << LoadError();
  Add(o, 10);
  Add(o, 30);
  Add(o, 20);
  Add(o, 30);
  EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{100001, 100002, 100003, 100004}));
  Run_StepEvents(0);
  EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{100001, 100002, 100003, 100004})) << "nothing moves during the pass";
  EXPECT_EQ(g_DepthChangeList.count, 4);
  Run_ApplyPendingChanges();
  EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{100002, 100004, 100003, 100001}));
  EXPECT_EQ(g_DepthChangeList.count, 0);
  Run_StepEvents(0);
  EXPECT_EQ(g_DepthChangeList.count, 0) << "writing the same depth again queues nothing";
}

// The re-sort of many moved instances is one merge walk; it must give exactly the order of inserting them
// one by one, each before the first instance with a greater sort depth (ties: after; NaN compares false).
TEST_F(InstancesTest, ResortingManyMovesGivesTheOrderOfOneByOneInsertion) {
  int32_t o = Object("obj_o", {});
  ASSERT_TRUE(Load()) << LoadError();
  std::mt19937 random(7);
  const float depths[] = {-2, -1, 0, 0, 1, 3, 3, 5, std::numeric_limits<float>::quiet_NaN()};
  auto pick = [&] { return depths[random() % (sizeof depths / sizeof depths[0] - (random() % 20 == 0 ? 0 : 1))]; };
  std::vector<CInstance*> all;
  for (int i = 0; i < 120; ++i) {
    CInstance* instance = Add(o);
    instance->i_depth = pick();
    all.push_back(instance);
  }
  // Give the instances their starting depths through one re-sort, then model every later round.
  for (CInstance* instance : all) instance->QueueDepthChange();
  for (int round = 0; round < 60; ++round) {
    Run_ApplyPendingChanges();
    std::vector<CInstance*> model;
    for (CInstance* i = room.m_Active.first; i != nullptr; i = i->i_next) model.push_back(i);
    size_t moves = round % 3 == 0 ? 3 : 40 + random() % 60;  // below and above the merge threshold
    std::vector<CInstance*> queued;
    for (size_t k = 0; k < moves; ++k) {
      CInstance* instance = all[random() % all.size()];
      instance->i_depth = pick();
      if (instance->i_depthqueued == 0) queued.push_back(instance);
      instance->QueueDepthChange();
    }
    for (CInstance* instance : queued) model.erase(std::find(model.begin(), model.end(), instance));
    for (CInstance* instance : queued) {
      auto at = model.begin();
      while (at != model.end() && ((*at)->i_depthqueued ? (*at)->i_depth : (*at)->i_sortdepth) <= instance->i_depth)
        ++at;
      model.insert(at, instance);
    }
    Run_ApplyPendingChanges();
    std::vector<CInstance*> actual;
    for (CInstance* i = room.m_Active.first; i != nullptr; i = i->i_next) actual.push_back(i);
    ASSERT_EQ(actual, model) << "round " << round;
    ASSERT_EQ(room.m_Active.count, 120);
  }
}

TEST_F(InstancesTest, AChangedObjectMovesListsAfterThePassAndCountsForItsNewObjectMeanwhile) {
  int32_t from = Object("obj_from", {{kEventStep, 0, Call("instance_change", {1, 1}) + Call("instance_destroy")},
                                     {kEventDestroy, 0, Say("from destroy")}});
  int32_t to = Object("obj_to", {{kEventCreate, 0, Say("to create")}, {kEventDestroy, 0, Say("to destroy")}});
  ASSERT_TRUE(Load()) << LoadError();
  ASSERT_EQ(to, 1);
  CInstance* instance = Add(from);
  Run_StepEvents(0);
  // With perform: from's destroy, the change, to's create; then instance_destroy runs to's destroy.
  EXPECT_EQ(TakeOutput(), "from destroy\nto create\nto destroy\n");
  EXPECT_EQ(instance->i_objindex, to);
  EXPECT_EQ(Object_Get(from)->instances.count, 1) << "still in its old object's list during the pass";
  instance->i_marked = 0;  // as if instance_destroy had not marked it: count it as the new object's
  EXPECT_EQ(Command_InstanceNumber(to), 1);
  Run_ApplyPendingChanges();
  EXPECT_EQ(Object_Get(from)->instances.count, 0);
  EXPECT_EQ(Object_Get(to)->instances.count, 1);
  EXPECT_EQ(instance->i_oldobject, nullptr);
  EXPECT_EQ(Command_InstanceNumber(to), 1) << "counted once the queue is empty";
}

// An instance goes in before the first instance whose sort depth is greater (after its equals). The place
// is looked for from the end while the list is in order; a NaN has no order (a NaN depth goes first, and a
// walk from the start stops at a NaN), and an instance put in before a NaN can leave the list out of order
// after the NaN has gone: the places must be those of the walk from the start all the same.
TEST_F(InstancesTest, AnInstanceGoesBeforeTheFirstGreaterSortDepth) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  struct Step {
    float depth;     // inserted as the next instance (numbered from 0) ...
    int remove = -1; // ... or, when set, that instance taken out of the list
  };
  struct Case {
    std::vector<Step> steps;
    std::vector<int> order;  // the instances in list order at the end
  };
  const Case cases[] = {
      {{{2}, {1}, {3}, {2}, {1}}, {1, 4, 0, 3, 2}},
      {{{1}, {nan}, {3}}, {2, 1, 0}},
      {{{0}, {5}, {nan}, {2}}, {3, 2, 0, 1}},
      // Depths 2, 0, 5 once the NaN went: out of order, so 1 goes before the 2, not after the 0.
      {{{0}, {5}, {nan}, {2}, {0, 2}, {1}}, {4, 3, 0, 1}},
      {{{1}, {2}, {nan}, {0, 2}, {1.5f}}, {0, 3, 1}},
  };
  int32_t o = Object("obj_o", {});
  ASSERT_TRUE(Load()) << LoadError();
  for (size_t n = 0; n < sizeof cases / sizeof cases[0]; ++n) {
    const Case& c = cases[n];
    std::vector<CInstance*> made;
    for (const Step& step : c.steps) {
      if (step.remove >= 0) {
        room.m_Active.Remove(made[static_cast<size_t>(step.remove)]);
        continue;
      }
      CInstance* instance = Add(o);
      room.m_Active.Remove(instance);
      instance->i_depth = step.depth;
      room.m_Active.InsertByDepth(instance);
      made.push_back(instance);
    }
    std::vector<int> order;
    for (CInstance* i = room.m_Active.first; i != nullptr; i = i->i_next)
      order.push_back(static_cast<int>(std::find(made.begin(), made.end(), i) - made.begin()));
    EXPECT_EQ(order, c.order) << "case " << n;
    for (CInstance* instance : made)
      if (!room.m_Active.Holds(instance)) room.m_Active.InsertByDepth(instance);
    room.DeleteActiveInstances();
  }
}

// Many instances leaving at once (a room's end, the marked ones of a frame) leave their object's list and
// their ancestors' descendants lists in one walk of each; the others keep their order there.
TEST_F(InstancesTest, ManyInstancesLeavingTogetherKeepTheOthersInOrder) {
  int32_t parent = Object("obj_parent", {});
  int32_t child = Object("obj_child", {}, parent);
  ASSERT_TRUE(Load()) << LoadError();
  std::vector<CInstance*> all;
  for (int i = 0; i < 60; ++i) all.push_back(Add(i % 3 == 0 ? parent : child));
  std::vector<CInstance*> kept;
  for (size_t i = 0; i < all.size(); ++i) {
    if (i % 4 == 1 || i % 5 == 0)
      all[i]->i_marked = 1;
    else
      kept.push_back(all[i]);
  }
  room.RemoveMarkedInstances();
  auto items = [](const ObjectInstanceList& list) {
    return std::vector<CInstance*>(list.items, list.items + list.count);
  };
  std::vector<CInstance*> keptChildren, keptParents;
  for (CInstance* i : kept) (i->i_objindex == child ? keptChildren : keptParents).push_back(i);
  EXPECT_EQ(items(Object_Get(child)->instances), keptChildren);
  EXPECT_EQ(items(Object_Get(child)->descendants), keptChildren);
  EXPECT_EQ(items(Object_Get(parent)->instances), keptParents);
  EXPECT_EQ(items(Object_Get(parent)->descendants), kept) << "the parent's descendants: both, in joining order";
  EXPECT_EQ(room.m_Active.count, static_cast<int32_t>(kept.size()));
  room.DeleteActiveInstances();
  EXPECT_EQ(Object_Get(parent)->descendants.count, 0);
  EXPECT_EQ(Object_Get(child)->instances.count, 0);
}

// An instance keeps the objects whose lists it joined in a short record of its own; a longer parent
// chain moves the record to the heap. Leaving (one by one or together) and changing object must still
// reach every list it joined.
TEST_F(InstancesTest, AnInstanceOfALongParentChainLeavesEveryListItJoined) {
  std::vector<int32_t> chain{Object("obj_0", {})};
  for (int k = 1; k < 7; ++k) chain.push_back(Object("obj_" + std::to_string(k), {}, chain.back()));
  int32_t plain = Object("obj_plain", {});
  ASSERT_TRUE(Load()) << LoadError();
  auto counts = [&chain] {
    std::vector<int32_t> n;
    for (int32_t object : chain) n.push_back(Object_Get(object)->descendants.count);
    return n;
  };
  std::vector<CInstance*> deep;
  for (int i = 0; i < 20; ++i) deep.push_back(Add(chain.back()));
  CInstance* middle = Add(chain[3]);
  EXPECT_EQ(counts(), (std::vector<int32_t>{21, 21, 21, 21, 20, 20, 20}));
  deep[0]->ChangeObject(plain);
  Run_ApplyPendingChanges();
  EXPECT_EQ(counts(), (std::vector<int32_t>{20, 20, 20, 20, 19, 19, 19}));
  EXPECT_EQ(Object_Get(plain)->instances.count, 1);
  deep[1]->i_marked = 1;  // one alone: it leaves by its own record
  room.RemoveMarkedInstances();
  EXPECT_EQ(counts(), (std::vector<int32_t>{19, 19, 19, 19, 18, 18, 18}));
  for (size_t i = 2; i < deep.size(); ++i) deep[i]->i_marked = 1;  // many: they leave together
  room.RemoveMarkedInstances();
  EXPECT_EQ(counts(), (std::vector<int32_t>{1, 1, 1, 1, 0, 0, 0}));
  EXPECT_EQ(Object_Get(chain[0])->descendants.items[0], middle);
}

TEST_F(InstancesTest, AMarkedDeactivatedInstanceStaysUntilItIsActivatedAgain) {
  int32_t o = Object("obj_o", {});
  ASSERT_TRUE(Load()) << LoadError();
  CInstance* sleeper = Add(o);
  Add(o);
  sleeper->i_deactivated = 1;
  sleeper->i_marked = 1;
  g_ActivationChangeList.AddUnique(sleeper);
  Run_ApplyPendingChanges();
  EXPECT_EQ(ActiveIds(), std::vector<int32_t>{100002});
  EXPECT_EQ(room.m_Deactivated.count, 1);
  EXPECT_EQ(Object_Get(o)->instances.count, 1) << "a deactivated instance leaves its object's lists";
  room.RemoveMarkedInstances();
  EXPECT_EQ(Instance_Get(100001), sleeper);
  sleeper->i_deactivated = 0;
  g_ActivationChangeList.AddUnique(sleeper);
  Run_ApplyPendingChanges();
  EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{100002, 100001})) << "back by depth: after its equal, inserted later";
  room.RemoveMarkedInstances();
  EXPECT_EQ(Instance_Get(100001), nullptr);
  EXPECT_EQ(ActiveIds(), std::vector<int32_t>{100002});
}

TEST_F(InstancesTest, TheIdTableKeepsInsertionOrderPerBucket) {
  ASSERT_TRUE(Load()) << LoadError();
  CInstance* five = Instance_CreateDetached(0, 0, 5, 0);
  CInstance* other = Instance_CreateDetached(0, 0, 517, 0);
  CInstance* again = Instance_CreateDetached(0, 0, 5, 0);
  InstanceIdTable table;
  table.Insert(5, five);
  table.Insert(517, other);
  table.Insert(5, again);
  std::vector<CInstance*> order;
  table.Walk([&order](CInstance* i) { order.push_back(i); });
  EXPECT_EQ(order, (std::vector<CInstance*>{five, other, again})) << "ids 5 and 517 share bucket 5";
  EXPECT_EQ(table.Find(5), five);
  EXPECT_TRUE(table.RemoveInstance(5, again));
  EXPECT_EQ(table.Find(5), five);
  EXPECT_FALSE(table.RemoveInstance(5, again)) << "removed once";
  table.Insert(5, again);
  CInstance* third = Instance_CreateDetached(0, 0, 5, 0);
  table.Insert(5, third);
  EXPECT_TRUE(table.RemoveInstance(5, again)) << "the middle one of three";
  EXPECT_TRUE(table.Remove(5, 0));
  EXPECT_EQ(table.Find(5), third) << "the first left";
  EXPECT_TRUE(table.RemoveInstance(5, third));
  Instance_DeleteDetached(third);
  table.Insert(5, five);
  EXPECT_TRUE(table.Remove(5, 0));
  EXPECT_EQ(table.Find(5), nullptr);
  EXPECT_EQ(table.Find(517), other);
  EXPECT_FALSE(table.Remove(6, 0));
  table.Remove(517, 1);  // mode 1 deletes the instance
  EXPECT_EQ(table.Count(), 0);
  Instance_DeleteDetached(five);
  Instance_DeleteDetached(again);
}

// The index by id is an open array: removals must not cut the probe runs of the ids left behind, and
// growing must keep every id. The table only holds the pointers here (mode 0 never touches them).
TEST_F(InstancesTest, TheIdTableFindsEveryIdLeftAfterRemovalsInAnyOrderAndThroughGrowth) {
  std::vector<char> cells(60000);
  auto fake = [&cells](int32_t k) { return reinterpret_cast<CInstance*>(&cells[static_cast<size_t>(k)]); };
  // Sequential ids as a room makes them, ids a multiple of 1024 apart, and negative ones.
  std::vector<int32_t> ids;
  for (int32_t k = 0; k < 20000; ++k) ids.push_back(100001 + k);
  for (int32_t k = 0; k < 3000; ++k) ids.push_back(5000000 + 1024 * k);
  for (int32_t k = 0; k < 300; ++k) ids.push_back(-7 - k);
  InstanceIdTable table;
  for (size_t k = 0; k < ids.size(); ++k) table.Insert(ids[k], fake(static_cast<int32_t>(k)));
  ASSERT_EQ(table.Count(), static_cast<int32_t>(ids.size()));
  std::mt19937 random(20);
  std::vector<size_t> order(ids.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::shuffle(order.begin(), order.end(), random);
  std::vector<bool> gone(ids.size(), false);
  for (size_t step = 0; step < order.size(); ++step) {
    size_t k = order[step];
    ASSERT_TRUE(table.Remove(ids[k], 0)) << ids[k];
    gone[k] = true;
    if (step % 2000 != 0) continue;
    for (size_t j = 0; j < ids.size(); ++j)
      ASSERT_EQ(table.Find(ids[j]), gone[j] ? nullptr : fake(static_cast<int32_t>(j))) << "id " << ids[j];
  }
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.Find(100001), nullptr);
  // Emptied and used again: nodes and slots are reused.
  table.Insert(100001, fake(1));
  table.Insert(100001 + 1024, fake(2));
  table.Clear(0);
  EXPECT_EQ(table.Find(100001), nullptr);
  table.Insert(100001 + 1024, fake(3));
  EXPECT_EQ(table.Find(100001 + 1024), fake(3));
}

// A saved game brings ids of its own: ids chosen so that the id times the Fibonacci factor counts 0, 1, 2 ...
// (they once filled one probe run of the index), and one id many times (once walked to the end of its
// chain at every insertion). Both cost what sequential ids do, not minutes.
TEST_F(InstancesTest, TheIdTableTakesIdsChosenToShareAProbeRunAndOneIdManyTimes) {
  const int32_t n = 100000;
  std::vector<char> cells(static_cast<size_t>(n));
  auto fake = [&cells](int32_t k) { return reinterpret_cast<CInstance*>(&cells[static_cast<size_t>(k)]); };
  uint32_t inverse = 0x9E3779B1u;  // Newton's steps to the inverse of the factor modulo 2^32
  for (int i = 0; i < 5; ++i) inverse *= 2u - 0x9E3779B1u * inverse;
  auto start = std::chrono::steady_clock::now();
  InstanceIdTable table;
  for (int32_t k = 0; k < n; ++k) table.Insert(static_cast<int32_t>(static_cast<uint32_t>(k) * inverse), fake(k));
  for (int32_t k = 0; k < n; ++k)
    ASSERT_EQ(table.Find(static_cast<int32_t>(static_cast<uint32_t>(k) * inverse)), fake(k)) << k;
  table.Clear(0);
  for (int32_t k = 0; k < n; ++k) table.Insert(7, fake(k));
  for (int32_t k = 0; k < n; ++k) {
    ASSERT_EQ(table.Find(7), fake(k));  // the oldest left
    ASSERT_TRUE(table.Remove(7, 0));
  }
  EXPECT_EQ(table.Count(), 0);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 20.0);
}

TEST_F(InstancesTest, CopyingTakesEveryFieldButTheIdAndCopiesTheVariables) {
  int32_t o = Object("obj_copied", {{kEventCreate, 0, Say("copy create") + SayValue("self.hp")}});
  ASSERT_TRUE(Load()) << LoadError();
  CInstance* source = Add(o, 3, 4);
  source->SetAlarm(2, 9);
  source->i_imageblend = 0x123456;
  ScriptValue hp;
  ScriptValue_InitReal(&hp, 7);
  int32_t hpId = Code_Variable_FindOrAddUser("hp");
  source->i_variables->Set(hpId, kArrayNoIndex, &hp);
  double id = Invoke("instance_copy", source, {1});
  EXPECT_EQ(TakeOutput(), "copy create\n7\n");
  CInstance* copy = Instance_Get(static_cast<int32_t>(id));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->i_id, 100002);
  EXPECT_EQ(copy->i_x, 3);
  EXPECT_EQ(copy->GetAlarm(2), 9);
  EXPECT_EQ(copy->i_imageblend, 0x123456);
  EXPECT_EQ(copy->i_created, 1);
  EXPECT_EQ(copy->i_depthqueued, 1) << "it takes its place in depth order after the pass";
  ScriptValue_InitReal(&hp, 1);
  copy->i_variables->Set(hpId, kArrayNoIndex, &hp);
  ScriptValue read;
  source->i_variables->Get(hpId, kArrayNoIndex, &read);
  EXPECT_EQ(read.real, 7) << "the copy's variables are its own";
  EXPECT_EQ(Object_Get(o)->instances.count, 2);
}

TEST_F(InstancesTest, CreateChangeAndDestroyRefuseWhatDoesNotExistAndDoNothingTwice) {
  int32_t o = Object("obj_o", {{kEventCreate, 0, Say("create")}, {kEventDestroy, 0, Say("destroy")}});
  ASSERT_TRUE(Load()) << LoadError();
  EXPECT_EQ(Invoke("instance_create", nullptr, {0, 0, 9}), -1);
  EXPECT_EQ(Invoke("instance_create", nullptr, {0, 0, 0}, "12"), -1);
  std::string text = TakeOutput();
  EXPECT_NE(text.find("Creating instance for non-existing object: 9"), std::string::npos) << text;
  EXPECT_NE(text.find("instance_create( ) error: Illegal type"), std::string::npos) << text;
  EXPECT_EQ(room.m_Active.count, 0);
  CInstance* instance = Create(o, 1.5f, 2);
  EXPECT_EQ(TakeOutput(), "create\n");
  Invoke("instance_change", instance, {0, 1});
  EXPECT_EQ(TakeOutput(), "") << "changing into its own object does nothing, even with events";
  Invoke("instance_change", instance, {3, 1});
  EXPECT_NE(TakeOutput().find("Asking to change into non-existing object: 3"), std::string::npos);
  Invoke("instance_destroy", instance, {});
  Invoke("instance_destroy", instance, {});
  EXPECT_EQ(TakeOutput(), "destroy\n");
}

TEST_F(InstancesTest, FindingAndCountingInstances) {
  int32_t base = Object("obj_base", {});
  int32_t heir = Object("obj_heir", {}, base);
  int32_t empty = Object("obj_empty", {});
  ASSERT_TRUE(Load()) << LoadError();
  ASSERT_EQ(empty, 2);
  CInstance* a = Add(base, 0, 0);   // 100001
  CInstance* b = Add(heir, 10, 0);  // 100002
  Add(base, -10, 0);                // 100003, as near to (0, 0) as b
  CInstance* d = Add(heir, 50, 0);  // 100004
  d->i_marked = 1;
  const struct {
    const char* what;
    const char* builtIn;
    CInstance* self;
    std::vector<double> arguments;
    double expected;
  } cases[] = {
      {"find(base, 0)", "instance_find", nullptr, {0, 0}, 100001},
      {"find(base, 1) takes descendants too", "instance_find", nullptr, {0, 1}, 100002},
      {"find(base, 3) skips the marked one", "instance_find", nullptr, {0, 3}, -4},
      {"find(base, -1)", "instance_find", nullptr, {0, -1}, -4},
      {"find(id, 0)", "instance_find", nullptr, {100003, 0}, 100003},
      {"find(id, 1) even though it exists", "instance_find", nullptr, {100003, 1}, -4},
      {"find(all, 2)", "instance_find", nullptr, {-3, 2}, 100003},
      {"find(self, 0) is no target form of find", "instance_find", a, {-1, 0}, -4},
      {"find(base, 1.9) truncates", "instance_find", nullptr, {0.9, 1.9}, 100002},
      {"exists(heir)", "instance_exists", nullptr, {1}, 1},
      {"exists(empty)", "instance_exists", nullptr, {2}, 0},
      {"exists(missing object)", "instance_exists", nullptr, {7}, 0},
      {"exists(marked id)", "instance_exists", nullptr, {100004}, 0},
      {"exists(self)", "instance_exists", a, {-1}, 1},
      {"exists(noone)", "instance_exists", a, {-4}, 0},
      {"number(base)", "instance_number", nullptr, {0}, 3},
      {"number(heir)", "instance_number", nullptr, {1}, 1},
      {"number(all)", "instance_number", nullptr, {-3}, 3},
      {"number(0.5) rounds to even", "instance_number", nullptr, {0.5}, 3},
      {"number(other)", "instance_number", b, {-2}, 1},
      {"nearest: the first met wins a tie", "instance_nearest", nullptr, {0, 1, -3}, 100001},
      {"nearest to (0,0) apart from a", "instance_nearest", nullptr, {1, 0, 1}, 100002},
      {"nearest of an instance id", "instance_nearest", nullptr, {0, 0, 100001}, -4},
      {"nearest of an object without instances", "instance_nearest", nullptr, {0, 0, 2}, -4},
      {"furthest", "instance_furthest", nullptr, {0, 0, 0}, 100002},
      {"furthest passes over the marked one", "instance_furthest", nullptr, {0, 0, 1}, 100002},
  };
  for (const auto& c : cases) EXPECT_EQ(Invoke(c.builtIn, c.self, c.arguments), c.expected) << c.what;
}

TEST_F(InstancesTest, QueuedChangesAndActivationsCountBeforeTheyAreApplied) {
  int32_t first = Object("obj_first", {});
  int32_t second = Object("obj_second", {});
  ASSERT_TRUE(Load()) << LoadError();
  CInstance* changed = Add(first);
  CInstance* woken = Add(first);
  woken->i_deactivated = 1;
  g_ActivationChangeList.AddUnique(woken);
  Run_ApplyPendingChanges();
  EXPECT_EQ(Invoke("instance_exists", nullptr, {static_cast<double>(first)}), 1);
  changed->ChangeObject(second);
  EXPECT_EQ(Invoke("instance_number", nullptr, {static_cast<double>(second)}), 1) << "changed this pass";
  EXPECT_EQ(Invoke("instance_exists", nullptr, {static_cast<double>(second)}), 0) << "exists does not look there";
  // Deactivated, then woken again within the pass: not in its object's lists yet, but it exists.
  woken->i_deactivated = 0;
  g_ActivationChangeList.AddUnique(woken);
  Run_ApplyPendingChanges();  // moves the change; the activation list is applied and emptied too
  changed->i_deactivated = 1;
  g_ActivationChangeList.AddUnique(changed);
  Run_ApplyPendingChanges();
  EXPECT_EQ(Invoke("instance_exists", nullptr, {static_cast<double>(second)}), 0);
  changed->i_deactivated = 0;
  g_ActivationChangeList.AddUnique(changed);
  EXPECT_EQ(Invoke("instance_exists", nullptr, {static_cast<double>(second)}), 1)
      << "activated during this pass, not yet moved back";
  Run_ApplyPendingChanges();
}

TEST_F(InstancesTest, ShutDownFreesEveryInstanceAndEmptiesTheRoomAndTheQueues) {
  int32_t o = Object("obj_o", {});
  ASSERT_TRUE(Load()) << LoadError();
  for (int i = 0; i < 5; ++i) Add(o)->QueueDepthChange();
  Add(o)->ChangeObject(o);
  Instance_FreeAll();
  EXPECT_EQ(room.m_Active.count, 0);
  EXPECT_EQ(room.m_Active.first, nullptr);
  EXPECT_EQ(g_InstanceIdTable.Count(), 0);
  EXPECT_EQ(g_DepthChangeList.count, 0);
  EXPECT_EQ(g_ObjectChangeList.count, 0);
  EXPECT_EQ(Object_Get(o)->instances.count, 0);
}

}  // namespace
