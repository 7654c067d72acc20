// The asynchronous request list and its delivery pass, through a small world of objects and instances that
// stands in for the event module: what reaches which instance with which async_load, which maps are gone
// afterwards, progress events, inactive and ticking records, response headers parsed on a worker thread.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ContainerTestSupport.h"
#include "Files/IO/LoadSave_Async.h"
#include "Files/Run/Run_Async.h"
#include "Files/Support/Support_DsMap.h"

using test::Arg;

namespace {

// Never a real CInstance: its address is only cast to one, so the delivery pass may hand these
// pointers back to the hooks but must not read through them.
struct FakeInstance {
  int32_t id;
  bool receives = true;  // neither marked nor deactivated nor created during the pass
};

// What one delivered event saw.
struct Delivery {
  int32_t instance;
  int32_t object;
  int32_t subType;
  int32_t asyncLoad;
  std::string summary;  // the map's text form at that moment
};

// Plays both sides of the event module: the tests fill the two lookup maps, the hooks answer from
// them and record what was delivered.
struct World {
  std::map<int32_t, std::vector<int32_t>> objectLists;  // sub-type -> object indexes
  std::map<int32_t, std::vector<CInstance*>> instances;  // object -> instances
  std::vector<Delivery> deliveries;
  // Starts at 10 so that a pass value is easy to tell from the untouched passSeen of 0. GoogleTest
  // builds a new fixture for each test, so the count starts over each time.
  uint64_t nextPass = 10;
  uint64_t passSeen = 0;
  std::function<void()> duringEvent;
};
// The hooks capture nothing, so they reach the current fixture's world through this pointer; it is
// set only between SetUp and TearDown.
World* g_World = nullptr;

FakeInstance* AsFake(CInstance* i) { return reinterpret_cast<FakeInstance*>(i); }

class AsyncTest : public test::ContainerTest {
 protected:
  void SetUp() override {
    ContainerTest::SetUp();
    g_World = &world;
    AsyncEventAccess& a = g_AsyncEventAccess;
    // Hands out a pointer into the vector of the found entry, so a test must not change that
    // vector while a pass is running. An unlisted sub-type returns false and leaves the outputs
    // untouched.
    a.objectList = [](int32_t type, int32_t subType, const int32_t** objects, int32_t* count) {
      auto found = g_World->objectLists.find(subType);
      if (type != kEventOther || found == g_World->objectLists.end()) return false;
      *objects = found->second.data();
      *count = static_cast<int32_t>(found->second.size());
      return true;
    };
    a.objectInstances = [](int32_t object, InstanceSpan* out) {
      auto found = g_World->instances.find(object);
      if (found == g_World->instances.end()) return false;
      out->items = found->second.data();
      out->count = static_cast<int32_t>(found->second.size());
      return true;
    };
    a.receives = [](CInstance* i, uint64_t pass) {
      g_World->passSeen = pass;
      return AsFake(i)->receives;
    };
    a.takePass = [] { return g_World->nextPass++; };
    // Runs in the middle of the pass, while g_AsyncLoad names the event's map. The map has to be
    // written out here, because it may be gone once the pass returns.
    a.performEvent = [](CInstance* self, CInstance* other, int32_t object, int32_t type, int32_t subType) {
      EXPECT_EQ(self, other);
      EXPECT_EQ(type, kEventOther);
      CDS_Map* map = DsMap_Get(g_AsyncLoad);
      // Write gives null for an empty map too, so an empty summary means either no map or a map
      // without entries.
      const char* text = map != nullptr ? map->Write() : nullptr;
      g_World->deliveries.push_back({AsFake(self)->id, object, subType, g_AsyncLoad, text != nullptr ? text : ""});
      ScriptText_Release(text);
      // Called after the delivery is recorded, so the summary shows the map before the callback
      // changes anything.
      if (g_World->duringEvent) g_World->duringEvent();
    };
  }
  // The order matters: remaining records go first, while the hooks, the world and the ds tables
  // still exist. The hooks are then cleared before g_World becomes null, since they dereference
  // it, and the base class empties the tables last.
  void TearDown() override {
    Async_FreeAll();
    g_AsyncEventAccess = AsyncEventAccess{};
    g_World = nullptr;
    for (auto& i : owned) delete i;
    ContainerTest::TearDown();
  }
  // Enters the fake in two places: owned, which deletes it at the end, and world.instances, which
  // makes it findable under its object.
  CInstance* Instance(int32_t object, int32_t id, bool receives = true) {
    auto* i = new FakeInstance{id, receives};
    owned.push_back(i);
    world.instances[object].push_back(reinterpret_cast<CInstance*>(i));
    return reinterpret_cast<CInstance*>(i);
  }
  int32_t ListLength() {
    int32_t n = 0;
    for (HTTP_REQ_CONTEXT* r = g_AsyncRequests; r != nullptr; r = r->next) ++n;
    return n;
  }

  World world;
  std::vector<FakeInstance*> owned;
};

// A request whose final event is a map of its own, with a sub-type the test picks.
struct Outcome {
  int32_t subType = kAsyncHttp;
  int cleanups = 0;
  int ticks = 0;
};
// Builds the final event's map, returns its id through mapId and the sub-type as the result. Each
// pair is a name, a real and a text, and the text is used when it is not null.
int32_t ProcessOutcome(HTTP_REQ_CONTEXT* record, void* data, int32_t* mapId) {
  *mapId = DsMap_CreateFromPairs(2, "id", static_cast<double>(record->id), nullptr, "status", 0.0, nullptr);
  return static_cast<Outcome*>(data)->subType;
}
// Writes through userData, so the Outcome must outlive its record. The tests keep it as a local
// and end the record, by a pass or by Async_FreeAll, before it leaves scope.
void CleanupOutcome(HTTP_REQ_CONTEXT* record) { ++static_cast<Outcome*>(record->userData)->cleanups; }
void TickOutcome(HTTP_REQ_CONTEXT* record) { ++static_cast<Outcome*>(record->userData)->ticks; }

}  // namespace

TEST_F(AsyncTest, PostedMapReachesTheInstancesAndIsDestroyedAfterTheEvent) {
  world.objectLists[kAsyncSaveLoad] = {3, 4};
  Instance(3, 100001);
  Instance(3, 100002);
  Instance(4, 100003, false);  // marked or deactivated: passed over
  Instance(5, 100004);         // its object lacks the event
  int32_t map = DsMap_CreateFromPairs(1, "k", 5.0, nullptr);
  Async_PostEvent(map, kAsyncSaveLoad);
  EXPECT_EQ(ListLength(), 1);
  EXPECT_TRUE(world.deliveries.empty());  // nothing before the pass

  Run_AsyncEvents();
  ASSERT_EQ(world.deliveries.size(), 2u);
  for (const Delivery& d : world.deliveries) {
    EXPECT_EQ(d.asyncLoad, map);
    EXPECT_EQ(d.subType, kAsyncSaveLoad);
    EXPECT_EQ(d.object, 3);
    // The leading 1 marks a text key with a real value, 6B is the letter k, and 4014 is the start
    // of the double 5.0 (4014000000000000) with its trailing zero bytes dropped.
    EXPECT_EQ(d.summary, "1:6B:4014");
  }
  EXPECT_EQ(world.deliveries[0].instance, 100001);
  EXPECT_EQ(world.deliveries[1].instance, 100002);
  EXPECT_EQ(world.passSeen, 10u);
  EXPECT_EQ(g_AsyncLoad, -1);
  EXPECT_FALSE(Ds_Exists(kDsMap, map));
  EXPECT_EQ(ListLength(), 0);
  // Counts the missing-structure errors on the captured console; zero shows that destroying the
  // map did not report a missing id.
  EXPECT_EQ(Missing(), 0);
}

TEST_F(AsyncTest, TwoPostsAreDeliveredInOnePassNewestFirst) {
  world.objectLists[kAsyncDialog] = {0};
  Instance(0, 100001);
  int32_t first = DsMap_CreateFromPairs(1, "n", 1.0, nullptr);
  int32_t second = DsMap_CreateFromPairs(1, "n", 2.0, nullptr);
  Async_PostEvent(first, kAsyncDialog);
  Async_PostEvent(second, kAsyncDialog);
  Run_AsyncEvents();
  ASSERT_EQ(world.deliveries.size(), 2u);
  // New records go to the head of the list and the pass walks from there, so the later post
  // arrives first.
  EXPECT_EQ(world.deliveries[0].asyncLoad, second);
  EXPECT_EQ(world.deliveries[1].asyncLoad, first);
  // The two events took 10 and 11, which leaves 12 as the next value.
  EXPECT_EQ(world.nextPass, 12u);  // one pass value per event
}

TEST_F(AsyncTest, RequestIdsCountEveryRecord) {
  Outcome outcome;
  auto* a = new HTTP_REQ_CONTEXT("http://a/", 0, ProcessOutcome, CleanupOutcome, &outcome);
  // Posting makes a record of its own, which takes the id between a and c.
  Async_PostEvent(DsMap_CreateFromPairs(0), kAsyncDialog);
  auto* c = new HTTP_REQ_CONTEXT(nullptr, 8, nullptr, nullptr, nullptr);
  EXPECT_EQ(c->id, a->id + 2);
  EXPECT_EQ(a->httpStatus.load(), 200);
  EXPECT_EQ(a->headerMap, -1);
  EXPECT_EQ(a->contentLength.load(), -1);
  EXPECT_EQ(c->state.load(), kRequestStarted);
  ASSERT_NE(c->responseBuffer, nullptr);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(c->responseBuffer[i], 0xFF);
  EXPECT_EQ(g_AsyncRequests, c);  // newest first
  // Records still waiting at the end are cleaned up with the rest (while their owner's data lives).
  Async_FreeAll();
  EXPECT_EQ(outcome.cleanups, 1);
}

TEST_F(AsyncTest, ProgressEveryPassThenTheFinalEventOnce) {
  world.objectLists[kAsyncHttp] = {1};
  Instance(1, 100001);
  Outcome outcome;
  auto* request = new HTTP_REQ_CONTEXT("http://host/file", 0, ProcessOutcome, CleanupOutcome, &outcome);
  // No transfer runs here; the test sets the state and the counters by hand to imitate a download
  // in progress.
  request->state = kRequestReceiving;
  request->contentLength = 100;
  request->received = 40;
  Run_AsyncEvents();
  request->received = 70;
  Run_AsyncEvents();
  ASSERT_EQ(world.deliveries.size(), 2u);
  // Entry order in the text form depends on key hashes, so the expected text comes from a map
  // built with the same pairs instead of a literal.
  CDS_Map expected;
  expected.AddPair("id", request->id, nullptr);
  // Progress events carry status 1, while the final map from ProcessOutcome carries 0.
  expected.AddPair("status", 1, nullptr);
  expected.AddPair("url", 0, "http://host/file");
  expected.AddPair("contentLength", 100, nullptr);
  expected.AddPair("sizeDownloaded", 70, nullptr);
  const char* text = expected.Write();
  EXPECT_EQ(world.deliveries[1].summary, text);
  ScriptText_Release(text);
  EXPECT_FALSE(Ds_Exists(kDsMap, world.deliveries[0].asyncLoad));
  EXPECT_EQ(ListLength(), 1);
  EXPECT_EQ(outcome.cleanups, 0);

  request->state = kRequestComplete;
  Run_AsyncEvents();
  Run_AsyncEvents();
  // Two progress events plus one final event; the second pass after completion found no record and
  // added nothing.
  ASSERT_EQ(world.deliveries.size(), 3u);
  EXPECT_EQ(world.deliveries[2].subType, kAsyncHttp);
  EXPECT_FALSE(Ds_Exists(kDsMap, world.deliveries[2].asyncLoad));
  EXPECT_EQ(outcome.cleanups, 1);
  EXPECT_EQ(ListLength(), 0);
}

TEST_F(AsyncTest, SubTypesThatAreNotDispatchedStillLoseTheirMap) {
  // Covers each sub-type in the cases except kAsyncImageLoaded, so where the others are not
  // delivered, it is not for want of a listening object.
  for (int32_t subType : {kAsyncHttp, 59, 65, kAsyncIap, kAsyncNetworking, 76, kAsyncCloud, kAsyncSystemEvent}) {
    world.objectLists[subType] = {0};
  }
  Instance(0, 100001);
  const struct {
    int32_t subType;
    bool delivered;
  } cases[] = {{59, false}, {65, false}, {kAsyncIap, false}, {kAsyncNetworking, false}, {76, false},
               {kAsyncCloud, true}, {kAsyncSystemEvent, true}, {kAsyncImageLoaded, false}};
  for (const auto& c : cases) {
    world.deliveries.clear();
    Outcome outcome;
    outcome.subType = c.subType;
    auto* request = new HTTP_REQ_CONTEXT(nullptr, 0, ProcessOutcome, CleanupOutcome, &outcome);
    request->state = kRequestComplete;
    // An undelivered event leaves no Delivery to read the map id from, so it is predicted before
    // the pass.
    int32_t next = Ds_NewSlot(kDsMap);  // the id the outcome's map will take
    Run_AsyncEvents();
    EXPECT_EQ(world.deliveries.size(), c.delivered ? 1u : 0u) << c.subType;  // 60 has no object here
    EXPECT_FALSE(Ds_Exists(kDsMap, next)) << c.subType;
    EXPECT_EQ(outcome.cleanups, 1);
  }
}

TEST_F(AsyncTest, InactiveRecordsWaitAndTicksComeFirst) {
  Outcome idle, ticking;
  auto* inactive = new HTTP_REQ_CONTEXT(nullptr, 0, ProcessOutcome, CleanupOutcome, &idle);
  inactive->active = false;
  // Already complete, so only the active flag keeps this record from being delivered and cleaned
  // up.
  inactive->state = kRequestComplete;
  inactive->tick = TickOutcome;
  auto* waiting = new HTTP_REQ_CONTEXT(nullptr, 0, ProcessOutcome, CleanupOutcome, &ticking);
  waiting->tick = TickOutcome;
  waiting->state = kRequestWaitingGet;
  Run_AsyncEvents();
  Run_AsyncEvents();
  EXPECT_EQ(idle.ticks, 0);
  EXPECT_EQ(idle.cleanups, 0);
  EXPECT_EQ(ticking.ticks, 2);
  EXPECT_EQ(ticking.cleanups, 0);
  EXPECT_EQ(ListLength(), 2);
  // A tick may complete its own record: the same pass then delivers it.
  waiting->tick = [](HTTP_REQ_CONTEXT* r) { r->state = kRequestComplete; };
  Run_AsyncEvents();
  EXPECT_EQ(ticking.cleanups, 1);
  EXPECT_EQ(ListLength(), 1);
  Async_FreeAll();
  EXPECT_EQ(idle.cleanups, 1);
}

TEST_F(AsyncTest, AMapTheGameMadeUnderTheReusedIdSurvives) {
  world.objectLists[kAsyncDialog] = {0};
  Instance(0, 100001);
  int32_t posted = DsMap_CreateFromPairs(1, "a", 1.0, nullptr);
  int32_t kept = -1;
  // Destroying the event's map frees its slot and the new map takes it, so one id names two
  // different maps in turn. The pass must not destroy by id alone afterwards.
  world.duringEvent = [&] {
    Call("ds_map_destroy", {g_AsyncLoad});
    kept = static_cast<int32_t>(Real("ds_map_create", {}));
  };
  Async_PostEvent(posted, kAsyncDialog);
  Run_AsyncEvents();
  // Without the id being reused the checks below would prove nothing, so this comes first.
  ASSERT_EQ(kept, posted);
  EXPECT_TRUE(Ds_Exists(kDsMap, kept));
  EXPECT_EQ(Missing(), 0);
}

TEST_F(AsyncTest, HeadersParsedOnAWorkerReachTheTableOnTheMainThread) {
  Outcome outcome;
  auto* request = new HTTP_REQ_CONTEXT("http://h/", 0, ProcessOutcome, CleanupOutcome, &outcome);
  int32_t mapsBefore = g_DsTables[kDsMap].count;
  std::thread worker([request] {
    // The status line is no header, X-A splits at its first colon and keeps "1: 2", and the
    // Content-Type after the blank line must neither add an entry nor replace text/html.
    request->ParseHeaders("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nX-A: 1: 2\r\n\r\nContent-Type: other\n");
    request->state = kRequestComplete;
  });
  // Joining makes the worker's writes visible here, so the parsed headers can be read without a
  // race.
  worker.join();
  EXPECT_EQ(g_DsTables[kDsMap].count, mapsBefore);  // nothing in the table yet
  int32_t id = request->FileHeaderMap();
  ASSERT_GE(id, 0);
  // A second call returns the same id instead of making another map.
  EXPECT_EQ(request->FileHeaderMap(), id);
  CDS_Map* headers = DsMap_Get(id);
  ASSERT_NE(headers, nullptr);
  EXPECT_EQ(headers->Size(), 2);
  EXPECT_EQ(test::TextOf(headers->Find(test::V(Arg("Content-Type")))->value), "text/html");
  EXPECT_EQ(test::TextOf(headers->Find(test::V(Arg("X-A")))->value), "1: 2");
  // The record's end destroys the header map with it.
  Run_AsyncEvents();
  EXPECT_FALSE(Ds_Exists(kDsMap, id));
  // With no headers to parse no map is made, hence -1. This record stays listed until TearDown,
  // which is fine as it has no cleanup and no pointer to a local.
  request = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr);
  request->ParseHeaders(nullptr);
  EXPECT_EQ(request->FileHeaderMap(), -1);
}
