// The ds_map built-ins, the engine's map entry points and the machine-bound map file.
//
// A machine-bound file is 80 lower-case hexadecimal digits of proof, then the Base64 of the map's JSON text
// with its zero byte. The proof is two SHA-1 digests over the machine identity with three digits mixed in
// at a position the identity itself picks; the index and the two mixing values below are this format's
// constants: files are accepted only by a runner with the same ones.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_Json.h"
#include "Files/Function/Kest_FunctionsM.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/IO/LoadSave_Async.h"
#include "Files/Support/Support_Digest.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsSequence.h"
#include "Platform/MemoryManager.h"

namespace {

using Result = ScriptValue*;
using Args = const BuiltInArgs&;

// Index of the identity character that chooses where the digits go in. DsMap_SecureProof reduces
// it by the identity's length, so an identity of fewer than six characters still works.
constexpr int32_t kProofIndex = 5;
// Used when the insertion position is odd; kProofMixEven is used when it is even. Changing either
// one makes files saved earlier fail the comparison in F_DsMapSecureLoad.
constexpr int32_t kProofMixOdd = 0x5B;
constexpr int32_t kProofMixEven = 0xA6;
// Ten 32-bit digest words at eight hexadecimal digits each. Buffers for the proof need one more
// byte for the closing zero.
constexpr size_t kProofLength = 80;

// Looks at argument 0 only, so F_DsMapCopy calls Ds_ArgContainer itself for its source. A null
// return means there is no such map, and callers stop there.
CDS_Map* MapArg(Args a) { return static_cast<CDS_Map*>(Ds_ArgContainer(kDsMap, a, 0)); }

// The value of an add_list/add_map call: a real naming a live list (map), marked as owned; false after the
// report when it is not one.
bool NestedValue(const ScriptValue* arg, bool map, ScriptValue* out) {
  // The kind is tested before the number is read, so a string or other value fails without being
  // treated as an id. The id is truncated: 3.9 names container 3.
  bool live =
      (arg->kind & kValueKindMask) == kValueReal && Ds_Exists(map ? kDsMap : kDsList, Real_TruncInt32(arg->real));
  if (!live) {
    Error_Runtime(map ? "Invalid map index for value" : "Invalid list index for value", false);
    return false;
  }
  *out = *arg;  // a bit copy of a real
  // The ownership mark goes on the copy. The script's own argument stays an ordinary number.
  Ds_SetNestedMark(out, map);
  return true;
}

void AddNested(ScriptValue* result, Args a, bool map) {
  if (!Ds_HasArguments(a, 3)) return;
  CDS_Map* m = MapArg(a);
  ScriptValue v;
  // The tests run in this order, so a missing map ends the call before the nested value is
  // examined. v has no value until NestedValue returns true and must not be read before that.
  if (m == nullptr || !NestedValue(&a.Values()[2], map, &v)) return;
  ScriptValue_InitReal(result, m->Add(&a.Values()[1], &v) ? 1 : 0);
}

// Same checks as AddNested, but it ends in Replace, and the 1 or 0 returned is Replace's own
// answer.
void ReplaceNested(ScriptValue* result, Args a, bool map) {
  if (!Ds_HasArguments(a, 3)) return;
  CDS_Map* m = MapArg(a);
  ScriptValue v;
  if (m == nullptr || !NestedValue(&a.Values()[2], map, &v)) return;
  ScriptValue_InitReal(result, m->Replace(&a.Values()[1], &v) ? 1 : 0);
}

// Turns a map entry into a script result. Undefined stands for no entry, which is how a script
// walking the keys learns that it has reached the end.
void ResultKey(ScriptValue* result, const MapEntry* entry) {
  if (entry != nullptr)
    ScriptValue_Copy(result, &entry->key);
  else
    ScriptValue_InitUndefined(result);
}

// A posted event's map once the event is over: only the map that was posted, an id outside the table
// reported as ds_map_destroy reports it.
void ReleasePostedMap(int32_t id, uint32_t serial) {
  // An id inside the table goes through the serial check, because an event may destroy the map and
  // a new one may take the same slot. If map 4 was posted and id 4 now belongs to another map, the
  // serials differ and the new map is left alone.
  if (id < 0 || id >= g_DsTables[kDsMap].count)
    DsMap_Destroy(id);
  else
    DsMap_DestroyIfSame(id, serial);
}
// The variable exists for its initializer: the comma expression installs the callback during
// static initialization and then yields true. The attribute keeps the compiler from warning about
// a variable that is not read.
[[maybe_unused]] const bool g_PostedMapReleaseInstalled = (Async_SetPostedMapRelease(ReleasePostedMap), true);

// ---------------------------------------------------------------------------------------------------------
// Built-ins

void F_DsMapCreate(Result result, Args a) {
  // An optional bucket count, truncated; the map uses it as a mask (count - 1).
  auto* map = a.Count() >= 1 ? new CDS_Map(Real_TruncInt32(a.Values()[0].real)) : new CDS_Map();
  const int32_t id = DsMap_NewSlot();
  // The map is stored under the id before that id is returned, so the script gets a number that
  // already names a map.
  Ds_Store(kDsMap, id, map);
  ScriptValue_InitReal(result, id);
}
void F_DsMapDestroy(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  int32_t id = Ds_ArgRound(a, 0);
  // Out of range and empty are kept apart: an id outside the table is reported, while one inside
  // it whose map is already gone passes in silence. ds_grid_destroy differs, as it reports
  // whenever Ds_Destroy returns false.
  if (id < 0 || id >= g_DsTables[kDsMap].count)
    Ds_ReportMissing();
  else
    Ds_Destroy(kDsMap, id);  // an empty slot is passed over
}
void F_DsMapClear(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  if (CDS_Map* m = MapArg(a)) m->DestroyNested();
}
void F_DsMapCopy(Result result, Args a) {
  if (!Ds_HasArguments(a, 2)) return;
  CDS_Map* m = MapArg(a);
  if (m == nullptr) return;
  // The destination is argument 0 and has been found by now; the source is looked up second.
  if (auto* source = static_cast<CDS_Map*>(Ds_ArgContainer(kDsMap, a, 1))) m->Copy(source);
}
void F_DsMapSize(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  if (CDS_Map* m = MapArg(a)) ScriptValue_InitReal(result, m->Size());
}
void F_DsMapEmpty(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  if (CDS_Map* m = MapArg(a)) ScriptValue_InitReal(result, m->IsEmpty() ? 1 : 0);
}
void F_DsMapAdd(Result result, Args a) {
  if (!Ds_HasArguments(a, 3)) return;
  // The value goes in as given. A real that happens to equal a list id is stored without the
  // ownership mark that AddNested would put on it.
  if (CDS_Map* m = MapArg(a)) ScriptValue_InitReal(result, m->Add(&a.Values()[1], &a.Values()[2]) ? 1 : 0);
}
void F_DsMapSet(Result result, Args a) {
  if (!Ds_HasArguments(a, 3)) return;
  // The null says that the value being replaced is not wanted; F_DsMapSetPost passes a place for
  // it.
  if (CDS_Map* m = MapArg(a)) m->Set(&a.Values()[1], &a.Values()[2], nullptr);
}
void F_DsMapSetPre(Result result, Args a) {
  if (!Ds_HasArguments(a, 3)) return;
  ScriptValue_Copy(result, &a.Values()[2]);  // before anything else, so also for a bad id
  if (CDS_Map* m = MapArg(a)) m->Set(&a.Values()[1], &a.Values()[2], nullptr);
}
void F_DsMapSetPost(Result result, Args a) {
  if (!Ds_HasArguments(a, 3)) return;
  if (CDS_Map* m = MapArg(a)) {
    ScriptValue old;
    m->Set(&a.Values()[1], &a.Values()[2], &old);
    // The result's old contents are released first, then the value is moved in by plain
    // assignment. old is not freed afterwards, because the result now holds whatever it referred
    // to.
    ScriptValue_Free(result);
    *result = old;  // as stored, marks included
  }
}
void F_DsMapAddList(Result result, Args a) { AddNested(result, a, false); }
void F_DsMapAddMap(Result result, Args a) { AddNested(result, a, true); }
void F_DsMapReplace(Result result, Args a) {
  if (!Ds_HasArguments(a, 3)) return;
  if (CDS_Map* m = MapArg(a)) ScriptValue_InitReal(result, m->Replace(&a.Values()[1], &a.Values()[2]) ? 1 : 0);
}
void F_DsMapReplaceList(Result result, Args a) { ReplaceNested(result, a, false); }
void F_DsMapReplaceMap(Result result, Args a) { ReplaceNested(result, a, true); }
void F_DsMapDelete(Result result, Args a) {
  if (!Ds_HasArguments(a, 2)) return;
  if (CDS_Map* m = MapArg(a)) m->Delete(&a.Values()[1]);
}
void F_DsMapExists(Result result, Args a) {
  if (!Ds_HasArguments(a, 2)) return;
  if (CDS_Map* m = MapArg(a)) ScriptValue_InitReal(result, m->Exists(&a.Values()[1]) ? 1 : 0);
}
// A missing key gives undefined, but a missing map leaves the result as it came in. The ownership
// marks are stripped so that the script receives a plain number for a nested list or map, unlike
// the old value from ds_map_set_post.
void F_DsMapFindValue(Result result, Args a) {
  if (!Ds_HasArguments(a, 2)) return;
  if (CDS_Map* m = MapArg(a)) {
    MapEntry* e = m->Find(&a.Values()[1]);
    if (e != nullptr)
      Ds_ResultWithoutMarks(result, &e->value);
    else
      ScriptValue_InitUndefined(result);
  }
}
void F_DsMapFindPrevious(Result result, Args a) {
  if (!Ds_HasArguments(a, 2)) return;
  // The step comes from the key the script passes, not from a stored cursor, so a walk keeps no
  // state between calls.
  if (CDS_Map* m = MapArg(a)) ResultKey(result, m->FindPrevious(&a.Values()[1]));
}
void F_DsMapFindNext(Result result, Args a) {
  if (!Ds_HasArguments(a, 2)) return;
  if (CDS_Map* m = MapArg(a)) ResultKey(result, m->FindNext(&a.Values()[1]));
}
void F_DsMapFindFirst(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  if (CDS_Map* m = MapArg(a)) ResultKey(result, m->FindFirst());
}
void F_DsMapFindLast(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  if (CDS_Map* m = MapArg(a)) ResultKey(result, m->FindLast());
}
void F_DsMapWrite(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  if (CDS_Map* m = MapArg(a)) {
    ScriptValue_Free(result);
    ScriptValue_InitText(result, m->Write());
  }
}
void F_DsMapRead(Result result, Args a) {
  if (!Ds_HasArguments(a, 2)) return;
  DsReadArguments read = Ds_ReadArguments(a);  // checks the kinds; the map's id is rounded
  (void)read.id;
  // Ds_ReadArguments supplies the text alone; the map itself comes from argument 0 through MapArg.
  if (CDS_Map* m = MapArg(a)) m->Read(read.text);
}

void F_DsMapSecureSave(Result result, Args a) {
  if (!Ds_HasArguments(a, 2)) return;
  CDS_Map* m = MapArg(a);
  // The name is fetched before the null test, so this step runs for a missing map as well.
  const char* name = Code_Function_GetString(a.Values(), 1);
  if (m == nullptr) return;
  char proof[kProofLength + 1];
  DsMap_SecureProof(Kest_FunctionsM_GetMachineId().c_str(), proof);
  std::string json;
  // The JSON writer takes the map's id, not the pointer. The id is rounded again here, and m has
  // already shown that the map exists.
  Json_MapToText(Ds_ArgRound(a, 0), &json);
  // The JSON text goes into the Base64 with its zero byte.
  std::vector<char> file(kProofLength + 4 * ((json.size() + 1 + 2) / 3) + 1);
  // For the JSON text {} there are 3 bytes with the zero, which make 4 Base64 characters, so the
  // buffer is 80 + 4 + 1 = 85 bytes. The proof's own closing zero is not copied, and the Base64
  // starts right at offset 80.
  std::memcpy(file.data(), proof, kProofLength);
  Base64_Encode(json.c_str(), static_cast<uint32_t>(json.size() + 1), file.data() + kProofLength);
  // The spare last byte of the buffer stays out of the file, so the 85-byte buffer of the example
  // is saved as 84 bytes.
  LoadSave_SaveFile(name, file.data(), static_cast<int32_t>(file.size() - 1));
}

void F_DsMapSecureLoad(Result result, Args a) {
  // Set before anything can fail, so a missing argument, an unreadable file and a proof that does
  // not match give -1 alike.
  ScriptValue_InitReal(result, -1);
  if (!Ds_HasArguments(a, 1)) return;
  int32_t size = 0;
  uint8_t* bytes = LoadSave_LoadFromSaveArea(Code_Function_GetString(a.Values(), 0), &size);
  if (bytes == nullptr) return;
  char proof[kProofLength + 1];
  DsMap_SecureProof(Kest_FunctionsM_GetMachineId().c_str(), proof);
  // The length test must come first, or the comparison would read past the end of a file shorter
  // than the proof.
  if (static_cast<size_t>(size) >= kProofLength && std::memcmp(bytes, proof, kProofLength) == 0) {
    // The block ends with a zero byte after the file's bytes, so the Base64 text is terminated.
    const char* base64 = reinterpret_cast<const char*>(bytes) + kProofLength;
    // Each full group of four characters decodes to three bytes, and the extra 4 covers a partial
    // group lost in the division. An 84-byte file leaves 4 characters, giving room for 7 bytes
    // where 3 are needed. The vector starts out zeroed.
    int32_t room = (size - static_cast<int32_t>(kProofLength)) / 4 * 3 + 4;
    std::vector<uint8_t> json(static_cast<size_t>(room));
    Base64_Decode(base64, room, json.data(), true);
    ScriptValue_InitReal(result, Json_TextToMap(reinterpret_cast<const char*>(json.data()), -1));
  }
  // The loaded block belongs to this function. The returns above happen before it exists or when
  // it is null, so this one release covers both a matching and a failed proof.
  MemoryManager_Free(bytes);
}

}  // namespace

void Function_DsMap_Register() {
  // The numbers agree with the counts that the handlers test. ds_map_create is entered with 0
  // because its bucket count is optional and it looks at the count itself.
  static const BuiltInRegistration kEntries[] = {
      {"ds_map_create", Function_Bind<F_DsMapCreate>, 0},
      {"ds_map_destroy", Function_Bind<F_DsMapDestroy>, 1},
      {"ds_map_clear", Function_Bind<F_DsMapClear>, 1},
      {"ds_map_copy", Function_Bind<F_DsMapCopy>, 2},
      {"ds_map_size", Function_Bind<F_DsMapSize>, 1},
      {"ds_map_empty", Function_Bind<F_DsMapEmpty>, 1},
      {"ds_map_add", Function_Bind<F_DsMapAdd>, 3},
      {"ds_map_set", Function_Bind<F_DsMapSet>, 3},
      {"ds_map_set_pre", Function_Bind<F_DsMapSetPre>, 3},
      {"ds_map_set_post", Function_Bind<F_DsMapSetPost>, 3},
      {"ds_map_add_list", Function_Bind<F_DsMapAddList>, 3},
      {"ds_map_add_map", Function_Bind<F_DsMapAddMap>, 3},
      {"ds_map_replace", Function_Bind<F_DsMapReplace>, 3},
      {"ds_map_replace_list", Function_Bind<F_DsMapReplaceList>, 3},
      {"ds_map_replace_map", Function_Bind<F_DsMapReplaceMap>, 3},
      {"ds_map_delete", Function_Bind<F_DsMapDelete>, 2},
      {"ds_map_exists", Function_Bind<F_DsMapExists>, 2},
      {"ds_map_find_value", Function_Bind<F_DsMapFindValue>, 2},
      {"ds_map_find_previous", Function_Bind<F_DsMapFindPrevious>, 2},
      {"ds_map_find_next", Function_Bind<F_DsMapFindNext>, 2},
      {"ds_map_find_first", Function_Bind<F_DsMapFindFirst>, 1},
      {"ds_map_find_last", Function_Bind<F_DsMapFindLast>, 1},
      {"ds_map_write", Function_Bind<F_DsMapWrite>, 1},
      {"ds_map_read", Function_Bind<F_DsMapRead>, 2},
      {"ds_map_secure_save", Function_Bind<F_DsMapSecureSave>, 2},
      {"ds_map_secure_load", Function_Bind<F_DsMapSecureLoad>, 1},
  };
  Function_RegisterTable(kEntries);
}

// ---------------------------------------------------------------------------------------------------------
// Engine entry points

void DsMap_Destroy(int32_t id) {
  // Lets engine code destroy a map through the same path as a script, with the same report for a
  // bad id. A one-element argument list is built on the stack; both values are reals, so nothing
  // needs freeing afterwards.
  ScriptValue arg, result;
  ScriptValue_InitReal(&arg, id);
  ScriptValue_InitReal(&result, 0);
  F_DsMapDestroy(&result, BuiltInArgs(1, &arg));
}

void DsMap_SecureProof(const char* identity, char proof[81]) {
  // A null or empty identity is replaced by a fixed text, so n is at least 1 and the remainders
  // below are defined.
  std::string id = identity != nullptr && identity[0] != '\0' ? identity : "NOT SUPPORTED";
  int32_t n = static_cast<int32_t>(id.size());
  // The cast to signed char makes bytes from 0x80 up negative on every platform, whatever the sign
  // of plain char. The position, and so the proof, comes out the same everywhere.
  int32_t p = static_cast<signed char>(id[static_cast<size_t>(kProofIndex % n)]) % n;
  // In C++ a remainder takes the sign of the dividend. The byte 0xFD is -3, and with 13 characters
  // it stays -3 until this line makes it 10.
  if (p < 0) p += n;
  // With NOT SUPPORTED, character 5 is U, 85, and 85 % 13 gives p = 7. Character 7 is P, 0x50, and
  // since 7 is odd it is mixed with 0x5B to give 11, printed as 011.
  int32_t mixed = static_cast<signed char>(id[static_cast<size_t>(p)]) ^ ((p & 1) != 0 ? kProofMixOdd : kProofMixEven);
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", mixed);
  // The digits go in just before character p, so the example becomes NOT SUP011PORTED.
  std::string text = id.substr(0, static_cast<size_t>(p)) + digits + id.substr(static_cast<size_t>(p));
  SHA1Context a, b;
  SHA1_Reset(&a);
  SHA1_Input(&a, text.c_str(), static_cast<uint32_t>(text.size() + 1));  // with the zero byte
  SHA1_Result(&a);
  SHA1_Reset(&b);
  // The second digest covers the digits alone, again with their zero byte, while the first covers
  // the whole mixed text.
  SHA1_Input(&b, digits, static_cast<uint32_t>(std::strlen(digits) + 1));
  SHA1_Result(&b);
  // Each round writes word i of the first digest and then word i of the second, 16 digits in all.
  // The size of 17 leaves space for a closing zero, which the next round overwrites with its first
  // digit. The proof is thus interleaved, not one digest after the other.
  for (int i = 0; i < 5; ++i)
    std::snprintf(proof + 16 * i, 17, "%08x%08x", static_cast<unsigned>(a.digest[i]),
                  static_cast<unsigned>(b.digest[i]));
  proof[80] = '\0';
}
