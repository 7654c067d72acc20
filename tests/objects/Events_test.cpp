// Event dispatch on objects loaded from built games: handlers found along a three-level parent chain,
// event_inherited and event_user, the current-event variables, the nesting limit, the pending-room rule,
// timeline moments, and how events are named in code names and error reports.
#include <gtest/gtest.h>

#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Object/Object_Command.h"
#include "Files/Object/Object_Main.h"
#include "Files/Run/Run_Async.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Passes.h"
#include "Files/Variable/Variable_Access.h"
#include "ObjectsFixture.h"

namespace {

using gamebuilder::kEventCreate;
using gamebuilder::kEventDestroy;
using gamebuilder::kEventOther;
using gamebuilder::kEventStep;
using test::Call;
using test::Say;
using test::SayValue;

// The trailing popz.v discards the result that event_inherited leaves on the stack, so this text
// can be spliced between other statements of a handler.
const std::string kInherited = "call.i event_inherited 0\npopz.v\n";

class EventsTest : public test::ObjectsTest {
 protected:
  // obj_a <- obj_b <- obj_c: each step handler names itself and calls the parent's; create is A's only
  // (C reaches it with event_inherited); B and C inherit A's user event 0.
  void ThreeLevels() {
    // The objects are made parent first because each child takes its parent's index. In a fresh
    // game they get 0, 1 and 2, which are the numbers the event_object lines print below.
    a = Object("obj_a", {{kEventCreate, 0, Say("A create") + SayValue("self.event_object")},
                         {kEventStep, 0, Say("A step") + SayValue("self.event_object")},
                         {kEventOther, 10, Say("A user0") + SayValue("self.event_number")}});
    b = Object("obj_b", {{kEventStep, 0, Say("B step") + kInherited + Say("B step end")}}, a);
    // C's step prints event_object on both sides of the inherited call. It reads 2, then A's
    // handler prints 0, then it must read 2 again, which shows that the nested dispatch puts the
    // value back.
    c = Object("obj_c",
               {{kEventCreate, 0, Say("C create") + kInherited},
                {kEventStep, 0,
                 Say("C step") + SayValue("self.event_object") + kInherited + SayValue("self.event_object") +
                     Call("event_user", {0})}},
               b);
    // ASSERT_TRUE needs a function returning void, which is why the indexes are handed over
    // through members and not as a result.
    ASSERT_TRUE(Load()) << LoadError();
  }
  // Object indexes, valid only after ThreeLevels has run.
  int32_t a = -1, b = -1, c = -1;
};

TEST_F(EventsTest, InheritedAndOverriddenEventsAlongAThreeLevelChain) {
  ThreeLevels();
  // Create runs the create event, while Add below only places an instance: no "A create" shows up
  // in the output after Add(a).
  Create(c);
  // TakeOutput also empties the buffer, so each expectation covers only what was printed since the
  // last one.
  EXPECT_EQ(TakeOutput(), "C create\nA create\n0\n") << "B has no create: event_inherited climbs to A";
  Add(a);
  Add(b);
  // The argument is the step sub type: 0 is the plain step, 1 the begin step and 2 the end step.
  Run_StepEvents(0);
  // Objects in index order, each with its own instances: A's, then B's, then C's.
  EXPECT_EQ(TakeOutput(),
            "A step\n0\n"
            "B step\nA step\n0\nB step end\n"
            "C step\n2\nB step\nA step\n0\nB step end\n2\nA user0\n10\n");
}

TEST_F(EventsTest, AHandlerFoundInAnAncestorRunsWithThatAncestorAsEventObject) {
  ThreeLevels();
  int32_t found = -1;
  // The search starts at C, passes B and ends at A. The last argument receives the index of the
  // object that owns the handler, not of the one asked about.
  EXPECT_NE(FindEventHandler(c, 7, 10, &found), nullptr);
  EXPECT_EQ(found, a);
  EXPECT_EQ(FindEventHandler(c, 3, 1, &found), nullptr) << "nobody has a begin step";
  CInstance* instance = Add(c);
  // Values that differ from the event about to run (object 0, type 7, number 10), so a missing
  // restore of any of the three would show below.
  g_EventObject = 9, g_EventType = 8, g_EventNumber = 64;
  PerformEventForInstance(instance, instance, 7, 10);
  EXPECT_EQ(TakeOutput(), "A user0\n10\n");
  EXPECT_EQ(g_EventObject, 9) << "the current-event variables are restored afterwards";
  EXPECT_EQ(g_EventType, 8);
  EXPECT_EQ(g_EventNumber, 64);
}

// A pass keeps the last lookup: it must be made again for another object, and once handlers change (here
// the ancestor that held C's user event is deleted, which drops every cached lookup).
TEST_F(EventsTest, ARememberedHandlerIsLookedUpAgainForAnotherObjectAndAfterHandlersChange) {
  ThreeLevels();
  int32_t found = -1;
  CEvent* user0 = FindEventHandler(c, kEventOther, 10, &found);
  ASSERT_NE(user0, nullptr);
  // The memo is bound to one type and sub type. The object is given with each lookup, so one memo
  // can serve a pass over many objects.
  EventHandlerMemo memo{kEventOther, 10};
  EXPECT_EQ(Event_RememberedHandler(&memo, c), user0);
  EXPECT_EQ(memo.found, a);
  EventHandlerMemo step{kEventStep, 0};
  // The same memo is asked for B, then C, then B again. If it returned its last result without
  // comparing the object, C would get B's step; going back to B must give the same pointer as
  // before.
  CEvent* stepOfB = Event_RememberedHandler(&step, b);
  EXPECT_EQ(step.found, b);
  EXPECT_NE(Event_RememberedHandler(&step, c), stepOfB) << "C has a step of its own";
  EXPECT_EQ(step.found, c);
  EXPECT_EQ(Event_RememberedHandler(&step, b), stepOfB);

  // The instance is added while the chain is whole, so the dispatch after the deletion runs on an
  // instance that once had the handler.
  CInstance* instance = Add(c);
  ASSERT_TRUE(Object_Delete(a));
  EXPECT_EQ(Event_RememberedHandler(&memo, c), nullptr) << "B, C's parent, now has no parent with user event 0";
  // This overload takes the type and sub type from the memo and returns false when no handler is
  // found.
  EXPECT_FALSE(PerformEventForInstance(instance, instance, &memo));
  EXPECT_EQ(TakeOutput(), "");
}

TEST_F(EventsTest, EventUserAndEventPerformReachTheirSubTypes) {
  // event_user adds 10 to its argument: 0 becomes sub type 10, 15 becomes 25, and 3 becomes 13,
  // which has no handler here. event_perform takes the type and the sub type as they are, so {7,
  // 25} reaches the same handler as event_user 15.
  int32_t o = Object(
      "obj_user", {{kEventOther, 10, Say("user 0") + SayValue("self.event_type") + SayValue("self.event_number")},
                   {kEventOther, 25, Say("user 15") + SayValue("self.event_number")},
                   {kEventStep, 2,
                    Call("event_user", {0}) + Call("event_user", {15}) + Call("event_user", {3}) +
                        Call("event_perform", {7, 25}) + SayValue("self.event_type") + SayValue("self.event_number")}});
  ASSERT_TRUE(Load()) << LoadError();
  Add(o);
  Run_StepEvents(2);
  // In order: event_user 0 prints 7 and 10, event_user 15 prints 25, event_user 3 prints nothing,
  // event_perform prints 25 again, and the end step then reads its own 3 and 2.
  EXPECT_EQ(TakeOutput(), "user 0\n7\n10\nuser 15\n25\nuser 15\n25\n3\n2\n")
      << "user 3 has no handler; the end step's type and number come back";
}

TEST_F(EventsTest, EventPerformObjectRunsAnotherObjectsHandlerForTheCaller) {
  int32_t shown = Object("obj_shown", {{kEventOther, 11, Say("shown's user 1") + SayValue("self.x")}});
  // The first argument is the object index written as a literal 0, so obj_shown has to be the
  // first object of the game; the ASSERT_EQ below checks that.
  int32_t caller = Object("obj_caller", {{kEventStep, 0, Call("event_perform_object", {0, 7, 11})}});
  ASSERT_TRUE(Load()) << LoadError();
  ASSERT_EQ(shown, 0);
  // 42 is the caller's x. The handler prints self.x, so 42 in the output proves whose instance it
  // ran on.
  Add(caller, 42, 0);
  Run_StepEvents(0);
  EXPECT_EQ(TakeOutput(), "shown's user 1\n42\n") << "self stays the calling instance";
}

TEST_F(EventsTest, EventInheritedWithoutAParentDoesNothing) {
  // "after" must still be printed: a parentless event_inherited is no error and does not end the
  // handler.
  int32_t o = Object("obj_alone", {{kEventStep, 0, Say("before") + kInherited + Say("after")}});
  ASSERT_TRUE(Load()) << LoadError();
  Add(o);
  Run_StepEvents(0);
  EXPECT_EQ(TakeOutput(), "before\nafter\n");
}

TEST_F(EventsTest, EventsNestAtMost32Deep) {
  // The handler counts its level before it calls itself, so global.levels ends as the number of
  // levels that really ran.
  int32_t o = Object("obj_loop",
                     {{kEventOther, 10,
                       "push.v global.levels\npush.e 1\nadd.i.v\npop.v.v global.levels\n" + Call("event_user", {0})}});
  ASSERT_TRUE(Load()) << LoadError();
  CInstance* instance = Add(o);
  // This call is level 1, and event_user opens levels 2 to 32. The next attempt is refused with
  // the fatal error before its handler can count.
  PerformEventForInstance(instance, instance, 7, 10);
  std::string text = TakeOutput();
  // The text is searched for, not compared whole, so whatever the report prints around this part
  // does not matter.
  EXPECT_NE(text.find("FATAL ERROR in\naction number 1\nof Other Event: User Defined 0\nfor object obj_loop:\n\n\n"
                      "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting"),
            std::string::npos)
      << text;
  ScriptValue levels;
  Variable_GetGlobal(Code_Variable_Find("levels"), kArrayNoIndex, &levels);
  EXPECT_EQ(levels.real, 32) << "the 33rd level does not run";
  // The counter must unwind to 0 even after the fatal error, or later events would start with part
  // of the limit used up.
  EXPECT_EQ(g_EventNesting, 0);
  EXPECT_EQ(g_NewRoom, kNewRoomQuit) << "the fatal error ends the game after the frame";
}

TEST_F(EventsTest, DuringARoomChangeOnlyCreateEventsOfPersistentInstancesRun) {
  // Built by hand instead of through Object because the persistent flag has to be set.
  gamebuilder::Object keeper;
  keeper.name = "obj_keeper";
  keeper.persistent = true;
  keeper.events = {{kEventCreate, 0, Say("keeper create")},
                   {kEventDestroy, 0, Say("keeper destroy")},
                   {kEventStep, 0, Say("keeper step")}};
  int32_t persistent = game.AddObject(keeper);
  int32_t plain = Object("obj_plain", {{kEventCreate, 0, Say("plain create")}});
  ASSERT_TRUE(Load()) << LoadError();
  // A room number here means a change is pending; kNewRoomNone further down lifts it.
  g_NewRoom = 3;
  CInstance* kept = Create(persistent);
  CInstance* other = Create(plain);
  EXPECT_EQ(TakeOutput(), "keeper create\n");
  // Destroying the instance still marks it, although its destroy event is held back.
  Command_DestroyInstance(kept);
  // The two halves of the rule are tried apart: a persistent instance with an event other than
  // create, then a create event on an instance that is not persistent.
  PerformEventForInstance(kept, kept, kEventStep, 0);
  PerformEventForInstance(other, other, kEventCreate, 0);
  EXPECT_EQ(TakeOutput(), "") << "no destroy, no step, no create of a plain instance";
  EXPECT_EQ(kept->i_marked, 1) << "the destroyed instance is still marked";
  g_NewRoom = kNewRoomNone;
  // The same call as above now runs, so it was the pending room that stopped it and not a missing
  // handler.
  PerformEventForInstance(other, other, kEventCreate, 0);
  EXPECT_EQ(TakeOutput(), "plain create\n");
}

TEST_F(EventsTest, ATimelineMomentRunsAsType100000WithItsTime) {
  // The Other event 12 only serves as a source of compiled code; its own type and number must not
  // appear in the output.
  int32_t o = Object(
      "obj_moment",
      {{kEventOther, 12, SayValue("self.event_type") + SayValue("self.event_number") + SayValue("self.event_object")}});
  ASSERT_TRUE(Load()) << LoadError();
  CInstance* instance = Add(o);
  CEvent* moment = Object_Get(o)->GetEvent(7, 12);
  ASSERT_NE(moment, nullptr);
  g_EventType = 0;
  // The moment is passed as an integer holding the event's address. Inside it, event_type reads
  // 100000, event_number the time 30, and event_object the 4 given as third argument.
  PerformTimelineMoment(instance, instance, 4, 30, reinterpret_cast<uintptr_t>(moment));
  PerformTimelineMoment(instance, instance, 4, 31, 0);  // an empty moment
  EXPECT_EQ(TakeOutput(), "100000\n30\n4\n");
  EXPECT_EQ(g_EventType, 0);
}

TEST_F(EventsTest, AnErrorInsideAnEventNamesTheEventAndTheObject) {
  // The string is converted to a variant like the two numbers, so the call itself is well formed
  // and it is instance_create that rejects the type.
  int32_t o = Object("obj_faulty", {{kEventStep, 1,
                                     "push.s \"x\"\nconv.s.v\npush.e 0\nconv.i.v\npush.e 0\n"
                                     "conv.i.v\ncall.i instance_create 3\npopz.v\n"}});
  ASSERT_TRUE(Load()) << LoadError();
  Add(o);
  Run_StepEvents(1);
  std::string text = TakeOutput();
  // The two spaces after "of" are expected: the description of a step event begins with a space
  // itself, as the table in EventNames shows.
  EXPECT_NE(text.find("ERROR in\naction number 1\nof  Step Event1\nfor object obj_faulty:\n\n\n"
                      "instance_create( ) error: Illegal type"),
            std::string::npos)
      << text;
}

TEST_F(EventsTest, AsynchronousEventsReachTheInstancesOfObjectsWithTheEvent) {
  // Each delivery makes another listener: instances made during the delivery do not receive it.
  int32_t listener =
      Object("obj_listener",
             {{kEventOther, 62, Say("http") + SayValue("self.async_load") + Call("instance_create", {0, 0, 0})}});
  int32_t heir = Object("obj_heir", {}, listener);
  // Has an Other event, but with sub type 63, so the delivery of 62 must pass it by.
  int32_t deaf = Object("obj_deaf", {{kEventOther, 63, Say("dialog")}});
  ASSERT_TRUE(Load()) << LoadError();
  ASSERT_EQ(listener, 0);
  Add(heir);
  Add(listener);
  Add(deaf);
  g_NewRoom = 1;  // a room change asked for meanwhile does not stop the delivery
  g_AsyncLoad = 4;
  Run_DispatchAsyncEvent(62);
  g_AsyncLoad = -1;
  // The heir was added first, yet the listener comes first: the order follows the object index,
  // not the order of creation.
  EXPECT_EQ(TakeOutput(), "http\n4\nhttp\n4\n") << "the listener's instance, then the heir's";
  // One instance added above plus one made by each of the two deliveries.
  EXPECT_EQ(Object_Get(listener)->instances.count, 3);
  g_NewRoom = kNewRoomNone;
  Run_DispatchAsyncEvent(65);  // not one of the kinds this pass raises
  EXPECT_EQ(TakeOutput(), "");
}

TEST_F(EventsTest, AnEventForAllRunsOnEveryLiveInstanceOfTheRoomInDepthOrder) {
  int32_t o = Object("obj_all", {{kEventOther, 4, SayValue("self.x")}});
  int32_t quiet = Object("obj_quiet", {});
  ASSERT_TRUE(Load()) << LoadError();
  // Of the five instances only x 1 and x 5 qualify: 2 has no handler, 3 is marked for destruction
  // and 4 is deactivated.
  Add(o, 1)->i_depth = 0;
  Add(quiet, 2);
  Add(o, 3)->i_marked = 1;
  Add(o, 4)->i_deactivated = 1;
  CInstance* front = Add(o, 5);
  // Writing the field does not move the instance in the room's list. The change is queued by hand
  // and applied before the event, which puts depth -10 ahead of depth 0, so 5 is printed before 1.
  front->i_depth = -10;
  front->QueueDepthChange();
  Run_ApplyPendingChanges();
  PerformEventForAll(kEventOther, 4);
  EXPECT_EQ(TakeOutput(), "5\n1\n");
  g_NewRoom = 2;
  PerformEventForAll(kEventOther, 4);
  EXPECT_EQ(TakeOutput(), "") << "nothing while a room change is pending";
}

class TextEventsTest : public test::ObjectsTest {
 protected:
  // Text mode gives the events to the loader as source, unlike the instruction text used by
  // EventsTest.
  TextEventsTest() : ObjectsTest(gamebuilder::CodeMode::Text) {}
};

TEST_F(TextEventsTest, EventsGivenAsSourceAreCompiledUnderTheirObjectAndEventNames) {
  int32_t o = Object("obj_text", {{kEventStep, 2, "x = 1;"}, {kEventCreate, 0, "y = 2;"}});
  ASSERT_TRUE(Load()) << LoadError();
  CEvent* step = Object_Get(o)->GetEvent(kEventStep, 2);
  ASSERT_NE(step, nullptr);
  EXPECT_STREQ(step->source, "x = 1;");
  ASSERT_NE(step->code->name, nullptr);
  // The sub type is folded into the event's word: end step is sub type 2, yet the name ends in 0.
  EXPECT_STREQ(step->code->name, "Object.obj_text.EndStep.0");
  EXPECT_STREQ(Object_Get(o)->GetEvent(kEventCreate, 0)->code->name, "Object.obj_text.Create.0");
}

TEST(EventNames, NamesAndDescriptions) {
  // Numbered families subtract their base: 7,25 gives User Defined 15 (25 - 10) and 7,47 gives
  // Outside View 7 (47 - 40). Step descriptions append the bare sub type instead of a word. Sub
  // types with no name give a placeholder, never a null pointer, and 62 and 64 of type 7 are
  // described as Async Event where 59 stays Other Event.
  const struct {
    int32_t type, sub;
    const char* name;
    const char* description;
  } cases[] = {
      {0, 0, "Create", "Create Event"},
      {1, 0, "Destroy", "Destroy Event"},
      {2, 11, "Alarm 11", "Alarm Event for alarm 11"},
      {3, 0, "Step", " Step Event0"},
      {3, 1, "BeginStep", " Step Event1"},
      {3, 2, "EndStep", " Step Event2"},
      {4, 7, "<undefined>", " Step Event<undefined>"},
      {5, 65, "A-key", "Keyboard Event for A-key Key"},
      {5, 100, "Keypad-4", "Keyboard Event for Keypad-4 Key"},
      {5, 115, "F4", "Keyboard Event for F4 Key"},
      {5, 200, "<unknown>", "Keyboard Event for <unknown> Key"},
      {5, 1, "<any key>", "Keyboard Event for <any key> Key"},
      {6, 0, "Left Button", "Mouse Event for Left Button"},
      {6, 24, "Joystick 1 Button 4", "Mouse Event for Joystick 1 Button 4"},
      {6, 34, "Joystick 2 Down", "Mouse Event for Joystick 2 Down"},
      {6, 20, "<unknown>", "Mouse Event for <unknown>"},
      {6, 61, "Mouse Wheel Down", "Mouse Event for Mouse Wheel Down"},
      {7, 25, "User Defined 15", "Other Event: User Defined 15"},
      {7, 47, "Outside View 7", "Other Event: Outside View 7"},
      {7, 58, "Animation Update", "Other Event: Animation Update"},
      {7, 59, "<unknown>", "Other Event: <unknown>"},
      {7, 62, "HTTP", "Async Event: HTTP"},
      {7, 64, "<unknown>", "Async Event: <unknown>"},
      {8, 64, "Draw", "Draw Event"},
      {9, 13, "press <Enter>", "Key Press Event for <Enter> Key"},
      {10, 48, "release 0-key", "Key Release Event for 0-key Key"},
      {11, 0, "<Unknown Event>", "<Unknown Event>"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(Event_GetName(c.type, c.sub), c.name) << c.type << "," << c.sub;
    EXPECT_STREQ(Event_GetDescription(c.type, c.sub), c.description) << c.type << "," << c.sub;
  }
}

}  // namespace
