// The debugger's console collector: the console's texts, from any thread, kept until the debugger reads them.
#include "Files/Debug/Debug_Console.h"

#include <cstring>
#include <mutex>
#include <string>

#include "Files/Debug/Debug_Link.h"

namespace {

// Every text goes in whole under the lock, so none is torn or lost to another thread's append, and the
// texts of one thread keep their order.
struct ConsoleCollector {
  std::mutex lock;
  std::string text;  // reserved to the block's size when the first text comes
  bool made = false;
};

ConsoleCollector& Collector() {
  static ConsoleCollector collector;
  return collector;
}

}  // namespace

void Debug_AppendConsoleText(const char* text) {
  size_t n = std::strlen(text);
  ConsoleCollector& c = Collector();
  std::lock_guard<std::mutex> lock(c.lock);
  if (!c.made) c.text.reserve(kDebugConsoleBlock);
  c.made = true;
  // A text that does not fit whole is dropped, not split.
  if (c.text.size() + n > kDebugConsoleBlock - 2) return;
  c.text.append(text, n);
}

void Debug_WriteConsoleText(IBuffer* reply) {
  ConsoleCollector& c = Collector();
  std::string taken;
  {
    std::lock_guard<std::mutex> lock(c.lock);
    taken = c.text;
    c.text.clear();
  }
  // Written after the lock is let go: a console text written meanwhile, by any thread (this one too), never
  // waits on the reply.
  Debug_WriteString(reply, taken.c_str());
}

uint32_t Debug_ConsoleBlockBytes() {
  ConsoleCollector& c = Collector();
  std::lock_guard<std::mutex> lock(c.lock);
  return c.made ? kDebugConsoleBlock : 0;
}

void Debug_FreeConsoleText() {
  ConsoleCollector& c = Collector();
  std::lock_guard<std::mutex> lock(c.lock);
  std::string().swap(c.text);
  c.made = false;
}
