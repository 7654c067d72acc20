// The ds_map container: the entry pool in iteration order, the hash index, the bucket directory and the
// map text form.
#include "Files/Support/Support_DsMap.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <iterator>
#include <string>

#include "Files/Code/Code_VM.h"
#include "Files/IO/LoadSave_Async.h"
#include "Files/Support/Support_Digest.h"
#include "Platform/MemoryManager.h"
#include "Platform/Settings.h"

namespace {

// Maps up to this size place a new entry by walking back from the last one; larger ones keep a directory.
constexpr int32_t kSmallMap = 16;
// Bucket counts up to this keep a dense directory (4 bytes and a bit per bucket), larger ones a sparse one.
constexpr uint32_t kDenseBuckets = 1u << 20;
constexpr uint32_t kFirstSlots = 16;
// Bytes of a map text read between two looks at the shut-down signal: a few milliseconds' work.
constexpr uint32_t kReadBytesPerLook = 1u << 18;

int32_t HighBit(uint64_t word) { return 63 - __builtin_clzll(word); }

bool TextBytesEqual(const char* a, const char* b) {
  return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}

// ScriptValue_Equal, with the common case first: two texts, often one shared text.
inline bool KeysEqual(const ScriptValue* a, const ScriptValue* b) {
  if (a->kind == kValueString && b->kind == kValueString) {
    if (a->text == b->text) return true;
    return a->text != nullptr && b->text != nullptr && ScriptText_Length(a->text) == ScriptText_Length(b->text) &&
           std::memcmp(a->text, b->text, ScriptText_Length(a->text)) == 0;
  }
  return ScriptValue_Equal(a, b);
}

// The index hash: the keyed hash of the bytes the CRC-32 key hash covers, folded to 32 bits.
uint32_t IndexHash(const ScriptValue* key) {
  uint64_t h = key->kind == kValueString ? KeyedHash_Buffer(key->text, ScriptText_Length(key->text))
                                         : KeyedHash_Buffer(&key->i64, 8);
  return static_cast<uint32_t>(h ^ (h >> 32));
}

// Whether two keys are one key to the index: hashed from the same bytes and alike to every lookup (by
// ScriptValue_Equal and by the walk rule), so that only the first entry of such keys is ever wanted. Texts
// without flags by their bytes (a null text is not the empty one), everything else by the kind and the 8
// payload bytes. Reals found so are the same key only when their bits are the same, which the CRC-32 key
// hash made all but certain already.
bool SameKey(const ScriptValue* a, const ScriptValue* b) {
  bool aText = a->kind == kValueString;
  if (aText != (b->kind == kValueString)) return false;
  if (aText) return KeysEqual(a, b);
  return (a->kind & kValueKindMask) == (b->kind & kValueKindMask) && a->i64 == b->i64;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendHexByte(std::string* out, uint8_t byte) {
  static const char kDigits[] = "0123456789ABCDEF";
  out->push_back(kDigits[byte >> 4]);
  out->push_back(kDigits[byte & 0x0F]);
}

// A key or value of the text form: a text's bytes, or the payload from its most significant byte down to
// the last non-zero one (1.0 is 3FF0, 0.0 nothing).
void AppendField(std::string* out, const ScriptValue* v) {
  if (v->kind == kValueString) {
    for (const char* p = v->text; p != nullptr && *p != '\0'; ++p) AppendHexByte(out, static_cast<uint8_t>(*p));
    return;
  }
  uint64_t bits = static_cast<uint64_t>(v->i64);
  for (int shift = 56; shift >= 0 && (bits << (56 - shift)) != 0; shift -= 8)
    AppendHexByte(out, static_cast<uint8_t>(bits >> shift));
}

// Reads one field of the text form at *p up to the next ':', ',' or end into raw storage.
bool ReadField(const char** p, bool isText, ScriptValue* out) {
  const char* start = *p;
  const char* end = start;
  while (*end != '\0' && *end != ':' && *end != ',') ++end;
  size_t digits = static_cast<size_t>(end - start);
  if (digits % 2 != 0 || (!isText && digits > 16)) return false;
  if (isText) {
    char* text = ScriptText_Alloc(static_cast<uint32_t>(digits / 2));
    for (size_t i = 0; i < digits / 2; ++i) {
      int high = HexDigit(start[2 * i]);
      int low = HexDigit(start[2 * i + 1]);
      if (high < 0 || low < 0 || (high | low) == 0) {  // a zero byte would end the text early
        ScriptText_Release(text);
        return false;
      }
      text[i] = static_cast<char>(high << 4 | low);
    }
    ScriptValue_InitText(out, text);
  } else {
    uint64_t bits = 0;
    for (size_t i = 0; i < digits / 2; ++i) {
      int high = HexDigit(start[2 * i]);
      int low = HexDigit(start[2 * i + 1]);
      if (high < 0 || low < 0) return false;
      bits |= static_cast<uint64_t>(high << 4 | low) << (56 - 8 * i);
    }
    out->i64 = static_cast<int64_t>(bits);
    out->kind = kValueReal;
  }
  out->spare = 0;
  *p = end;
  return true;
}

// The map in the lowest free map id, which it returns.
int32_t StoreNewMap(CDS_Map* map) {
  const int32_t id = DsMap_NewSlot();
  Ds_Store(kDsMap, id, map);
  return id;
}

// The request records keep their response headers and their posted maps in the table through these.
int32_t CreateRequestMap(int32_t count, const AsyncMapEntry* entries, uint32_t* serial) {
  auto* map = new CDS_Map();
  for (int32_t i = 0; i < count; ++i) map->AddPair(entries[i].key, entries[i].real, entries[i].text);
  *serial = map->serial;
  return StoreNewMap(map);
}
uint32_t RequestMapSerial(int32_t id) {
  CDS_Base* map = Ds_Get(kDsMap, id);
  return map != nullptr ? map->serial : 0;
}
[[maybe_unused]] const bool g_RequestMapHooksInstalled =
    (Async_SetMapHooks({CreateRequestMap, RequestMapSerial, [](int32_t id, uint32_t serial) {
       DsMap_DestroyIfSame(id, serial);
     }}),
     true);

}  // namespace

uint32_t DsMap_KeyHash(const ScriptValue* key) {
  if (key->kind == kValueString) return CRC32_Buffer(key->text, static_cast<int32_t>(ScriptText_Length(key->text)));
  return CRC32_Buffer(&key->i64, 8);
}

// ---------------------------------------------------------------------------------------------------------
// Bucket bits

void CDS_Map::BucketBits::Init(uint32_t buckets) {
  uint64_t n = buckets;
  levels = 0;
  do {
    n = (n + 63) / 64;
    words[levels++] = static_cast<uint64_t*>(MEM_ALLOC(static_cast<uint32_t>(n * 8), true));
  } while (n > 1 && levels < 4);
}

void CDS_Map::BucketBits::Free() {
  for (int32_t l = 0; l < levels; ++l) {
    MemoryManager_Free(words[l]);
    words[l] = nullptr;
  }
  levels = 0;
}

void CDS_Map::BucketBits::Set(uint32_t bucket) {
  uint32_t i = bucket;
  for (int32_t l = 0; l < levels; ++l) {
    uint64_t& word = words[l][i >> 6];
    bool wasEmpty = word == 0;
    word |= 1ull << (i & 63);
    if (!wasEmpty) return;
    i >>= 6;
  }
}

void CDS_Map::BucketBits::Clear(uint32_t bucket) {
  uint32_t i = bucket;
  for (int32_t l = 0; l < levels; ++l) {
    uint64_t& word = words[l][i >> 6];
    word &= ~(1ull << (i & 63));
    if (word != 0) return;
    i >>= 6;
  }
}

int64_t CDS_Map::BucketBits::Below(uint32_t bucket) const {
  uint32_t i = bucket;
  for (int32_t l = 0; l < levels; ++l) {
    uint64_t below = words[l][i >> 6] & ((1ull << (i & 63)) - 1);
    if (below != 0) {
      uint32_t found = (i >> 6) << 6 | static_cast<uint32_t>(HighBit(below));
      for (int32_t k = l - 1; k >= 0; --k) found = found << 6 | static_cast<uint32_t>(HighBit(words[k][found]));
      return found;
    }
    i >>= 6;
  }
  return -1;
}

// ---------------------------------------------------------------------------------------------------------
// Construction and the pool

CDS_Map::CDS_Map(int32_t bucketCount)
    : m_mask(static_cast<uint32_t>(bucketCount >= 1 ? bucketCount : kDefaultBuckets) - 1) {}

CDS_Map::~CDS_Map() {
  DestroyNested();
  for (Node*& chunk : m_chunks) {
    MemoryManager_Free(chunk);
    chunk = nullptr;
  }
}

int32_t CDS_Map::NewNode() {
  if (m_freeNode >= 0) {
    int32_t node = m_freeNode;
    m_freeNode = At(node).next;
    return node;
  }
  if (m_nodeHigh == m_nodeCapacity) {
    // A new chunk as large as all before it together: nodes never move, and growing copies nothing.
    int32_t k = ChunkOf(static_cast<uint32_t>(m_nodeHigh));
    if (k >= kChunkCount) MemoryManager_OutOfMemory();
    uint64_t nodes = static_cast<uint64_t>(kFirstChunk) << k;
    if (nodes * sizeof(Node) > kLargestBlock) MemoryManager_OutOfMemory();
    if (m_chunks[k] == nullptr)
      m_chunks[k] = static_cast<Node*>(MEM_ALLOC(static_cast<uint32_t>(nodes * sizeof(Node)), false));
    m_nodeCapacity += static_cast<int32_t>(nodes);
  }
  return m_nodeHigh++;
}

void CDS_Map::Insert(int32_t node) {
  Node& n = At(node);
  if (n.entry.key.kind != kValueString && (n.entry.key.kind & kValueKindMask) == kValueString) ++m_textKeysWithFlags;
  uint32_t bucket = n.hash & m_mask;
  // The new node goes after the newest node of its bucket, or of the nearest non-empty bucket below.
  int32_t after;
  if (!m_hasDirectory) {
    after = m_last;
    while (after >= 0 && BucketOf(after) > bucket) after = At(after).prev;
  } else {
    after = DirectoryNewest(bucket);
    if (after < 0) {
      int64_t below = DirectoryBelow(bucket);
      after = below >= 0 ? DirectoryNewest(static_cast<uint32_t>(below)) : -1;
    }
    DirectorySet(bucket, node);
  }
  n.prev = after;
  n.next = after >= 0 ? At(after).next : m_first;
  if (n.next >= 0)
    At(n.next).prev = node;
  else
    m_last = node;
  if (after >= 0)
    At(after).next = node;
  else
    m_first = node;
  ++m_count;
  IndexInsert(node);
  if (!m_hasDirectory && m_count > kSmallMap) DirectoryBuild();
}

void CDS_Map::Remove(int32_t node) {
  Node& n = At(node);
  IndexRemove(node);
  if (m_hasDirectory) {
    uint32_t bucket = n.hash & m_mask;
    if (DirectoryNewest(bucket) == node) {
      if (n.prev >= 0 && BucketOf(n.prev) == bucket)
        DirectorySet(bucket, n.prev);
      else
        DirectoryClear(bucket);
    }
  }
  if (n.prev >= 0)
    At(n.prev).next = n.next;
  else
    m_first = n.next;
  if (n.next >= 0)
    At(n.next).prev = n.prev;
  else
    m_last = n.prev;
  if (n.entry.key.kind != kValueString && (n.entry.key.kind & kValueKindMask) == kValueString) --m_textKeysWithFlags;
  ScriptValue_Free(&n.entry.key);
  ScriptValue_Free(&n.entry.value);
  n.next = m_freeNode;
  m_freeNode = node;
  --m_count;
}

void CDS_Map::InsertCopy(const ScriptValue* key, const ScriptValue* value, uint32_t hash, uint32_t keyed) {
  // Copies first: key and value may be entries of this very map.
  ScriptValue k, v;
  ScriptValue_CopyFresh(&k, key);
  ScriptValue_CopyFresh(&v, value);
  int32_t node = NewNode();
  Node& n = At(node);
  n.entry.key = k;
  n.entry.value = v;
  n.hash = hash;
  n.keyed = keyed;
  Insert(node);
}

void CDS_Map::RemoveAll() {
  // In pool order: nodes on the free list hold released (undefined) values already.
  for (int32_t node = 0; node < m_nodeHigh; ++node) {
    ScriptValue_Free(&At(node).entry.key);
    ScriptValue_Free(&At(node).entry.value);
  }
  m_first = m_last = -1;
  m_count = 0;
  m_nodeHigh = 0;
  m_freeNode = -1;
  m_textKeysWithFlags = 0;
  MemoryManager_Free(m_slots);
  m_slots = nullptr;
  m_slotMask = 0;
  m_slotsUsed = 0;
  DirectoryFree();
}

void CDS_Map::SwapContents(CDS_Map* other) {
  std::swap(m_mask, other->m_mask);
  std::swap(m_count, other->m_count);
  std::swap(m_first, other->m_first);
  std::swap(m_last, other->m_last);
  std::swap(m_textKeysWithFlags, other->m_textKeysWithFlags);
  std::swap(m_chunks, other->m_chunks);
  std::swap(m_nodeCapacity, other->m_nodeCapacity);
  std::swap(m_nodeHigh, other->m_nodeHigh);
  std::swap(m_freeNode, other->m_freeNode);
  std::swap(m_slots, other->m_slots);
  std::swap(m_slotMask, other->m_slotMask);
  std::swap(m_slotsUsed, other->m_slotsUsed);
  std::swap(m_hasDirectory, other->m_hasDirectory);
  std::swap(m_newest, other->m_newest);
  std::swap(m_bits, other->m_bits);
  std::swap(m_sparse, other->m_sparse);
}

// ---------------------------------------------------------------------------------------------------------
// The hash index: linear probing on the keyed hash with backward-shift removal, one slot per distinct key.
// A slot names the first entry of its key, which also knows the newest; the entries of one key are linked
// in iteration order (all in one bucket, so in the order they came), which a new one joins at the end and
// the first one leaves at the start.

void CDS_Map::IndexInsert(int32_t node) {
  if (m_slots == nullptr || static_cast<uint64_t>(m_slotsUsed + 1) * 2 > m_slotMask + 1ull) IndexGrow();
  Node& n = At(node);
  n.twin = -1;
  n.newest = node;
  uint32_t i = n.keyed & m_slotMask;
  for (; m_slots[i].node >= 0; i = (i + 1) & m_slotMask) {
    if (m_slots[i].keyed != n.keyed) continue;
    Node& first = At(m_slots[i].node);
    if (!SameKey(&first.entry.key, &n.entry.key)) continue;
    // The node is the newest of its bucket, so of its key's entries too.
    At(first.newest).twin = node;
    first.newest = node;
    return;
  }
  m_slots[i] = {n.keyed, node};
  ++m_slotsUsed;
}

void CDS_Map::IndexGrow() {
  uint64_t size = m_slots == nullptr ? kFirstSlots : (m_slotMask + 1ull) * 2;
  if (size * sizeof(Slot) > kLargestBlock) MemoryManager_OutOfMemory();
  Slot* old = m_slots;
  uint64_t oldSize = old != nullptr ? m_slotMask + 1ull : 0;
  m_slots = static_cast<Slot*>(MEM_ALLOC(static_cast<uint32_t>(size * sizeof(Slot)), false));
  m_slotMask = static_cast<uint32_t>(size - 1);
  for (uint64_t i = 0; i < size; ++i) m_slots[i].node = -1;
  // Slots hold distinct keys, so their order within a run means nothing.
  for (uint64_t k = 0; k < oldSize; ++k) {
    if (old[k].node < 0) continue;
    uint32_t i = old[k].keyed & m_slotMask;
    while (m_slots[i].node >= 0) i = (i + 1) & m_slotMask;
    m_slots[i] = old[k];
  }
  MemoryManager_Free(old);
}

void CDS_Map::IndexRemove(int32_t node) {
  const Node& n = At(node);
  uint32_t i = n.keyed & m_slotMask;
  while (m_slots[i].node != node) i = (i + 1) & m_slotMask;
  if (n.twin >= 0) {  // the key's next entry becomes its first
    At(n.twin).newest = n.newest;
    m_slots[i].node = n.twin;
    return;
  }
  uint32_t j = i;
  for (;;) {
    j = (j + 1) & m_slotMask;
    if (m_slots[j].node < 0) break;
    uint32_t home = m_slots[j].keyed & m_slotMask;
    // The entry at j may move back to i unless its home lies cyclically within (i, j].
    bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
    if (!stays) {
      m_slots[i] = m_slots[j];
      i = j;
    }
  }
  m_slots[i].node = -1;
  --m_slotsUsed;
}

int32_t CDS_Map::FindFirstOfKey(const ScriptValue* key, uint32_t keyed) const {
  if (m_slots == nullptr) return -1;
  for (uint32_t i = keyed & m_slotMask; m_slots[i].node >= 0; i = (i + 1) & m_slotMask) {
    if (m_slots[i].keyed == keyed && SameKey(&At(m_slots[i].node).entry.key, key)) return m_slots[i].node;
  }
  return -1;
}

int32_t CDS_Map::FindNode(const ScriptValue* key, uint32_t keyed) const {
  int32_t node = FindFirstOfKey(key, keyed);
  // Texts that are the same key are equal; reals of the same bits are not when one is a NaN.
  if (node < 0 || key->kind == kValueString || ScriptValue_Equal(&At(node).entry.key, key)) return node;
  return -1;
}

// ---------------------------------------------------------------------------------------------------------
// The bucket directory

void CDS_Map::DirectoryBuild() {
  if (m_mask < kDenseBuckets) {
    m_newest = static_cast<int32_t*>(MEM_ALLOC((m_mask + 1) * static_cast<uint32_t>(sizeof(int32_t)), true));
    m_bits.Init(m_mask + 1);
  } else {
    m_sparse = new std::map<uint32_t, int32_t>();
  }
  m_hasDirectory = true;
  for (int32_t node = m_first; node >= 0; node = At(node).next) DirectorySet(BucketOf(node), node);
}

void CDS_Map::DirectoryFree() {
  MemoryManager_Free(m_newest);
  m_newest = nullptr;
  m_bits.Free();
  delete m_sparse;
  m_sparse = nullptr;
  m_hasDirectory = false;
}

int32_t CDS_Map::DirectoryNewest(uint32_t bucket) const {
  if (m_newest != nullptr) return m_newest[bucket] - 1;
  auto found = m_sparse->find(bucket);
  return found != m_sparse->end() ? found->second : -1;
}

void CDS_Map::DirectorySet(uint32_t bucket, int32_t node) {
  if (m_newest != nullptr) {
    if (m_newest[bucket] == 0) m_bits.Set(bucket);
    m_newest[bucket] = node + 1;
  } else {
    (*m_sparse)[bucket] = node;
  }
}

void CDS_Map::DirectoryClear(uint32_t bucket) {
  if (m_newest != nullptr) {
    m_newest[bucket] = 0;
    m_bits.Clear(bucket);
  } else {
    m_sparse->erase(bucket);
  }
}

int64_t CDS_Map::DirectoryBelow(uint32_t bucket) const {
  if (m_newest != nullptr) return m_bits.Below(bucket);
  auto above = m_sparse->lower_bound(bucket);
  if (above == m_sparse->begin()) return -1;
  return std::prev(above)->first;
}

// ---------------------------------------------------------------------------------------------------------
// Operations

MapEntry* CDS_Map::Find(const ScriptValue* key) {
  int32_t node = FindNode(key, IndexHash(key));
  return node >= 0 ? &At(node).entry : nullptr;
}

bool CDS_Map::Add(const ScriptValue* key, const ScriptValue* value) {
  uint32_t keyed = IndexHash(key);
  if (FindNode(key, keyed) >= 0) return false;
  InsertCopy(key, value, DsMap_KeyHash(key), keyed);
  return true;
}

void CDS_Map::Set(const ScriptValue* key, const ScriptValue* value, ScriptValue* oldValue) {
  uint32_t keyed = IndexHash(key);
  int32_t node = FindNode(key, keyed);
  if (node < 0) {
    if (oldValue != nullptr) ScriptValue_CopyFresh(oldValue, value);
    InsertCopy(key, value, DsMap_KeyHash(key), keyed);
    return;
  }
  MapEntry& entry = At(node).entry;
  if (oldValue != nullptr) ScriptValue_CopyFresh(oldValue, &entry.value);
  // The new key is the same key (SameKey), so the entry keeps its place and its twins.
  bool hadFlags = entry.key.kind != kValueString && (entry.key.kind & kValueKindMask) == kValueString;
  ScriptValue_Copy(&entry.key, key);
  ScriptValue_Copy(&entry.value, value);
  bool hasFlags = entry.key.kind != kValueString && (entry.key.kind & kValueKindMask) == kValueString;
  m_textKeysWithFlags += static_cast<int32_t>(hasFlags) - static_cast<int32_t>(hadFlags);
}

bool CDS_Map::Replace(const ScriptValue* key, const ScriptValue* value) {
  uint32_t keyed = IndexHash(key);
  int32_t node = FindNode(key, keyed);
  if (node < 0) {
    InsertCopy(key, value, DsMap_KeyHash(key), keyed);
    return false;
  }
  ScriptValue_Copy(&At(node).entry.value, value);
  return true;
}

bool CDS_Map::Delete(const ScriptValue* key) {
  int32_t node = FindNode(key, IndexHash(key));
  if (node < 0) return false;
  Remove(node);
  return true;
}

void CDS_Map::DestroyNested() {
  // The owned structures go in iteration order; a quick look in pool order finds whether there are any. A
  // busy map is being destroyed by the walk that reached it, which has destroyed what it owns already.
  bool anyMarked = false;
  for (int32_t node = 0; node < m_nodeHigh && !anyMarked && !busy; ++node)
    anyMarked = Ds_IsNestedMark(&At(node).entry.value);
  if (anyMarked) Ds_DestroyOwned(this, kDsMap);
  RemoveAll();
}

void CDS_Map::Copy(const CDS_Map* source) {
  if (source == this) return;
  RemoveAll();
  if (source == nullptr) return;
  for (int32_t node = source->m_first; node >= 0; node = source->At(node).next) {
    const MapEntry& e = source->At(node).entry;
    // This map's own bucket count decides where the copy goes.
    InsertCopy(&e.key, &e.value, source->At(node).hash, source->At(node).keyed);
  }
}

bool CDS_Map::WalkMatches(const ScriptValue* key, const ScriptValue* entryKey) const {
  if (key->kind != (entryKey->kind & kValueKindMask)) return false;
  switch (key->kind) {
    case kValueReal: return key->real == entryKey->real;
    case kValueString: return TextBytesEqual(key->text, entryKey->text);
    default: return ScriptValue_Equal(key, entryKey);
  }
}

// Whether node a comes before node b in iteration order.
bool CDS_Map::Precedes(int32_t a, int32_t b) const {
  if (BucketOf(a) != BucketOf(b)) return BucketOf(a) < BucketOf(b);
  for (int32_t node = At(a).next; node >= 0 && BucketOf(node) == BucketOf(a); node = At(node).next)
    if (node == b) return true;
  return false;
}

int32_t CDS_Map::FindWalkNode(const ScriptValue* key) const {
  // Texts and reals are found through the index: keys equal by the walk rule are one key to it, so the
  // first entry of that key is the first match. Two keys the rule takes as equal the index keeps apart: the
  // reals 0 and -0, and a null text and the empty one; the earlier first entry of the two is the match.
  auto firstOf = [this, key](const ScriptValue* same) -> int32_t {
    int32_t node = FindFirstOfKey(same, IndexHash(same));
    return node >= 0 && WalkMatches(key, &At(node).entry.key) ? node : -1;
  };
  auto earlier = [this](int32_t a, int32_t b) -> int32_t {
    if (a < 0 || b < 0) return a >= 0 ? a : b;
    return Precedes(a, b) ? a : b;
  };
  if (key->kind == kValueReal) {
    if (std::isnan(key->real)) return -1;
    if (key->real != 0) return firstOf(key);
    ScriptValue plus, minus;
    ScriptValue_InitReal(&plus, 0.0);
    ScriptValue_InitReal(&minus, -0.0);
    return earlier(firstOf(&plus), firstOf(&minus));
  }
  if (key->kind == kValueString && m_textKeysWithFlags == 0) {
    if (ScriptText_Length(key->text) != 0) return firstOf(key);
    ScriptValue none, empty;
    ScriptValue_InitText(&none, nullptr);
    ScriptValue_InitText(&empty, ScriptText_CreateN("", 0));
    int32_t node = earlier(firstOf(&none), firstOf(&empty));
    ScriptValue_Free(&empty);
    return node;
  }
  for (int32_t node = m_first; node >= 0; node = At(node).next)
    if (WalkMatches(key, &At(node).entry.key)) return node;
  return -1;
}

MapEntry* CDS_Map::FindNext(const ScriptValue* key) {
  int32_t node = FindWalkNode(key);
  if (node < 0 || At(node).next < 0) return nullptr;
  return &At(At(node).next).entry;
}

MapEntry* CDS_Map::FindPrevious(const ScriptValue* key) {
  int32_t node = FindWalkNode(key);
  if (node < 0 || At(node).prev < 0) return nullptr;
  return &At(At(node).prev).entry;
}

bool CDS_Map::AddPair(const char* key, double real, const char* text) {
  ScriptValue k, v;
  ScriptValue_InitString(&k, key);
  if (text != nullptr)
    ScriptValue_InitString(&v, text);
  else
    ScriptValue_InitReal(&v, real);
  bool added = Add(&k, &v);
  ScriptValue_Free(&k);
  ScriptValue_Free(&v);
  return added;
}

// ---------------------------------------------------------------------------------------------------------
// Text form

const char* CDS_Map::Write() const {
  std::string out;
  for (int32_t node = m_first; node >= 0; node = At(node).next) {
    const MapEntry& e = At(node).entry;
    if (node != m_first) out.push_back(',');
    out.push_back(static_cast<char>('0' + 2 * (e.value.kind == kValueString) + (e.key.kind == kValueString)));
    out.push_back(':');
    AppendField(&out, &e.key);
    out.push_back(':');
    AppendField(&out, &e.value);
  }
  return out.empty() ? nullptr : ScriptText_CreateN(out.data(), static_cast<uint32_t>(out.size()));
}

bool CDS_Map::Read(const char* text) {
  CDS_Map read(BucketCount());
  VMLongLoop loop(kReadBytesPerLook);
  const char* p = text != nullptr ? text : "";
  while (*p != '\0') {
    const char* entryStart = p;
    char flag = *p++;
    if (flag < '0' || flag > '3' || *p++ != ':') return false;
    ScriptValue key, value;
    if (!ReadField(&p, (flag & 1) != 0, &key)) return false;
    if (*p != ':') {
      ScriptValue_Free(&key);
      return false;
    }
    ++p;
    if (!ReadField(&p, (flag & 2) != 0, &value)) {
      ScriptValue_Free(&key);
      return false;
    }
    if (*p == ':') {
      ScriptValue_Free(&key);
      ScriptValue_Free(&value);
      return false;
    }
    // A text that repeats a key gives two entries, as the form was always read.
    int32_t node = read.NewNode();
    read.At(node).entry.key = key;
    read.At(node).entry.value = value;
    read.At(node).hash = DsMap_KeyHash(&key);
    read.At(node).keyed = IndexHash(&key);
    read.Insert(node);
    if (*p == ',') ++p;
    // A long text gives way to the shut-down signal, the map left as it was.
    if (loop.Ending(static_cast<uint32_t>(p - entryStart))) return false;
  }
  RemoveAll();
  SwapContents(&read);
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Engine-side helpers

int32_t DsMap_NewSlot() { return Ds_NewSlot(kDsMap); }

bool DsMap_AddReal(int32_t id, const char* key, double value) {
  CDS_Map* map = DsMap_Get(id);
  return map != nullptr && map->AddPair(key, value, nullptr);
}

bool DsMap_AddString(int32_t id, const char* key, const char* value) {
  CDS_Map* map = DsMap_Get(id);
  return map != nullptr && map->AddPair(key, 0, value != nullptr ? value : "");
}

int32_t DsMap_CreateFromPairArray(int32_t n, const DsMapPair* pairs) {
  auto* map = new CDS_Map();
  for (int32_t i = 0; i < n; ++i) map->AddPair(pairs[i].key, pairs[i].real, pairs[i].text);
  return StoreNewMap(map);
}

int32_t DsMap_CreateFromPairs(int32_t n, ...) {
  auto* map = new CDS_Map();
  va_list args;
  va_start(args, n);
  for (int32_t i = 0; i < n; ++i) {
    const char* key = va_arg(args, const char*);
    double real = va_arg(args, double);
    const char* text = va_arg(args, const char*);
    map->AddPair(key, real, text);
  }
  va_end(args);
  return StoreNewMap(map);
}

bool DsMap_DestroyIfSame(int32_t id, uint32_t serial) {
  CDS_Base* map = Ds_Get(kDsMap, id);
  if (map == nullptr || map->serial != serial) return false;
  return Ds_Destroy(kDsMap, id);
}
