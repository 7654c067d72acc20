// Helpers of the script engine tests: a byte buffer for the save forms, a console that keeps its text, a
// small instance table standing in for the instance module, and a way to see a fatal error's message.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_ValueBuffer.h"
#include "Files/Variable/Variable_Instances.h"
#include "Files/Variable/Variable_List.h"

namespace test {

// Little-endian typed values in a byte vector; a null text is stored as the one-byte text 0x04.
class VectorBuffer final : public IValueBuffer {
 public:
  void WriteS32(int32_t value) override { Put(&value, 4); }
  void WriteF64(double value) override { Put(&value, 8); }
  void WriteU64(uint64_t value) override { Put(&value, 8); }
  void WriteString(const char* text) override;
  bool ReadS32(int32_t* value) override { return Take(value, 4); }
  bool ReadF64(double* value) override { return Take(value, 8); }
  bool ReadU64(uint64_t* value) override { return Take(value, 8); }
  bool ReadString(char** text) override;
  uint32_t Remaining() const override { return static_cast<uint32_t>(bytes.size() - position); }

  std::vector<uint8_t> bytes;
  size_t position = 0;

 private:
  void Put(const void* data, size_t size);
  bool Take(void* data, size_t size);
};

class StringConsole final : public tagIConsole {
 public:
  void OutputV(const char* format, va_list args) override;
  std::string text;
};

// A stand-in instance: what variable access reads of one.
struct FakeInstance {
  int32_t id = 0;
  int32_t objectIndex = 0;
  bool marked = false;
  bool deactivated = false;
  CVariableList* variables = nullptr;
};

// Instances, the running room's list and the objects' lists, installed as the variable module's instance
// access for the life of the object. Instances get their own variable lists.
class FakeInstanceTable {
 public:
  FakeInstanceTable();
  ~FakeInstanceTable();
  FakeInstanceTable(const FakeInstanceTable&) = delete;
  FakeInstanceTable& operator=(const FakeInstanceTable&) = delete;

  FakeInstance* Add(int32_t id, int32_t objectIndex);
  static CInstance* AsInstance(FakeInstance* instance) { return reinterpret_cast<CInstance*>(instance); }
  static FakeInstance* FromInstance(CInstance* instance) { return reinterpret_cast<FakeInstance*>(instance); }

  bool roomRunning = true;
  std::vector<CInstance*> room;                    // active list, in order
  std::vector<std::vector<CInstance*>> objects;    // per object: its and its descendants' instances
  std::vector<FakeInstance*> all;

 private:
  static FakeInstanceTable* s_current;
};

// Runs body in a child process and gives what it wrote to the game's output console before the process
// ended; an empty text when body returned.
std::string FatalMessage(const std::function<void()>& body);

}  // namespace test
