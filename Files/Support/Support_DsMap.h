// CDS_Map, the script language's key-to-value map and the form in which every asynchronous result reaches a
// game, with its text form.
//
// Iteration order is what games observe (ds_map_find_first/next, the text form, JSON): the entries sorted by
// bucket (the key hash AND (bucket count - 1); 4096 buckets unless the map was made with another count),
// oldest first within a bucket. The storage behind it is built for speed rather than shaped like that
// table: the entries live in one pool, linked in iteration order; an open-addressing index finds a key in
// one short probe however many entries share a bucket; and once a map holds more than a handful of entries
// a per-bucket directory finds where a new entry goes in that order. Small maps, the usual asynchronous
// event maps, carry no per-bucket array at all.
//
// The index is not on the CRC-32, which four chosen bytes of a key steer to any value: keys of one CRC
// would make one long probe run, and every operation walk it. It is on a keyed hash of the same bytes
// (KeyedHash_Buffer, secret to the run), with one slot per distinct key: the entries of one key, which a
// map text may repeat any number of times, are linked to each other in iteration order behind the first
// of them, which the slot names: a repeated key costs no more than distinct ones.
//
// Entries never move: an entry pointer handed out (Find, FindFirst, ...) stays valid until that entry is
// removed.
#pragma once

#include <cstdint>
#include <map>

#include "Files/Support/Support_Data_Structures.h"

struct MapEntry {
  ScriptValue key;
  ScriptValue value;
};

// The key hash: the CRC-32 (no final inversion) of a text key's bytes when its kind word is exactly a text,
// else of the 8 payload bytes.
uint32_t DsMap_KeyHash(const ScriptValue* key);

class CDS_Map : public CDS_Base {
 public:
  static constexpr int32_t kDefaultBuckets = 4096;

  CDS_Map() : CDS_Map(kDefaultBuckets) {}
  // A bucket count below 1 gives the default; the bucket of a key is its hash AND (count - 1), so a count
  // that is not a power of two leaves some buckets unused, as stored maps expect.
  explicit CDS_Map(int32_t bucketCount);
  static CDS_Map* ConstructSized(int32_t bucketCount) { return new CDS_Map(bucketCount); }
  ~CDS_Map();
  CDS_Map(const CDS_Map&) = delete;
  CDS_Map& operator=(const CDS_Map&) = delete;

  // The first entry in iteration order whose key has the key's hash and is equal by ScriptValue_Equal.
  MapEntry* Find(const ScriptValue* key);
  bool Exists(const ScriptValue* key) { return Find(key) != nullptr; }
  // A new entry with copies of key and value, unless an equal key exists (then nothing; false).
  bool Add(const ScriptValue* key, const ScriptValue* value);
  // Overwrites key and value of the entry with an equal key (its old value copied to oldValue first), or
  // adds the pair (oldValue then receives a copy of the new value). oldValue is raw storage or null.
  void Set(const ScriptValue* key, const ScriptValue* value, ScriptValue* oldValue);
  // Replaces the value of an equal key (true), or adds the pair (false).
  bool Replace(const ScriptValue* key, const ScriptValue* value);
  // Removes the first entry with an equal key; a nested structure its value owns stays alive.
  bool Delete(const ScriptValue* key);
  int32_t Size() const { return m_count; }
  bool IsEmpty() const { return m_count == 0; }
  int32_t BucketCount() const { return static_cast<int32_t>(m_mask) + 1; }
  // ds_map_clear: destroys every list and map the values own, then removes every entry.
  void DestroyNested();
  // Removes every entry without honouring marks, then adds copies of the source's entries in its order.
  // Copying a map onto itself changes nothing.
  void Copy(const CDS_Map* source);

  MapEntry* FindFirst() { return m_first >= 0 ? &At(m_first).entry : nullptr; }
  MapEntry* FindLast() { return m_last >= 0 ? &At(m_last).entry : nullptr; }
  // The entry after (before) the first entry whose key matches by the walk rule: the key's whole kind word
  // equals the entry key's kind, reals exactly equal, texts byte for byte, other kinds by ScriptValue_Equal.
  MapEntry* FindNext(const ScriptValue* key);
  MapEntry* FindPrevious(const ScriptValue* key);

  // Add with a text key and the text value when one is given, else the real.
  bool AddPair(const char* key, double real, const char* text);

  // The text form: per entry "flag:key:value", joined by ","; a new script text, null for an empty map.
  const char* Write() const;
  // Replaces every entry (marks not honoured) with those of a text form. A text that is not a well-formed
  // form (a flag outside 0..3, a missing separator, an odd or non-hexadecimal digit, a real of more than
  // 16 digits, a text holding a zero byte) gives false and leaves the map as it was, as does a read that
  // the shut-down signal cuts short (counted as a cut, VMLongLoop).
  bool Read(const char* text);

  // Iteration by node: First() gives the first node, Next the following one, -1 at the end.
  int32_t FirstNode() const { return m_first; }
  int32_t NextNode(int32_t node) const { return At(node).next; }
  MapEntry* EntryOf(int32_t node) { return &At(node).entry; }
  const MapEntry* EntryOf(int32_t node) const { return &At(node).entry; }

 private:
  struct Node {
    MapEntry entry;
    uint32_t hash;   // the CRC-32 key hash: the bucket, and so the place in iteration order
    uint32_t keyed;  // the index hash
    int32_t prev;    // iteration order; -1 at the ends
    int32_t next;    // iteration order; the free list's link while the node is unused
    int32_t twin;    // the next entry of the same key in iteration order; -1 for the newest
    int32_t newest;  // in the first entry of a key: the newest entry of that key
  };
  struct Slot {
    uint32_t keyed;
    int32_t node;  // the first entry of one key; -1: empty
  };
  // Non-empty buckets, as bits in levels of 64 so that the nearest non-empty bucket below one is a few word
  // scans away.
  struct BucketBits {
    uint64_t* words[4] = {};
    int32_t levels = 0;
    void Init(uint32_t buckets);
    void Free();
    void Set(uint32_t bucket);
    void Clear(uint32_t bucket);
    int64_t Below(uint32_t bucket) const;
  };

  // The pool: chunk k holds kFirstChunk << k nodes, so node i lives in chunk log2(i / kFirstChunk + 1).
  static constexpr int32_t kFirstChunk = 8;
  static constexpr int32_t kChunkCount = 24;
  static int32_t ChunkOf(uint32_t node) { return 31 - __builtin_clz(node / kFirstChunk + 1); }
  Node& At(int32_t node) const {
    int32_t k = ChunkOf(static_cast<uint32_t>(node));
    return m_chunks[k][static_cast<uint32_t>(node) - ((static_cast<uint32_t>(kFirstChunk) << k) - kFirstChunk)];
  }
  uint32_t BucketOf(int32_t node) const { return At(node).hash & m_mask; }
  // The first entry of the key that is the same as key (SameKey), whatever ScriptValue_Equal says of them.
  int32_t FindFirstOfKey(const ScriptValue* key, uint32_t keyed) const;
  // FindFirstOfKey when that entry's key is equal to key by ScriptValue_Equal, else -1.
  int32_t FindNode(const ScriptValue* key, uint32_t keyed) const;
  int32_t FindWalkNode(const ScriptValue* key) const;
  bool WalkMatches(const ScriptValue* key, const ScriptValue* entryKey) const;
  bool Precedes(int32_t a, int32_t b) const;
  int32_t NewNode();
  // Links a node whose entry and hashes are set: as the newest of its bucket, without looking for an equal
  // key (it becomes the newest entry of its key).
  void Insert(int32_t node);
  // Unlinks a node that is the first entry of its key (as FindNode gives).
  void Remove(int32_t node);
  void InsertCopy(const ScriptValue* key, const ScriptValue* value, uint32_t hash, uint32_t keyed);
  void RemoveAll();
  void SwapContents(CDS_Map* other);

  void IndexInsert(int32_t node);
  void IndexRemove(int32_t node);
  void IndexGrow();

  void DirectoryBuild();
  void DirectoryFree();
  int32_t DirectoryNewest(uint32_t bucket) const;
  void DirectorySet(uint32_t bucket, int32_t node);
  void DirectoryClear(uint32_t bucket);
  int64_t DirectoryBelow(uint32_t bucket) const;

  uint32_t m_mask;
  int32_t m_count = 0;
  int32_t m_first = -1;
  int32_t m_last = -1;
  int32_t m_textKeysWithFlags = 0;  // keys hashed by their pointer bits, which only a walk can find by text

  Node* m_chunks[kChunkCount] = {};
  int32_t m_nodeCapacity = 0;
  int32_t m_nodeHigh = 0;  // nodes ever handed out; those below that are in use or on the free list
  int32_t m_freeNode = -1;

  Slot* m_slots = nullptr;
  uint32_t m_slotMask = 0;  // slot count - 1; no slots while m_slots is null
  int32_t m_slotsUsed = 0;  // distinct keys

  bool m_hasDirectory = false;
  int32_t* m_newest = nullptr;  // dense: per bucket the newest node + 1, 0 for an empty bucket
  BucketBits m_bits;
  std::map<uint32_t, int32_t>* m_sparse = nullptr;  // bucket counts too large for a dense directory
};

// Walks a map in iteration order.
class MapHashIterator {
 public:
  explicit MapHashIterator(CDS_Map* map) : m_map(map), m_node(map->FirstNode()) {}
  // The current entry, then moves on; null at the end.
  MapEntry* Next() {
    if (m_node < 0) return nullptr;
    MapEntry* entry = m_map->EntryOf(m_node);
    m_node = m_map->NextNode(m_node);
    return entry;
  }

 private:
  CDS_Map* m_map;
  int32_t m_node;
};

// The id a new map will take (the lowest free one); the caller stores the map there.
int32_t DsMap_NewSlot();
// A new map in the lowest free id holding, in order, each triple's text key with its text value when the
// text is given, else its real (the first of equal keys wins); the map is complete before it takes its id.
// The triples follow n as (const char* key, double real, const char* text); the real must be passed as a
// double (1.0, not 1).
int32_t DsMap_CreateFromPairs(int32_t n, ...);
struct DsMapPair {
  const char* key;
  double real;
  const char* text;
};
int32_t DsMap_CreateFromPairArray(int32_t n, const DsMapPair* pairs);
// Adds a real (text) under a text key with CDS_Map::Add; false when added nothing or no such map exists.
bool DsMap_AddReal(int32_t id, const char* key, double value);
bool DsMap_AddString(int32_t id, const char* key, const char* value);
// Destroys the map under id only while it is the same map (its serial); true when it did.
bool DsMap_DestroyIfSame(int32_t id, uint32_t serial);
