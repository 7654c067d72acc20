// The profiler's section tree, its per-frame samples for the debugger and its text report.
#include "Files/Debug/Debug_Profiler.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_VM.h"
#include "Files/Debug/Debug_Link.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Support/Support_Clock.h"
#include "Files/Support/Support_File.h"

// Times nested sections of a frame into one tree and turns that tree into a text report or into
// figures for the debugger. Profiler_Init picks which of the two. Profiler_StartFrame then turns
// g_Profiling on, Profiler_Enter and Profiler_Leave move g_Profiler.current down and up the tree,
// and Profiler_EndFrame adds up the frame, takes a sample or writes a due report, and turns
// g_Profiling off. Section, step and frame times leave out g_Profiler.overhead, the time spent
// inside Profiler_Enter. Node 0 is the root: it stands for no section and must exist before the
// first Profiler_Enter.
const char* const kProfileSectionNames[kProfileSectionCount] = {"HandleCollision",
                                                                "Collision_Instance",
                                                                "Compute_BoundingBox",
                                                                "PreciseCollision",
                                                                "HandleStep",
                                                                "HandleInstanceMovement",
                                                                "PhysicsWorldUpdate",
                                                                "UpdateActiveLists",
                                                                "HandleAlarm",
                                                                "HandleMouse",
                                                                "HandleOther",
                                                                "ParticleSystem_UpdateAll",
                                                                "DrawRoom",
                                                                "DrawTheRoom",
                                                                "GraphicsFlush",
                                                                "SpriteDraw",
                                                                "SpriteDrawSimple",
                                                                "SoundTick",
                                                                "ProcessMessages",
                                                                "Mainloop_Process",
                                                                "RoomSpeedSync",
                                                                "DoAStep",
                                                                "RoundTrip",
                                                                "ProfileCode",
                                                                "TickDebugger",
                                                                "Start_Frame",
                                                                "End_Frame"};

bool g_Profiling = false;

namespace {

// The operating systems' names by their code; the runner's code is 0.
const char* const kOSNames[16] = {
    "Win32", "MacOSX",         "PSP",  "iOS", "Android", "Symbian", "Linux", "WindowsPhone",
    "Tizen", "Windows8Native", "WiiU", "3DS", "PSVita",  "BB10",    "PS4",   "XboxOne"};
constexpr int32_t kOSCode = 0;

// Nodes link to one another by index into g_Profiler.nodes, because a push_back may move the whole
// vector; -1 means no link.
struct Node {
  // The kind sits in the top 4 bits and the id in the low 28: kind 6 with id 21 is 0x60000015.
  uint32_t key = 0;
  uint64_t calls = 0;
  uint64_t total = 0;
  int32_t firstChild = -1;
  int32_t nextSibling = -1;
  // Time in the current frame alone; Profiler_EndFrame zeroes it after sampling it for the
  // debugger.
  int32_t frameMicroseconds = 0;
};

// An open section. The stack of these gives Profiler_Leave both the node to charge and, from the
// entry below, the node to return to.
struct Entry {
  uint32_t kind, id;
  int32_t node;
  // Clock at entry less the overhead so far. Entered at 1000 with overhead 20, start is 980; if
  // nested entries raise the overhead to 30, leaving at 1100 gives 1100 - 30 - 980 = 90.
  uint64_t start;
};

struct Profiler {
  uint64_t overhead = 0;
  std::vector<Entry> stack;
  std::vector<Node> nodes;
  bool setUp = false, enabled = false, paused = false, inFrame = false, stream = false, report = false;
  std::string file;
  bool inSaveArea = false;   // the save area's folder may not be there until something is written in it
  bool writeFailed = false;  // said once; each report replaces the last one whole or leaves it
  uint64_t lastReport = 0;
  // Seconds between reports; zero or less leaves just the report of Profiler_Finish.
  int32_t period = 0;
  int32_t frames = 0;
  // frameTotal sums start to end of the frames without overhead, while elapsedTotal sums start to
  // next start and so includes the time between frames.
  uint64_t frameStart = 0, frameTotal = 0, elapsedTotal = 0, stepStart = 0, stepTotal = 0, stepThisFrame = 0;
  int32_t current = 0;
  // One run of words per frame: frame time, step time, node count, then three words a node when
  // there are sections.
  std::vector<uint32_t> samples;
};
Profiler g_Profiler;

uint64_t Now() { return Clock_GetMicroseconds(); }

// The stack and current hold node indexes, so they have to be reset together with the nodes.
void ResetNodes() {
  g_Profiler.nodes.clear();
  g_Profiler.nodes.push_back(Node{});
  g_Profiler.current = 0;
  g_Profiler.stack.clear();
}

// The machine's script calls through a call link open no section, so turning profiling on forgets every
// link (none is made while it is on): a link in hand then means the profiler is off.
void UpdateOn() {
  // Links are forgotten just on the change from off to on. Profiler_EndFrame turns profiling off,
  // so the start of a profiled frame is such a change.
  bool was = g_Profiling;
  g_Profiling = g_Profiler.setUp && g_Profiler.enabled && !g_Profiler.paused && g_Profiler.inFrame;
  if (g_Profiling && !was) VM_ForgetCallLinks();
}

// Undoes the key packing of Profiler_Enter: 0x60000015 is kind 6, id 21, which reads "[DoAStep]".
// The section names are looked up by id, so their order must match ProfileSection. An unknown kind
// or an id out of range gives "<?>".
std::string NameOf(uint32_t key) {
  uint32_t kind = key >> 28, id = key & 0x0FFFFFFF;
  if (kind == kProfileEngine && id < kProfileSectionCount) return std::string("[") + kProfileSectionNames[id] + "]";
  if (kind == kProfileBuiltIn && static_cast<int64_t>(id) < g_BuiltInFunctionCount) return g_BuiltInFunctions[id].name;
  if (kind == kProfileCode) {
    CodeEntryView entry{};
    if (Runner_GetCodeEntry(static_cast<int32_t>(id), &entry)) return entry.name;
  }
  return "<?>";
}

}  // namespace

// A null file selects samples for the debugger, which stay off until Profiler_SetEnabled; a file
// name selects the report, which is enabled at once. All earlier figures are dropped.
void Profiler_Init(const char* file, int32_t period) {
  g_Profiler = Profiler{};
  g_Profiler.report = file != nullptr;
  g_Profiler.stream = !g_Profiler.report;
  g_Profiler.setUp = true;
  g_Profiler.period = period;
  g_Profiler.stack.reserve(10);
  g_Profiler.nodes.reserve(128);
  ResetNodes();
  if (g_Profiler.stream) g_Profiler.samples.reserve(32768);
  if (g_Profiler.report) {
    g_Profiler.enabled = true;
    // A name with a slash of either kind is used as a path. A bare name goes to the save area, or
    // is used as it stands when no save path can be made.
    if (std::strchr(file, '/') != nullptr || std::strchr(file, '\\') != nullptr) {
      g_Profiler.file = file;
    } else {
      char path[4096];
      g_Profiler.inSaveArea = LoadSave_GetSavePath(path, sizeof path, file);
      g_Profiler.file = g_Profiler.inSaveArea ? path : file;
    }
  }
  UpdateOn();
}

uint64_t Profiler_StartFrame() {
  if (!g_Profiler.setUp || !g_Profiler.enabled || g_Profiler.paused) {
    g_Profiling = false;
    // Zero marks that no frame came before, so the time spent disabled or paused is not added to
    // elapsedTotal later.
    g_Profiler.frameStart = 0;
    return 0;
  }
  g_Profiler.inFrame = true;
  UpdateOn();
  uint64_t previous = g_Profiler.overhead;
  g_Profiler.overhead = 0;
  // Sections still open from the last frame are dropped: their start values were reckoned with the
  // overhead that was just zeroed.
  g_Profiler.stack.clear();
  g_Profiler.current = 0;
  uint64_t now = Now();
  if (g_Profiler.frameStart != 0) g_Profiler.elapsedTotal += now - g_Profiler.frameStart;
  g_Profiler.frameStart = now;
  return previous;
}

// Finds the child of the current node with this key, or appends one, and makes it current. The
// same section under two parents therefore has two nodes.
void Profiler_Enter(uint32_t kind, uint32_t id) {
  uint64_t t0 = Now();
  uint32_t key = kind << 28 | (id & 0x0FFFFFFF);
  std::vector<Node>& nodes = g_Profiler.nodes;
  // last ends up at the tail of the sibling chain, so a new node can be linked there without a
  // second walk.
  int32_t child = nodes[g_Profiler.current].firstChild, last = -1;
  while (child >= 0 && nodes[child].key != key) {
    last = child;
    child = nodes[child].nextSibling;
  }
  if (child < 0) {
    child = static_cast<int32_t>(nodes.size());
    Node node;
    node.key = key;
    nodes.push_back(node);
    if (last < 0)
      nodes[g_Profiler.current].firstChild = child;
    else
      nodes[last].nextSibling = child;
  }
  g_Profiler.current = child;
  uint64_t t1 = Now();
  // The lookup is charged to the overhead before start is taken from it; the other order would
  // count the lookup in the section's time.
  g_Profiler.overhead += t1 - t0;
  g_Profiler.stack.push_back({kind, id, child, t1 - g_Profiler.overhead});
}

void Profiler_Leave() {
  // The stack may have been cleared since the section was opened, so there can be nothing to
  // close.
  if (g_Profiler.stack.empty()) return;
  Entry e = g_Profiler.stack.back();
  g_Profiler.stack.pop_back();
  uint64_t elapsed = Now() - g_Profiler.overhead - e.start;
  Node& node = g_Profiler.nodes[e.node];
  ++node.calls;
  // The time includes that of nested sections, so the nodes' totals may add up to more than the
  // frame.
  node.total += elapsed;
  node.frameMicroseconds += static_cast<int32_t>(elapsed);
  g_Profiler.current = g_Profiler.stack.empty() ? 0 : g_Profiler.stack.back().node;
}

void Profiler_EnterStep() {
  if (!g_Profiling) return;
  // Taken before the section is opened, on the clock less overhead; Profiler_LeaveStep subtracts
  // the overhead reached by then, which leaves out what Profiler_Enter cost during the step.
  g_Profiler.stepStart = Now() - g_Profiler.overhead;
  g_Profiler.stepThisFrame = 0;
  Profiler_Enter(kProfileEngine, kProfileDoAStep);
}

void Profiler_LeaveStep() {
  if (!g_Profiling) return;
  Profiler_Leave();
  g_Profiler.stepThisFrame = Now() - g_Profiler.stepStart - g_Profiler.overhead;
  g_Profiler.stepTotal += g_Profiler.stepThisFrame;
}

void Profiler_EndFrame() {
  // Cleared even when profiling is off, so that Profiler_WriteToBuffer may send and
  // Profiler_SetEnabled cannot turn profiling on between frames.
  g_Profiler.inFrame = false;
  if (!g_Profiling) return;
  ++g_Profiler.frames;
  uint64_t t = Now() - g_Profiler.frameStart - g_Profiler.overhead;
  g_Profiler.frameTotal += t;
  if (g_Profiler.stream) {
    std::vector<uint32_t>& s = g_Profiler.samples;
    uint32_t n = static_cast<uint32_t>(g_Profiler.nodes.size());
    s.push_back(static_cast<uint32_t>(t));
    s.push_back(static_cast<uint32_t>(g_Profiler.stepThisFrame));
    s.push_back(n);
    // A tree with just the root sends the count 1 and no node words; the reader has to follow the
    // same rule.
    if (n > 1)
      for (Node& node : g_Profiler.nodes) {
        // The debugger's form of the key, kind times 100000 plus id: kind 6, id 21 becomes 600021.
        s.push_back((node.key >> 28) * 100000 + (node.key & 0x0FFFFFFF));
        s.push_back(static_cast<uint32_t>(node.frameMicroseconds));
        node.frameMicroseconds = 0;
        // Both links share a word, next sibling in the high half and first child in the low half.
        // Sibling 5 with no child gives 0x0005FFFF, as -1 keeps its low 16 bits.
        s.push_back(static_cast<uint32_t>(node.nextSibling) << 16 | (static_cast<uint32_t>(node.firstChild) & 0xFFFF));
      }
  }
  if (g_Profiler.report && g_Profiler.period > 0) {
    uint64_t now = Now();
    // The first frame starts the period, so the first report comes one period after it rather than
    // at once.
    if (g_Profiler.frames == 1) g_Profiler.lastReport = now;
    if (now - g_Profiler.lastReport >= static_cast<uint64_t>(g_Profiler.period) * 1000000) {
      // The report is the profiler's own work: its section shows in the reports that follow.
      Profiler_Enter(kProfileEngine, kProfileProfileCode);
      Profiler_WriteReport();
      Profiler_Leave();
      g_Profiler.lastReport = now;
    }
  }
  // Stays off until the next Profiler_StartFrame; a ProfilerScope still open here then skips its
  // Profiler_Leave.
  g_Profiling = false;
}

// Takes effect at once inside a running frame; between frames inFrame is false, so turning on
// waits for Profiler_StartFrame.
void Profiler_SetEnabled(bool enabled) {
  g_Profiler.enabled = enabled;
  UpdateOn();
}

void Profiler_SetPaused(bool paused) {
  g_Profiler.paused = paused;
  UpdateOn();
}

void Profiler_WriteToBuffer(IBuffer* b) {
  // A tree in use or without frames is answered with a frame count of zero and nothing after it,
  // and the figures are kept.
  if (g_Profiler.inFrame || g_Profiler.frames == 0) {
    b->WriteNumber(kBufferS32, 0);
    return;
  }
  b->WriteNumber(kBufferS32, g_Profiler.frames);
  // Microseconds go out as milliseconds: 2500 becomes 2.5.
  Debug_PutF32(b, static_cast<float>(g_Profiler.frameTotal / 1000.0));
  Debug_PutF32(b, static_cast<float>(g_Profiler.stepTotal / 1000.0));
  Debug_PutF32(b, static_cast<float>(g_Profiler.elapsedTotal / 1000.0));
  int32_t n = static_cast<int32_t>(g_Profiler.nodes.size());
  b->WriteNumber(kBufferS32, n);
  if (n > 1)
    for (const Node& node : g_Profiler.nodes) {
      Debug_PutU32(b, (node.key >> 28) * 100000 + (node.key & 0x0FFFFFFF));
      Debug_PutU32(b, static_cast<uint32_t>(node.calls));
      Debug_PutU32(b, static_cast<uint32_t>(node.total));
      b->WriteNumber(kBufferS32, node.firstChild);
      b->WriteNumber(kBufferS32, node.nextSibling);
    }
  if (g_Profiler.stream) {
    // A 1 says that samples follow, a 0 that none do. No length is sent with them: the frame count
    // above and the node count inside each sample tell the reader where they end.
    Debug_PutU32(b, 1);
    b->WriteBytes(g_Profiler.samples.data(), 4, static_cast<int32_t>(g_Profiler.samples.size()));
    g_Profiler.samples.clear();
  } else {
    Debug_PutU32(b, 0);
  }
  // The figures start again, so the next reply covers just the frames after this one.
  g_Profiler.frames = 0;
  g_Profiler.frameTotal = g_Profiler.stepTotal = g_Profiler.elapsedTotal = 0;
  ResetNodes();
}

// The report replaces the report file whole; one that cannot be written leaves the last one, and the first
// failure is said on the diagnostics console.
void Profiler_WriteReport() {
  g_Console->Output("Dumping profile data to %s\n", g_Profiler.file.c_str());
  struct Merged {
    uint32_t key;
    uint64_t calls, total;
  };
  std::vector<Merged> merged;
  // Skips the root and adds up the nodes with the same key, so a section called from several
  // parents gets one row.
  for (size_t i = 1; i < g_Profiler.nodes.size(); ++i) {
    const Node& n = g_Profiler.nodes[i];
    auto it = std::find_if(merged.begin(), merged.end(), [&n](const Merged& m) { return m.key == n.key; });
    if (it == merged.end())
      merged.push_back({n.key, n.calls, n.total});
    else {
      it->calls += n.calls;
      it->total += n.total;
    }
  }
  std::stable_sort(merged.begin(), merged.end(), [](const Merged& a, const Merged& b) { return a.total > b.total; });
  // A report with no frame prints zero averages.
  double frames = g_Profiler.frames > 0 ? g_Profiler.frames : 0;
  // Gives zero instead of dividing by zero, for a report without frames or a section entered but
  // not yet left.
  auto per = [](double x, double n) { return n > 0 ? x / n : 0.0; };
  double frameMs = g_Profiler.frameTotal / 1000.0, stepMs = g_Profiler.stepTotal / 1000.0;
  std::string report;
  auto line = [&report](const char* format, auto... args) {
    char text[1024];
    // Text beyond 1022 characters is cut off.
    std::snprintf(text, sizeof text - 1, format, args...);
    report += text;
    report += '\n';
  };
  line("%s (%s)\n", g_RunOptions.gamePath.c_str(), kOSCode >= 0 && kOSCode < 16 ? kOSNames[kOSCode] : "?");
  line("%-30s %d", "Frame Count:", g_Profiler.frames);
  line("%-30s %d", "Frame total ms:", static_cast<int32_t>(frameMs));
  line("%-30s %.2f", "Average frame time(ms):", per(frameMs, frames));
  line("%-30s %.2f", "Average step time(ms):", per(stepMs, frames));
  line("%s", "");
  line("%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
  // A section with 9000 microseconds in 6 calls over 3 frames prints 3.000 ms a frame, 1.500 ms a
  // call and 2.000 calls a frame.
  for (const Merged& m : merged)
    line("%-50s %-12.3f %-12.3f %.3f", NameOf(m.key).c_str(), per(m.total, frames) * 0.001,
         per(m.total, static_cast<double>(m.calls)) * 0.001, per(static_cast<double>(m.calls), frames));
  if (g_Profiler.inSaveArea) File_CreateDirectoriesFor(g_Profiler.file.c_str());
  if (!LoadSave_ReplaceFile(g_Profiler.file.c_str(), report.data(), static_cast<int32_t>(report.size())) &&
      !g_Profiler.writeFailed) {
    g_Profiler.writeFailed = true;
    g_Console->Output("...FAILED to write file: %s\n", std::strerror(errno));
  }
}

// Must run before Profiler_Free, which clears the file name and the figures the last report needs.
void Profiler_Finish() {
  if (g_Profiler.setUp && g_Profiler.report && !g_Profiler.file.empty()) Profiler_WriteReport();
}

void Profiler_Free() {
  g_Profiler = Profiler{};
  g_Profiling = false;
}
