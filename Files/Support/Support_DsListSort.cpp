// The list sort for the lists a merge cannot sort: the insertion sort's own order, reached in n log n by
// placing each value in a balanced tree of the values before it instead of moving it one exchange at a time.
//
// The insertion sort moves value x toward the front until it meets the nearest value y before it that it
// does not pass: ascending, one with Ds_CompareValues(y, x) <= 0; descending, one with a result of 1. The
// comparison is no order (reals within the precision are equal without being the same, NaN and the other
// kinds are never equal to anything), yet the values that stop a given x ascending are always the lowest
// part of one fixed order of all values, its rank:
//   0  reals not NaN in single precision, by their single-precision value;
//   1  reals NaN in single precision;
//   2  texts, by their bytes;
//   3  everything else: null texts, other kinds, marked reals.
// For x a real not NaN, a real y stops it when the single-precision difference y - x is below the precision
// (below 0 for a precision of 0 or NaN); that difference never falls as y grows, and reals of rank 1 and
// values of rank 2 or 3 compare 1 with x. A NaN real is stopped by nothing, nor is -infinity (its difference
// from any y is NaN or +infinity). A text is stopped by every real and the texts up to it in bytes; anything
// else by every real. Descending, x stops at the other values,
// which are the highest part. Values of equal rank and key compare alike with every value, so a part of the
// tree holds a value that stops x exactly when its lowest value does (its highest, descending). Each node
// keeps that value of its subtree, which finds the nearest stop and places x after it in log n steps.
//
// The tree's shape comes from priorities drawn from a seed taken afresh for each sort, which no list can
// know: priorities that were the same for every sort let a list whose order follows them make the tree a
// chain, each placement walking past a share of all the earlier values. The order the sort gives never
// depends on them.
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Files/Code/Code_VM.h"
#include "Files/Support/Support_DsSequence.h"
#include "Files/Support/Support_Random.h"

namespace {

// Nodes walked between two looks at the shut-down signal: a few milliseconds' work, whatever the tree's shape.
constexpr uint32_t kStepsPerLook = 1u << 18;

// A seed for one sort's priorities: from a generator the device starts once, as the device takes
// microseconds a call, far longer than a short list's sort.
uint32_t FreshSeed() {
  thread_local std::mt19937 seeds(Random_DeviceSeed());
  return static_cast<uint32_t>(seeds());
}

int32_t Rank(const ScriptValue& v) {
  if (v.kind == kValueReal) return std::isnan(static_cast<float>(v.real)) ? 1 : 0;
  if (v.kind == kValueString && v.text != nullptr) return 2;
  return 3;
}

// Whether a comes before b in the rank order above.
bool RanksBefore(const ScriptValue& a, const ScriptValue& b) {
  int32_t ra = Rank(a), rb = Rank(b);
  if (ra != rb) return ra < rb;
  if (ra == 0) return static_cast<float>(a.real) < static_cast<float>(b.real);
  if (ra == 2) return std::strcmp(a.text, b.text) < 0;
  return false;
}

// The values placed so far, in the order the exchanges would have left them, as a treap: a binary tree in
// that order whose random priorities keep it balanced. Node i is the list's value i.
class PlacedValues {
 public:
  PlacedValues(const ScriptValue* values, int32_t count, bool ascending)
      : m_values(values), m_nodes(static_cast<size_t>(count)), m_ascending(ascending) {
    // A generator of the sort's own: drawing from the game's would change what random() gives it next. Its
    // state must not be 0, which it would keep.
    uint32_t state = FreshSeed() | 1u;
    for (int32_t i = 0; i < count; ++i) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      m_nodes[static_cast<size_t>(i)] = {-1, -1, state, i};
    }
  }

  // Places value x after the nearest placed value that stops it (first of all when none does); returns the
  // nodes walked.
  uint32_t Place(int32_t x) {
    int32_t* link = &m_root;
    uint32_t steps = 1;
    // Down to where x's priority puts it; every subtree passed gains x.
    while (*link >= 0 && m_nodes[static_cast<size_t>(*link)].priority >= m_nodes[static_cast<size_t>(x)].priority) {
      Node& n = m_nodes[static_cast<size_t>(*link)];
      bool after = HoldsStop(n.right, x) || Stops(*link, x);
      n.extreme = Outer(n.extreme, x);
      link = after ? &n.right : &n.left;
      ++steps;
    }
    Split(*link, x);
    *link = x;
    return steps + static_cast<uint32_t>(m_path.size());
  }

  // The placed values in order, into out.
  void Write(ScriptValue* out) {
    m_path.clear();
    int32_t t = m_root;
    while (t >= 0 || !m_path.empty()) {
      for (; t >= 0; t = m_nodes[static_cast<size_t>(t)].left) m_path.push_back(t);
      t = m_path.back();
      m_path.pop_back();
      *out++ = m_values[t];
      t = m_nodes[static_cast<size_t>(t)].right;
    }
  }

 private:
  struct Node {
    int32_t left, right;
    uint32_t priority;  // no lower than its children's
    int32_t extreme;    // the subtree's value of the lowest rank ascending, of the highest descending
  };

  bool Stops(int32_t y, int32_t x) const { return (Ds_CompareValues(&m_values[y], &m_values[x]) > 0) != m_ascending; }
  bool HoldsStop(int32_t subtree, int32_t x) const {
    return subtree >= 0 && Stops(m_nodes[static_cast<size_t>(subtree)].extreme, x);
  }
  // Of values a and b, the one a subtree holding both keeps as its extreme.
  int32_t Outer(int32_t a, int32_t b) const {
    return (m_ascending ? RanksBefore(m_values[b], m_values[a]) : RanksBefore(m_values[a], m_values[b])) ? b : a;
  }
  void Update(int32_t t) {
    Node& n = m_nodes[static_cast<size_t>(t)];
    n.extreme = t;
    if (n.left >= 0) n.extreme = Outer(n.extreme, m_nodes[static_cast<size_t>(n.left)].extreme);
    if (n.right >= 0) n.extreme = Outer(n.extreme, m_nodes[static_cast<size_t>(n.right)].extreme);
  }

  // Makes x the root of subtree t: its values up to the last that stops x go to x's left, the rest to its
  // right. The nodes cut apart on the way get their extremes anew, the deepest first.
  void Split(int32_t t, int32_t x) {
    int32_t* lower = &m_nodes[static_cast<size_t>(x)].left;
    int32_t* upper = &m_nodes[static_cast<size_t>(x)].right;
    m_path.clear();
    while (t >= 0) {
      Node& n = m_nodes[static_cast<size_t>(t)];
      m_path.push_back(t);
      if (HoldsStop(n.right, x)) {
        *lower = t;
        lower = &n.right;
        t = n.right;
      } else if (Stops(t, x)) {
        *lower = t;
        lower = &n.right;
        *upper = n.right;  // holds no stop: all of it comes after x
        upper = nullptr;
        break;
      } else {
        *upper = t;
        upper = &n.left;
        t = n.left;
      }
    }
    *lower = -1;
    if (upper != nullptr) *upper = -1;
    for (size_t i = m_path.size(); i-- > 0;) Update(m_path[i]);
    Update(x);
  }

  const ScriptValue* m_values;
  std::vector<Node> m_nodes;
  std::vector<int32_t> m_path;
  int32_t m_root = -1;
  bool m_ascending;
};

}  // namespace

void CDS_List::SortByTree(bool ascending) {
  if (count < 2) return;
  PlacedValues placed(slots, count, ascending);
  VMLongLoop loop(kStepsPerLook);
  int32_t i = 0;
  while (i < count) {
    if (loop.Ending(placed.Place(i++))) break;
  }
  // Bit copies: the first i slots take the placed values in their new order, the rest stay as they are, as
  // the exchanges leave the list when the signal comes.
  std::vector<ScriptValue> sorted(static_cast<size_t>(i));
  placed.Write(sorted.data());
  std::memcpy(static_cast<void*>(slots), sorted.data(), static_cast<size_t>(i) * sizeof(ScriptValue));
}
