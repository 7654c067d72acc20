// Timelines: moments kept in time order as scripts are added and deleted, the lookups the timeline step
// uses, and the table whose deleted slots stay empty.
#include <gtest/gtest.h>

#include "Files/TimeLine/TimeLine_Main.h"

namespace {

// Reads the moments back by index, so one comparison with a plain list checks both their order and
// their number.
std::vector<int32_t> Times(const CTimeLine& timeline) {
  std::vector<int32_t> times;
  for (int32_t i = 0; i < timeline.GetCount(); ++i) times.push_back(timeline.GetTime(i));
  return times;
}

TEST(TimeLineTest, MomentsStayInTimeOrder) {
  struct Case {
    int32_t inserted;
    std::vector<int32_t> times;
  };
  // Each case starts with moments at 10 and 20. A new 15 lands between them, 25 after them and 5
  // before them, while a second 10 adds no moment and leaves two.
  for (const Case& c : {Case{15, {10, 15, 20}}, Case{25, {10, 20, 25}}, Case{5, {5, 10, 20}}, Case{10, {10, 20}}}) {
    CTimeLine timeline;
    timeline.InsertMoment(10, 1);
    timeline.InsertMoment(20, 2);
    timeline.InsertMoment(c.inserted, 7);
    EXPECT_EQ(Times(timeline), c.times) << c.inserted;
  }
  CTimeLine timeline;
  timeline.InsertMoment(10, 1);
  timeline.SetMomentScript(10, 4);
  EXPECT_EQ(timeline.GetCount(), 1);
  // Script 4 is stored as 4 * 2 + 1 = 9, in place of the entry 1 the moment was inserted with.
  EXPECT_EQ(timeline.GetEvent(0), 4u * 2 + 1) << "a script is tagged as index * 2 + 1";
  timeline.SetMomentScript(11, 5);
  EXPECT_EQ(timeline.GetCount(), 1) << "no moment at 11";
  timeline.DeleteMoment(10);
  EXPECT_EQ(timeline.GetCount(), 0);
  // With no moment left, an index past the end reads as 0 instead of failing.
  EXPECT_EQ(timeline.GetTime(0), 0);
  EXPECT_EQ(timeline.GetEvent(3), 0u);
}

TEST(TimeLineTest, FirstAndLastMomentLookups) {
  CTimeLine timeline;
  timeline.InsertMoment(10, 0);
  timeline.InsertMoment(20, 0);
  // Position 21 lies after both moments and gives 2, which equals the count, so a caller has to
  // compare the result with GetCount before using it as an index.
  const std::pair<double, int32_t> first[] = {{10, 0}, {10.5, 1}, {20, 1}, {21, 2}, {-4, 0}};
  for (auto [position, index] : first) EXPECT_EQ(timeline.FindFirstAtOrAfter(position), index) << position;
  // Here a position before the first moment gives -1, and 19.9 still belongs to the moment at 10.
  const std::pair<double, int32_t> last[] = {{9, -1}, {10, 0}, {19.9, 0}, {25, 1}};
  for (auto [position, index] : last) EXPECT_EQ(timeline.FindLastAtOrBefore(position), index) << position;
  EXPECT_EQ(timeline.FindMoment(20), 1);
  EXPECT_EQ(timeline.FindMoment(15), -1);
}

TEST(TimeLineTest, DeletedTimelinesLeaveTheirSlotsEmpty) {
  TimeLine_Reset();
  EXPECT_EQ(TimeLine_Add(), 0);
  EXPECT_EQ(TimeLine_Add(), 1);
  EXPECT_EQ(TimeLine_Add(), 2);
  EXPECT_STREQ(TimeLine_GetName(1), "__newtimeline1");
  TimeLine_Get(2)->InsertMoment(3, 9);
  EXPECT_TRUE(TimeLine_Delete(1));
  EXPECT_FALSE(TimeLine_Delete(1));
  EXPECT_FALSE(TimeLine_Exists(1));
  EXPECT_STREQ(TimeLine_GetName(1), "<undefined>");
  EXPECT_EQ(TimeLine_FindByName("__newtimeline2"), 2) << "the later timeline keeps its index";
  int32_t time = 0;
  uintptr_t entry = 0;
  EXPECT_TRUE(TimeLine_GetMoment(2, 0, &time, &entry));
  EXPECT_EQ(time, 3);
  EXPECT_FALSE(TimeLine_GetMoment(1, 0, &time, &entry));
  // Timeline 2 exists but holds a single moment, so moment index 1 fails as well.
  EXPECT_FALSE(TimeLine_GetMoment(2, 1, &time, &entry));
  // The emptied slot 1 is not filled again: the next timeline goes to the end.
  EXPECT_EQ(TimeLine_Add(), 3);
  TimeLine_FreeAll();
  EXPECT_EQ(TimeLine_GetCount(), 0);
}

}  // namespace
