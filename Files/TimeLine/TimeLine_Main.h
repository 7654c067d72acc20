// Timelines: lists of moments, each a step number with an action (compiled code or a script), fired as an
// instance's timeline position passes them; the TMLN chunk loader and the table of timelines with names.
#pragma once

#include <cstdint>
#include <vector>

class CTimeLine {
 public:
  CTimeLine() = default;
  virtual ~CTimeLine();
  CTimeLine(const CTimeLine&) = delete;
  CTimeLine& operator=(const CTimeLine&) = delete;

  int32_t GetCount() const { return static_cast<int32_t>(m_times.size()); }
  // 0 outside the moments.
  int32_t GetTime(int32_t i) const;
  // The moment's entry: its CEvent, or a script index tagged as index * 2 + 1; 0 outside the moments.
  uintptr_t GetEvent(int32_t i) const;
  // The moment with exactly that time, or -1.
  int32_t FindMoment(int32_t time) const;
  // The first moment whose time is at least position (the count when none); the last whose time is at most
  // position (-1 when none). Times compare as reals.
  int32_t FindFirstAtOrAfter(double position) const;
  int32_t FindLastAtOrBefore(double position) const;
  // A new moment running the script, in time order; nothing when a moment has that time.
  void InsertMoment(int32_t time, int32_t script);
  // The moment at that time runs the script instead (an event it held is deleted); nothing when none.
  void SetMomentScript(int32_t time, int32_t script);
  // Removes the moment with exactly that time; later moments move down.
  void DeleteMoment(int32_t time);
  void Clear();
  // From a TMLN entry (checked by the file's first walk). False when an action list is damaged.
  bool Load(const uint8_t* entry, const uint8_t* image);
  // Compiles every moment (source games) under the timeline's error context; false at the first failure.
  bool CompileMoments(int32_t index);

 private:
  static void FreeEntry(uintptr_t entry);

  std::vector<uintptr_t> m_entries;
  std::vector<int32_t> m_times;  // ascending
};

// The TMLN chunk (checked by the file's first walk).
bool TimeLine_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* image);
// Forgets the table (before a file is loaded); every timeline left is freed.
void TimeLine_Reset();
// Compiles every timeline's moments in index order; false at the first failure.
bool TimeLine_Prepare();
void TimeLine_FreeAll();
// Frees the code of the moments cleared, replaced or deleted since the last call. The timeline step calls it
// once no moment runs any more.
void TimeLine_FreeRetired();
int32_t TimeLine_GetCount();
bool TimeLine_Exists(int32_t index);
CTimeLine* TimeLine_Get(int32_t index);
// "<undefined>" when the timeline does not exist.
const char* TimeLine_GetName(int32_t index);
// The lowest index of an existing timeline with exactly that name; -1 when none.
int32_t TimeLine_FindByName(const char* name);
// Appends an empty timeline named "__newtimeline<index>"; returns the index.
int32_t TimeLine_Add();
// Deletes the timeline and empties its slot: the other timelines keep their indexes. False when it does
// not exist.
bool TimeLine_Delete(int32_t index);
// Moment momentIndex of timeline index: its time and its entry; false when either does not exist.
bool TimeLine_GetMoment(int32_t index, int32_t momentIndex, int32_t* time, uintptr_t* entry);
