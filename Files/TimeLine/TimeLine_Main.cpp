// Timelines: the moment list with its lookups and edits, the TMLN chunk loader, compiling, and the table.
#include "Files/TimeLine/TimeLine_Main.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Files/Base/Base_Resources.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_Lookup.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Platform/MemoryManager.h"

namespace {

ResourceTable<CTimeLine> g_TimeLines;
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
  g_TimeLines.Reset(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry = GameFile_Get32(chunk + 4 + 4ull * i);
    if (entry == 0) continue;
    auto* timeline = new CTimeLine();
    uint32_t name = GameFile_Get32(image + entry);  // 0: no name
    g_TimeLines.Set(static_cast<int32_t>(i), timeline, name != 0 ? reinterpret_cast<const char*>(image + name) : "");
    if (!timeline->Load(image + entry, image)) return false;
  }
  return true;
}

void TimeLine_Reset() { TimeLine_FreeAll(); }

void TimeLine_FreeRetired() { FreeRetiredEvents(); }

bool TimeLine_Prepare() {
  for (int32_t i = 0; i < g_TimeLines.Count(); ++i)
    if (CTimeLine* timeline = g_TimeLines.Get(i); timeline != nullptr && !timeline->CompileMoments(i)) return false;
  return true;
}

void TimeLine_FreeAll() {
  g_CodeLookups.assetFind[kAssetTimeLine] = nullptr;
  g_TimeLines.Clear();
  FreeRetiredEvents();
  g_RetiredEvents.shrink_to_fit();
}

int32_t TimeLine_GetCount() { return g_TimeLines.Count(); }

bool TimeLine_Exists(int32_t index) { return g_TimeLines.Exists(index); }

CTimeLine* TimeLine_Get(int32_t index) { return g_TimeLines.Get(index); }

const char* TimeLine_GetName(int32_t index) { return g_TimeLines.Name(index); }

int32_t TimeLine_FindByName(const char* name) { return g_TimeLines.Find(name); }

int32_t TimeLine_Add() {
  char name[40];
  std::snprintf(name, sizeof name, "__newtimeline%d", g_TimeLines.Count());
  return g_TimeLines.Add(new CTimeLine(), name);
}

bool TimeLine_Delete(int32_t index) { return g_TimeLines.Delete(index); }

bool TimeLine_GetMoment(int32_t index, int32_t momentIndex, int32_t* time, uintptr_t* entry) {
  CTimeLine* timeline = TimeLine_Get(index);
  if (timeline == nullptr || momentIndex < 0 || momentIndex >= timeline->GetCount()) return false;
  *time = timeline->GetTime(momentIndex);
  *entry = timeline->GetEvent(momentIndex);
  return true;
}
