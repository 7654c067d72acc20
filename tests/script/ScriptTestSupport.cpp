// Helpers of the script engine tests.
#include "ScriptTestSupport.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Base_Strings.h"
#include "Platform/MemoryManager.h"
#include "support/TestSupport.h"

namespace test {

void VectorBuffer::Put(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  bytes.insert(bytes.end(), p, p + size);
}

// Reads all or nothing: with too few bytes left, neither the target nor the position changes. The
// subtraction cannot wrap as long as position stays within the bytes.
bool VectorBuffer::Take(void* data, size_t size) {
  if (bytes.size() - position < size) return false;
  std::memcpy(data, bytes.data() + position, size);
  position += size;
  return true;
}

void VectorBuffer::WriteString(const char* text) {
  // The marker makes null and the empty text distinct on reading. A real text consisting of just
  // this byte would come back as null.
  if (text == nullptr) text = "\x04";
  Put(text, std::strlen(text) + 1);
}

bool VectorBuffer::ReadString(char** text) {
  *text = nullptr;
  // The search stops at the end of the buffer, so a text without its closing zero fails and leaves
  // the position where it was.
  const void* end = std::memchr(bytes.data() + position, 0, bytes.size() - position);
  if (end == nullptr) return false;
  const char* start = reinterpret_cast<const char*>(bytes.data() + position);
  position += static_cast<size_t>(static_cast<const char*>(end) - start) + 1;
  // A stored null still returns true with *text null; only the return value tells of failure.
  // Other texts are copies for the caller to free.
  if (std::strcmp(start, "\x04") != 0) *text = StringDuplicate(start);
  return true;
}

void StringConsole::OutputV(const char* format, va_list args) {
  // One call keeps at most 4095 characters; longer output is cut.
  char buffer[4096];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  text += buffer;
}

FakeInstanceTable* FakeInstanceTable::s_current = nullptr;

// The access functions are lambdas without captures and reach the table through s_current, so only
// one table can be in use at a time.
FakeInstanceTable::FakeInstanceTable() {
  s_current = this;
  VariableInstanceAccess& a = g_VariableInstanceAccess;
  a.variables = [](CInstance* i) { return FromInstance(i)->variables; };
  a.id = [](CInstance* i) { return FromInstance(i)->id; };
  a.objectIndex = [](CInstance* i) { return FromInstance(i)->objectIndex; };
  a.marked = [](CInstance* i) { return FromInstance(i)->marked; };
  a.deactivated = [](CInstance* i) { return FromInstance(i)->deactivated; };
  a.find = [](int32_t id) -> CInstance* {
    for (FakeInstance* i : s_current->all)
      if (i->id == id) return AsInstance(i);
    return nullptr;
  };
  a.roomInstances = [](InstanceSpan* out) {
    if (!s_current->roomRunning) return false;
    // Points into the vector itself, so the span holds only until the room list is changed.
    out->items = s_current->room.data();
    out->count = static_cast<int32_t>(s_current->room.size());
    return true;
  };
  a.objectInstances = [](int32_t object, InstanceSpan* out) {
    if (object < 0 || object >= static_cast<int32_t>(s_current->objects.size())) return false;
    out->items = s_current->objects[object].data();
    out->count = static_cast<int32_t>(s_current->objects[object].size());
    return true;
  };
}

// The instances and their variable lists belong to `all`; the room and object lists only refer to
// them.
FakeInstanceTable::~FakeInstanceTable() {
  for (FakeInstance* i : all) {
    delete i->variables;
    delete i;
  }
  g_VariableInstanceAccess = VariableInstanceAccess{};
  s_current = nullptr;
}

FakeInstance* FakeInstanceTable::Add(int32_t id, int32_t objectIndex) {
  auto* instance = new FakeInstance{id, objectIndex, false, false, new CVariableList()};
  all.push_back(instance);
  return instance;
}

std::string FatalMessage(const std::function<void()>& body) {
  TempDir dir;
  std::string log = dir / "output.txt";
  // Exit code 100 means that body returned, and it fails the calling test. The log file carries
  // the text out of the child and is read before dir goes out of scope.
  EXPECT_EXIT(
      {
        Console_SetLogFile(kConsoleGameOutput, log);
        body();
        std::_Exit(100);
      },
      [](int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 100); }, "");
  return FileExists(log) ? ReadFile(log) : std::string();
}

}  // namespace test
