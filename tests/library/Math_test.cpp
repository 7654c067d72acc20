// The math built-ins through the built-in table: single-precision rules, rounding, the seeded generator,
// choosing among numbers and their error reports.
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "Files/Support/Support_Random.h"
#include "LibraryFixture.h"

namespace library {
namespace {

// Checks the math built-ins by name, mostly through tables of arguments and exact expected
// results. Error cases also look for the report in the game output, which is cleared between cases
// so that one report can't satisfy the next. Tests of random draws set the seed first, then
// compare against the generator's own words or against the bounds of the range. Because seed and
// epsilon are state shared between calls, the order of calls inside a test matters.
constexpr double kPi = 3.14159265358979323846;
const double kNaN = std::nan("");
const double kInf = std::numeric_limits<double>::infinity();

class MathBuiltIns : public Library {};

TEST_F(MathBuiltIns, RoundingAndSimpleFunctions) {
  // 16777217 is 2^24 + 1, which single precision can't hold. The floor row shows the opposite
  // rule: singles just below 3 are about 2.4e-7 apart, so a narrowed 2.9999999 would become 3 and
  // give 3, not 2. Halves round to the even neighbour, 2.5 to 2 and 3.5 to 4.
  Expect({
      {"abs", {16777217}, 16777216},  // narrowed to single precision first
      {"abs", {-2.5}, 2.5},
      {"abs", {0.1}, 0.10000000149011612},
      {"round", {2.5}, 2},
      {"round", {3.5}, 4},
      {"round", {-2.5}, -2},
      {"round", {-0.6}, -1},
      {"round", {1e10}, -2147483648.0},  // outside 32 bits
      {"round", {kNaN}, -2147483648.0},
      {"floor", {-0.5}, -1},
      {"floor", {2.9999999}, 2},
      {"ceil", {1.2}, 2},
      {"sign", {0}, 0},
      {"sign", {-3}, -1},
      {"sign", {0.001}, 1},
      {"frac", {-1.25}, -0.25},
      {"frac", {3.75}, 0.75},
      {"sqrt", {16}, 4},
      {"sqr", {-3}, 9},
      {"exp", {0}, 1},
      {"ln", {1}, 0},
      {"log2", {8}, 3},
      {"log10", {1000}, 3},
      {"logn", {10, 1000}, 2.9999999999999996},  // ln 1000 / ln 10 in double precision: not log10's exact 3
      {"power", {2, 10}, 1024},
      {"power", {-8, 1.0 / 3}, kNaN},  // out of domain: no error
      {"ln", {0}, -INFINITY},
      {"degtorad", {180}, 3.1415927410125732},  // the single-precision pi
      {"radtodeg", {3.1415927410125732}, 180},
  });
  // Results such as NaN from power and minus infinity from ln come back without a report.
  EXPECT_EQ(Output(), "");
}

TEST_F(MathBuiltIns, NumbersOfOtherKindsAndMissingArguments) {
  // A missing argument counts as 0, so power with just the base 2 gives 2^0 = 1.
  Expect({
      {"sqr", {Val::Int32(-4)}, 16},
      {"floor", {Val::Int64(1) }, 1},
      {"abs", {"12"}, 0},  // a text is not read as a number
      {"abs", {}, 0},      // the machine may pass fewer arguments than registered
      {"power", {2}, 1},
  });
}

TEST_F(MathBuiltIns, SqrtOfNegativeReportsAndGivesZero) {
  Expect({{"sqrt", {-1}, 0}});
  EXPECT_NE(Output().find("Cannot apply sqrt to negative number."), std::string::npos) << Output();
}

TEST_F(MathBuiltIns, TrigonometryInSinglePrecisionWithTinyResultsSnapped) {
  // Arguments of arctan2 and darctan2 come as y, then x: (1, 0) points straight up and gives 90.
  // Expected angles in radians are narrowed to float first, since the comparison is exact and the
  // double value of pi / 2 would differ.
  Expect({
      {"sin", {kPi}, 0},  // -8.7e-08 in single precision
      {"cos", {kPi / 2}, 0},
      {"sin", {kPi / 2}, 1},
      {"cos", {0}, 1},
      {"tan", {0.7853981633974483}, 1},
      {"dsin", {90}, 1},
      {"dcos", {90}, 0},
      {"dsin", {180}, 0},
      {"dcos", {180}, -1},
      {"dtan", {45}, 1},
      {"arcsin", {1}, static_cast<double>(static_cast<float>(kPi / 2))},
      {"arccos", {1}, 0},
      {"darcsin", {1}, 90},
      {"darccos", {-1}, 180},
      {"darccos", {0.5}, 60},
      {"arctan", {1}, static_cast<double>(static_cast<float>(kPi / 4))},
      {"darctan", {1}, 45},
      {"arctan2", {1, 1}, static_cast<double>(static_cast<float>(kPi / 4))},
      {"darctan2", {1, 0}, 90},
      {"darctan2", {0, -1}, 180},
      {"darctan2", {-1, 0}, -90},
      {"arctan2", {1e-7, 1}, 0},
  });
  EXPECT_EQ(Output(), "");
  // Every result is a single-precision value.
  for (const char* name : {"sin", "cos", "tan", "dsin", "dcos", "dtan", "arctan", "darctan"}) {
    for (double x : {0.3, 1.1, 2.7, 33.3}) {
      // Going to float and back leaves a double unchanged just when it already was a
      // single-precision value.
      double r = Call(name, {x}).Real();
      EXPECT_EQ(r, static_cast<double>(static_cast<float>(r))) << name << "(" << x << ")";
    }
  }
  // Half a sine needs a tolerance here: the angle's conversion to radians is rounded, so an exact
  // 0.5 is not required.
  EXPECT_NEAR(Call("dsin", {30}).Real(), 0.5, 1e-7);
}

TEST_F(MathBuiltIns, InverseSineAndCosineOutsideTheirDomainReport) {
  struct Bad {
    const char* name;
    double x;
    const char* error;
  };
  // The degree versions report under the names of the radian ones. NaN is refused like a number
  // out of range.
  const Bad cases[] = {
      {"arcsin", 1.5, "Error in function arcsin()."},
      {"darcsin", -2, "Error in function arcsin()."},
      {"arccos", 1.0001, "Error in function arccos()."},
      {"darccos", kNaN, "Error in function arccos()."},
  };
  for (const Bad& c : cases) {
    // Neighbouring cases expect the same text, so a report left from the previous case would hide
    // a missing one.
    ClearOutput();
    Val r = Call(c.name, {c.x});
    EXPECT_TRUE(SameValue(r, 0)) << c.name;
    EXPECT_NE(Output().find(c.error), std::string::npos) << c.name << ": " << Output();
  }
  // The domain is tested after narrowing: 1 + 1e-9 is 1 in single precision.
  ClearOutput();
  Expect({{"darcsin", {1 + 1e-9}, 90}});
  EXPECT_EQ(Output(), "");
}

TEST_F(MathBuiltIns, MinMaxMeanMedianClampLerp) {
  // For median, 3, 1, 2, 4 sorts to 1, 2, 3, 4 and index 2 gives 3. The NaN row gives 2, the
  // middle of 1, 2, NaN. lerp does not hold its factor to 1: 10 + (20 - 10) * 2 = 30.
  Expect({
      {"min", {3, 1, 2}, 1},
      {"max", {3, 1, 2}, 3},
      {"min", {}, 0},
      {"max", {-5}, -5},
      {"min3", {5, 2, 9}, 2},
      {"max3", {5, 2, 9}, 9},
      {"mean", {1, 2, 3, 4}, 2.5},
      {"mean", {}, 0},
      {"median", {3, 1, 2, 4}, 3},  // the upper middle of an even count
      {"median", {5}, 5},
      {"median", {9, 7, 8}, 8},
      {"median", {}, 0},
      {"median", {kNaN, 2, 1}, 2},
      {"clamp", {5, 0, 3}, 3},
      {"clamp", {-1, 0, 3}, 0},
      {"clamp", {2, 5, 1}, 1},  // min above max: max wins
      {"clamp", {}, 0},
      {"lerp", {10, 20, 0.25}, 12.5},
      {"lerp", {10, 20, 2}, 30},
      {"lerp", {1, 2}, 0},  // only with three arguments
  });
  EXPECT_EQ(Output(), "");
}

TEST_F(MathBuiltIns, MinAndMaxRefuseArgumentsThatAreNotReals) {
  struct Bad {
    const char* name;
    std::vector<Val> args;
    const char* error;
  };
  // A 32-bit integer and a real with a flag bit are refused with the same words as a text, and
  // max3 reports under the name of max.
  const Bad cases[] = {
      {"min", {1, "a", 0}, "Error min(): illegal argument; strings not permitted"},
      {"max", {"b"}, "Error max(): illegal argument; strings not permitted"},
      {"min", {1, Val::Int32(0)}, "Error min(): illegal argument; strings not permitted"},
      {"max3", {1, 2, Val::KindWord(kValueReal | kValueFlagList, 7)},
       "Error max(): illegal argument; strings not permitted"},
  };
  for (const Bad& c : cases) {
    ClearOutput();
    EXPECT_TRUE(SameValue(Call(c.name, c.args), 0)) << c.name;
    EXPECT_NE(Output().find(c.error), std::string::npos) << c.name << ": " << Output();
  }
}

TEST_F(MathBuiltIns, MathSetEpsilonAcceptsZeroUpToOne) {
  // The epsilon is a global that outlives the test, so it is put back before the fatal cases
  // start.
  double saved = g_MathEpsilon;
  Call("math_set_epsilon", {0.25});
  EXPECT_EQ(g_MathEpsilon, 0.25);
  Call("math_set_epsilon", {0});
  EXPECT_EQ(g_MathEpsilon, 0);
  // After the epsilon became 0, an accepted 0.5 would show, so these two calls prove that a text
  // and a surplus argument change nothing.
  Call("math_set_epsilon", {"0.5"});  // another kind: nothing happens
  Call("math_set_epsilon", {0.5, 0.5});
  EXPECT_EQ(g_MathEpsilon, 0);
  EXPECT_EQ(Output(), "");
  g_MathEpsilon = saved;

  // The upper bound is exclusive: 1.0 ends the game while 0 was accepted above. Each bad value
  // needs its own child process because the error is fatal.
  for (double bad : {1.0, -0.001, kNaN}) {
    std::string output = FatalOutput([bad] { Call("math_set_epsilon", {bad}); });
    EXPECT_NE(output.find("math_set_epsilon :: value should be between 0 and 1"), std::string::npos)
        << bad << ": " << output;
  }
}

TEST_F(MathBuiltIns, SeededGeneratorReproducesItsNumbers) {
  // Four built-ins take turns on one generator, so a call that used up a different number of words
  // the second time would shift the draws after it.
  auto draw = [] {
    std::vector<double> numbers;
    for (int i = 0; i < 5; ++i) {
      numbers.push_back(Call("random", {10}).Real());
      numbers.push_back(Call("irandom", {100}).Real());
      numbers.push_back(Call("irandom_range", {-5, 5}).Real());
      numbers.push_back(Call("random_range", {1, 2}).Real());
    }
    return numbers;
  };
  Call("random_set_seed", {1234});
  std::vector<double> first = draw();
  Call("random_set_seed", {1234});
  EXPECT_EQ(draw(), first);
  EXPECT_TRUE(SameValue(Call("random_get_seed", {}), 1234));

  Call("random_set_seed", {-1});
  EXPECT_TRUE(SameValue(Call("random_get_seed", {}), 4294967295.0));  // read back unsigned
  Call("random_set_seed", {4294967296.0 + 5});  // the low 32 bits of the 64-bit integer
  EXPECT_TRUE(SameValue(Call("random_get_seed", {}), 5));
}

TEST_F(MathBuiltIns, IntegerDrawsTakeTheLowWordFirst) {
  Random_SetSeed(77);
  // The two words are drawn in separate statements because C++ leaves the order of evaluation of
  // the operands of | open. Masking the second word to 31 bits gives a value below 2^63.
  uint64_t low = Random_Next();
  uint64_t high = Random_Next() & 0x7FFFFFFFu;
  uint64_t value = (high << 32) | low;
  Call("random_set_seed", {77});
  // The bound itself can come up, hence the modulus 1000 for 999. A negative bound mirrors the
  // draw, and 10 to 20 holds 11 values.
  EXPECT_TRUE(SameValue(Call("irandom", {999}), static_cast<double>(value % 1000)));
  Call("random_set_seed", {77});
  EXPECT_TRUE(SameValue(Call("irandom", {-999}), -static_cast<double>(value % 1000)));
  Call("random_set_seed", {77});
  EXPECT_TRUE(SameValue(Call("irandom_range", {10, 20}), 10 + static_cast<double>(value % 11)));
}

TEST_F(MathBuiltIns, IntegerDrawsStayInTheirRanges) {
  struct Range {
    const char* name;
    std::vector<Val> args;
    double lowest, highest;
  };
  // Fractions are cut: 1.5 to 3.2 is 1.7 wide, which counts as 1, so 1 and 2 come up but not 3.
  // Bounds in reverse order give the same range as sorted ones.
  const Range ranges[] = {
      {"irandom", {3}, 0, 3},           {"irandom", {2.5}, 0, 2},           {"irandom", {-3}, -3, 0},
      {"irandom", {0}, 0, 0},           {"irandom_range", {1, 6}, 1, 6},    {"irandom_range", {6, 1}, 1, 6},
      {"irandom_range", {1.5, 3.2}, 1, 2}, {"irandom_range", {-2, -2}, -2, -2},
  };
  Call("random_set_seed", {99});
  for (const Range& r : ranges) {
    std::set<double> seen;
    // With at most six values in a range, 400 draws are ample to meet each one, and the fixed seed
    // makes the outcome repeatable.
    for (int i = 0; i < 400; ++i) {
      double x = Call(r.name, r.args).Real();
      EXPECT_EQ(x, std::trunc(x)) << r.name;
      seen.insert(x);
    }
    EXPECT_EQ(*seen.begin(), r.lowest) << r.name << " " << r.args[0].Describe();
    EXPECT_EQ(*seen.rbegin(), r.highest) << r.name << " " << r.args[0].Describe();
    // The draws are whole and their extremes are known, so a count of highest - lowest + 1 leaves
    // no gap: 1 to 6 needs six values.
    EXPECT_EQ(seen.size(), static_cast<size_t>(r.highest - r.lowest + 1)) << r.name;  // every value comes up
  }
  for (int i = 0; i < 200; ++i) {
    double x = Call("random", {10}).Real();
    // Real draws leave out the upper end, unlike the integer ones.
    EXPECT_TRUE(x >= 0 && x < 10) << x;
    double y = Call("random_range", {5, 2}).Real();
    EXPECT_TRUE(y >= 2 && y < 5) << y;
  }
}

// Bounds past 64 bits have no remainder to take: the draw is still a whole number of the range, spread
// over it, and two words are still taken, so the draws that follow are those of ordinary bounds.
TEST_F(MathBuiltIns, IntegerDrawsPastSixtyFourBitsStayInTheirRanges) {
  constexpr double kLargest = std::numeric_limits<double>::max();
  struct Range {
    const char* name;
    std::vector<Val> args;
    double lowest, highest;
  };
  // An infinite bound is held to the largest finite double. A NaN bound adds no width: 5 with NaN
  // gives 5, and NaN alone gives 0.
  const Range ranges[] = {
      {"irandom", {1e19}, 0, 1e19},
      {"irandom", {-1e19}, -1e19, 0},
      {"irandom", {1e300}, 0, 1e300},
      {"irandom", {kInf}, 0, kLargest},
      {"irandom", {kNaN}, 0, 0},
      {"irandom_range", {0, 1e19}, 0, 1e19},
      {"irandom_range", {1e19, -1e19}, -1e19, 1e19},
      {"irandom_range", {-1e30, -1e30}, -1e30, -1e30},
      {"irandom_range", {-kInf, kInf}, -kLargest, kLargest},
      {"irandom_range", {5, kNaN}, 5, 5},
      {"irandom_range", {kNaN, kNaN}, 0, 0},
  };
  for (const Range& r : ranges) {
    std::string what = std::string(r.name) + " " + r.args[0].Describe() + " " + r.args.back().Describe();
    Call("random_set_seed", {7});
    double smallest = kInf, largest = -kInf;
    for (int i = 0; i < 200; ++i) {
      double x = Call(r.name, r.args).Real();
      ASSERT_TRUE(x == std::trunc(x) && x >= r.lowest && x <= r.highest) << what << ": " << x;
      smallest = std::min(smallest, x);
      largest = std::max(largest, x);
    }
    // Spread over the range, not held to a corner of it.
    double width = r.highest / 2 - r.lowest / 2;
    // Halving before subtracting keeps the widest range finite, as kLargest - (-kLargest) would
    // overflow to infinity. Both sides are halved alike, so the smallest draw must lie in the
    // lowest quarter and the largest in the top one. A range of one value compares 0 with 0.
    EXPECT_LE(smallest / 2 - r.lowest / 2, width / 4) << what;
    EXPECT_GE(largest / 2 - r.lowest / 2, width / 4 * 3) << what;
    // From the same seed, one draw and one Random_Next63 must leave the generator at the same
    // place, which the next word of each shows.
    Call("random_set_seed", {7});
    Call(r.name, r.args);
    uint32_t after = Random_Next();
    Random_SetSeed(7);
    Random_Next63();
    EXPECT_EQ(after, Random_Next()) << what << ": two words a draw";
  }
}

TEST_F(MathBuiltIns, ChooseCopiesOneArgumentOfAnyKind) {
  EXPECT_TRUE(SameValue(Call("choose", {}), 0));
  std::set<std::string> seen;
  // Descriptions are collected instead of values, since they can be ordered in a set and show the
  // kind too.
  for (int i = 0; i < 100; ++i) seen.insert(Call("choose", {"a", 2, "c"}).Describe());
  EXPECT_EQ(seen, (std::set<std::string>{"string 'a'", "real 2", "string 'c'"}));
  // One step of the generator per call, modulo the count.
  Random_SetSeed(5);
  uint32_t word = Random_Next();
  Call("random_set_seed", {5});
  // Each argument is 10 plus its index, so the result tells which one was taken. A single word
  // decides, not the pair that irandom uses.
  EXPECT_TRUE(SameValue(Call("choose", {10, 11, 12}), 10 + static_cast<int>(word % 3)));
}

TEST_F(MathBuiltIns, RandomizeReturnsTheNewSeed) {
  double seed = Call("randomize", {}).Real();
  EXPECT_EQ(seed, std::trunc(seed));
  // The seed comes back as a signed 32-bit number. Casting a negative double straight to uint32_t
  // is undefined, so it goes through int32_t: -1 becomes 4294967295.
  EXPECT_EQ(static_cast<uint32_t>(static_cast<int32_t>(seed)), Random_GetSeed());
}

}  // namespace
}  // namespace library
