// Timelines: the moment list with its lookups and edits, the TMLN chunk loader, compiling, and the table.
#include "Files/TimeLine/TimeLine_Main.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Files/Base/Base_Strings.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_Lookup.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Platform/MemoryManager.h"

namespace {

std::vector<CTimeLine*> g_TimeLines;  // a slot may be null
std::vector<char*> g_TimeLineNames;   // tracked texts, parallel to g_TimeLines
// Events taken out of their moments. A moment's own code may clear, replace or delete its moments while it
// runs, so the events are kept until the timeline step is over; only moments read from the file hold events.
std::vector<CEvent*> g_RetiredEvents;

void FreeRetiredEvents() {
  for (CEvent* event : g_RetiredEvents) delete event;
  g_RetiredEvents.clear();
}

inline uintptr_t TaggedScript(int32_t script) { return static_cast<uintptr_t>(script) * 2 + 1; }

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// CTimeLine

CTimeLine::~CTimeLine() { Clear(); }

void CTimeLine::FreeEntry(uintptr_t entry) {
  // A tagged script is only dropped.
  if (entry != 0 && (entry & 1) == 0) g_RetiredEvents.push_back(reinterpret_cast<CEvent*>(entry));
}

int32_t CTimeLine::GetTime(int32_t i) const {
  return i >= 0 && i < GetCount() ? m_times[static_cast<size_t>(i)] : 0;
}

uintptr_t CTimeLine::GetEvent(int32_t i) const {
  return i >= 0 && i < GetCount() ? m_entries[static_cast<size_t>(i)] : 0;
}

int32_t CTimeLine::FindMoment(int32_t time) const {
  auto at = std::lower_bound(m_times.begin(), m_times.end(), time);
  return at != m_times.end() && *at == time ? static_cast<int32_t>(at - m_times.begin()) : -1;
}

// The times ascend, so both lookups are partition points; the tests are written so that a NaN position
// finds no moment, as a walk over the moments would.
int32_t CTimeLine::FindFirstAtOrAfter(double position) const {
  auto at = std::partition_point(m_times.begin(), m_times.end(), [position](int32_t t) { return !(t >= position); });
  return static_cast<int32_t>(at - m_times.begin());
}

int32_t CTimeLine::FindLastAtOrBefore(double position) const {
  auto at = std::partition_point(m_times.begin(), m_times.end(), [position](int32_t t) { return t <= position; });
  return static_cast<int32_t>(at - m_times.begin()) - 1;
}

void CTimeLine::InsertMoment(int32_t time, int32_t script) {
  if (FindMoment(time) >= 0) return;
  auto at = std::lower_bound(m_times.begin(), m_times.end(), time) - m_times.begin();
  m_times.insert(m_times.begin() + at, time);
  m_entries.insert(m_entries.begin() + at, TaggedScript(script));
}

void CTimeLine::SetMomentScript(int32_t time, int32_t script) {
  int32_t i = FindMoment(time);
  if (i < 0) return;
  FreeEntry(m_entries[static_cast<size_t>(i)]);
  m_entries[static_cast<size_t>(i)] = TaggedScript(script);
}

void CTimeLine::DeleteMoment(int32_t time) {
  int32_t i = FindMoment(time);
  if (i < 0) return;
  FreeEntry(m_entries[static_cast<size_t>(i)]);
  m_entries.erase(m_entries.begin() + i);
  m_times.erase(m_times.begin() + i);
}

void CTimeLine::Clear() {
  for (uintptr_t entry : m_entries) FreeEntry(entry);
  m_entries.clear();
  m_times.clear();
}

bool CTimeLine::Load(const uint8_t* entry, const uint8_t* image) {
  Clear();
  uint32_t count = GameFile_Get32(entry + 4);
  m_times.reserve(count);
  m_entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* moment = entry + 8 + 8ull * i;
    auto* event = new CEvent();
    m_times.push_back(static_cast<int32_t>(GameFile_Get32(moment)));
    m_entries.push_back(reinterpret_cast<uintptr_t>(event));
    if (!event->Load(image + GameFile_Get32(moment + 4), image)) return false;
  }
  return true;
}

bool CTimeLine::CompileMoments(int32_t index) {
  for (int32_t i = 0; i < GetCount(); ++i) {
    g_EventObject = index;
    g_EventType = kEventTimeline;
    g_EventNumber = m_times[static_cast<size_t>(i)];
    uintptr_t entry = m_entries[static_cast<size_t>(i)];
    if (entry != 0 && (entry & 1) == 0 && !reinterpret_cast<CEvent*>(entry)->Compile()) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// The table

// The file's first walk has checked the table, the entries, their names and their moments' action lists.
bool TimeLine_LoadChunk(uint8_t* chunk, uint32_t, uint8_t* image) {
  TimeLine_FreeAll();
  g_CodeLookups.assetFind[kAssetTimeLine] = TimeLine_FindByName;  // time line names in code given as source text
  uint32_t count = GameFile_Get32(chunk);
  g_TimeLines.assign(count, nullptr);
  g_TimeLineNames.assign(count, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry = GameFile_Get32(chunk + 4 + 4ull * i);
    if (entry == 0) continue;
    auto* timeline = new CTimeLine();
    g_TimeLines[i] = timeline;
    uint32_t name = GameFile_Get32(image + entry);  // 0: no name
    g_TimeLineNames[i] = StringDuplicate(name != 0 ? reinterpret_cast<const char*>(image + name) : "");
    if (!timeline->Load(image + entry, image)) return false;
  }
  return true;
}

void TimeLine_Reset() { TimeLine_FreeAll(); }

void TimeLine_FreeRetired() { FreeRetiredEvents(); }

bool TimeLine_Prepare() {
  for (size_t i = 0; i < g_TimeLines.size(); ++i)
    if (g_TimeLines[i] != nullptr && !g_TimeLines[i]->CompileMoments(static_cast<int32_t>(i))) return false;
  return true;
}

void TimeLine_FreeAll() {
  g_CodeLookups.assetFind[kAssetTimeLine] = nullptr;
  for (CTimeLine* timeline : g_TimeLines) delete timeline;
  for (char* name : g_TimeLineNames) MemoryManager_Free(name);
  FreeRetiredEvents();
  g_RetiredEvents.shrink_to_fit();
  g_TimeLines.clear();
  g_TimeLines.shrink_to_fit();
  g_TimeLineNames.clear();
  g_TimeLineNames.shrink_to_fit();
}

int32_t TimeLine_GetCount() { return static_cast<int32_t>(g_TimeLines.size()); }

bool TimeLine_Exists(int32_t index) { return TimeLine_Get(index) != nullptr; }

CTimeLine* TimeLine_Get(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= g_TimeLines.size()) return nullptr;
  return g_TimeLines[static_cast<size_t>(index)];
}

const char* TimeLine_GetName(int32_t index) {
  if (!TimeLine_Exists(index) || g_TimeLineNames[static_cast<size_t>(index)] == nullptr) return "<undefined>";
  return g_TimeLineNames[static_cast<size_t>(index)];
}

int32_t TimeLine_FindByName(const char* name) {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < g_TimeLines.size(); ++i)
    if (g_TimeLines[i] != nullptr && g_TimeLineNames[i] != nullptr && std::strcmp(g_TimeLineNames[i], name) == 0)
      return static_cast<int32_t>(i);
  return -1;
}

int32_t TimeLine_Add() {
  size_t index = g_TimeLines.size();
  char name[40];
  std::snprintf(name, sizeof name, "__newtimeline%zu", index);
  g_TimeLines.push_back(new CTimeLine());
  g_TimeLineNames.push_back(StringDuplicate(name));
  return static_cast<int32_t>(index);
}

bool TimeLine_Delete(int32_t index) {
  if (!TimeLine_Exists(index)) return false;
  auto i = static_cast<size_t>(index);
  delete g_TimeLines[i];
  g_TimeLines[i] = nullptr;
  MemoryManager_Free(g_TimeLineNames[i]);
  g_TimeLineNames[i] = nullptr;
  return true;
}

bool TimeLine_GetMoment(int32_t index, int32_t momentIndex, int32_t* time, uintptr_t* entry) {
  CTimeLine* timeline = TimeLine_Get(index);
  if (timeline == nullptr || momentIndex < 0 || momentIndex >= timeline->GetCount()) return false;
  *time = timeline->GetTime(momentIndex);
  *entry = timeline->GetEvent(momentIndex);
  return true;
}
