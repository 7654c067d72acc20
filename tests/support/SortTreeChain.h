// A list crafted against the list sort's tree as it was when it drew its priorities from a fixed seed, for
// the tests and the benchmarks: that tree took it as a chain. Header-only, as the benchmarks use it too.
#pragma once

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "Files/Code/Code_Value.h"
#include "Files/Support/Support_DsSequence.h"

namespace test {

// Adds count reals and then one undefined value, which sends the list to the tree. The real at position i is
// the rank of the priority the tree once gave position i (an xorshift generator started at 0x9E3779B9), so
// that the values' order and the priorities' order were one and the tree a chain, through which each
// placement walked past a share of all the values before it: steps in n squared, not n log n.
inline void AddSortTreeChain(CDS_List* list, int32_t count) {
  std::vector<uint32_t> priorities(static_cast<size_t>(count));
  uint32_t state = 0x9E3779B9u;
  for (uint32_t& p : priorities) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    p = state;
  }
  std::vector<int32_t> byPriority(static_cast<size_t>(count));
  std::iota(byPriority.begin(), byPriority.end(), 0);
  std::sort(byPriority.begin(), byPriority.end(), [&](int32_t a, int32_t b) {
    return priorities[static_cast<size_t>(a)] < priorities[static_cast<size_t>(b)];
  });
  std::vector<double> ranks(static_cast<size_t>(count));
  for (int32_t r = 0; r < count; ++r) ranks[static_cast<size_t>(byPriority[static_cast<size_t>(r)])] = r;
  ScriptValue v;
  for (double r : ranks) {
    ScriptValue_InitReal(&v, r);
    list->Add(&v);
  }
  ScriptValue_InitUndefined(&v);
  list->Add(&v);
}

}  // namespace test
