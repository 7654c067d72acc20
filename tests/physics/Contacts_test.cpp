// The contact stack: one record per unordered pair of bound fixtures in a frame, popped last-pushed first,
// growing past its first ten records without losing any.
#include <gtest/gtest.h>

#include "Files/Physics/PhysicsContactStack.h"
#include "Files/Physics/PhysicsObject_Class.h"

namespace physics {
namespace {

TEST(ContactStackTest, PairsMergeInEitherOrderAndPopLastPushedFirst) {
  PhysicsBinding a, b, c, d;
  PhysicsContactStack stack;
  PhysicsContact* first = stack.FindOrPush(&a, &b);
  first->manifoldCount = 1;
  stack.FindOrPush(&b, &c)->manifoldCount = 1;
  stack.FindOrPush(&c, &d)->manifoldCount = 1;
  // The first pair again, the other way round: its record, fixture A still the one it was made with.
  PhysicsContact* again = stack.FindOrPush(&b, &a);
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->fixtureA, &a);
  EXPECT_EQ(stack.Count(), 3);

  EXPECT_EQ(stack.Pop()->fixtureA, &c);
  EXPECT_EQ(stack.Pop()->fixtureA, &b);
  EXPECT_EQ(stack.Pop()->fixtureA, &a);
  EXPECT_EQ(stack.Pop(), nullptr);

  // The next frame starts empty: the same pair makes a new record with no manifold.
  EXPECT_EQ(stack.FindOrPush(&a, &b)->manifoldCount, 0);
  EXPECT_EQ(stack.Count(), 1);
}

TEST(ContactStackTest, GrowingKeepsEveryRecord) {
  std::vector<PhysicsBinding> bindings(26);
  PhysicsContactStack stack;
  for (size_t i = 0; i + 1 < bindings.size(); ++i)
    stack.FindOrPush(&bindings[i], &bindings[i + 1])->manifoldCount = static_cast<int32_t>(i);
  EXPECT_EQ(stack.Count(), 25);
  // Every pair still finds its own record.
  for (size_t i = 0; i + 1 < bindings.size(); ++i)
    EXPECT_EQ(stack.FindOrPush(&bindings[i + 1], &bindings[i])->manifoldCount, static_cast<int32_t>(i));
  for (int32_t i = 24; i >= 0; --i) EXPECT_EQ(stack.Pop()->manifoldCount, i);
}

}  // namespace
}  // namespace physics
