// The buffer_* built-ins called as compiled code calls them: their registration, their messages and
// default results, the refusals of values of the wrong kind, the asynchronous group options, the fatal
// misuse of groups, and handlers given fewer arguments than they name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Async.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Buffer.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/IO/LoadSave_Async.h"
#include "Files/Run/Run_Async.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_File.h"
#include "Platform/MemoryManager.h"
#include "support/GameFixture.h"
#include "support/TestSupport.h"

namespace {

// An argument that frees itself: a number or a text.
struct Arg {
  ScriptValue v;
  Arg(double x) { ScriptValue_InitReal(&v, x); }  // NOLINT: tables read naturally
  Arg(int x) { ScriptValue_InitReal(&v, x); }     // NOLINT
  Arg(const char* text) { ScriptValue_InitString(&v, text); }  // NOLINT
  Arg(const Arg& o) { ScriptValue_CopyFresh(&v, &o.v); }
  Arg& operator=(const Arg&) = delete;
  ~Arg() { ScriptValue_Free(&v); }
};

class BufferBuiltIns : public testing::Test {
 protected:
  void SetUp() override { Buffer_Init(); }
  void TearDown() override {
    ScriptValue_Free(&m_result);
    Buffer_FreeAll();
    Async_FreeAll();
    Code_Function_Free();
    Error_Free();
  }

  // Calls the built-in by name with borrowed arguments; the result is kept until the next call.
  ScriptValue& Call(const char* name, const std::vector<Arg>& args) {
    ScriptValue_Free(&m_result);
    std::vector<ScriptValue> raw;
    for (const Arg& a : args) raw.push_back(a.v);
    test::CallBuiltIn(name, &m_result, raw);
    return m_result;
  }
  double Real(const char* name, const std::vector<Arg>& args) {
    ScriptValue& r = Call(name, args);
    EXPECT_EQ(r.kind, kValueReal) << name;
    return r.real;
  }

  test::TextConsole output;       // run-time errors arrive here as "ERROR!!! :: ..."
  test::TextConsole diagnostics;  // the runner's console lines

 private:
  test::ConsolesAndOptions m_settings{&output, &diagnostics};
  ScriptValue m_result{};
};

TEST_F(BufferBuiltIns, RegisteredInTheFamilysOrder) {
  const std::pair<const char*, int32_t> expected[] = {
      {"buffer_create", 3}, {"buffer_delete", 1}, {"buffer_write", 3}, {"buffer_read", 2}, {"buffer_poke", 4},
      {"buffer_peek", 3}, {"buffer_seek", 3}, {"buffer_save", 2}, {"buffer_save_ext", 4}, {"buffer_load", 1},
      {"buffer_load_ext", 3}, {"buffer_load_partial", 5}, {"buffer_save_async", 4}, {"buffer_load_async", 4},
      {"buffer_async_group_begin", 1}, {"buffer_async_group_end", 0}, {"buffer_async_group_option", 2},
      {"buffer_copy", 5}, {"buffer_fill", 5}, {"buffer_get_size", 1}, {"buffer_tell", 1}, {"buffer_resize", 2},
      {"buffer_md5", 3}, {"buffer_sha1", 3}, {"buffer_base64_encode", 3}, {"buffer_base64_decode", 1},
      {"buffer_base64_decode_ext", 3}, {"buffer_sizeof", 1}, {"buffer_get_address", 1},
      {"buffer_get_surface", 5}, {"buffer_set_surface", 5}, {"buffer_create_from_vertex_buffer", 3},
      {"buffer_create_from_vertex_buffer_ext", 5}, {"buffer_copy_from_vertex_buffer", 5},
  };
  ASSERT_EQ(g_BuiltInFunctionCount, static_cast<int32_t>(std::size(expected)));
  for (int32_t i = 0; i < g_BuiltInFunctionCount; ++i) {
    EXPECT_STREQ(g_BuiltInFunctions[i].name, expected[i].first);
    EXPECT_EQ(g_BuiltInFunctions[i].argumentCount, expected[i].second) << expected[i].first;
  }
}

TEST_F(BufferBuiltIns, ErrorsReportAndKeepTheDefaultResult) {
  double b = Real("buffer_create", {4, kBufferFixed, 1});
  double used = Real("buffer_create", {4, kBufferFixed, 1});
  Buffer_Get(static_cast<int32_t>(used))->m_inUse = 1;
  struct Case {
    const char* name;
    std::vector<Arg> args;
    double result;
    const char* message;  // null: nothing reported
  };
  const Case cases[] = {
      {"buffer_create", {0, 1, 1}, -1, "buffer_create: Illegal size"},
      {"buffer_create", {8, 1, 0}, -1, "buffer_create: Illegal alignment size"},
      {"buffer_create", {8, 1, 1025}, -1, "buffer_create: Illegal alignment size"},
      {"buffer_create", {8, 1}, -1, "buffer_create: Illegal argument count"},
      {"buffer_create", {"8", 1, 1}, -1, "buffer_create: Illegal argument type"},
      {"buffer_write", {b, kBufferText, 5}, -1, "Wrong vnl type for buffer type"},
      {"buffer_write", {b, kBufferU8, "5"}, -1, "Wrong vnl type for buffer type"},
      {"buffer_write", {99, kBufferU8, 5}, -1, "Illegal Buffer Index"},
      {"buffer_read", {b}, 0, "Illegal argument count"},
      {"buffer_seek", {b, 0, "1"}, -1, "Illegal argument type"},
      {"buffer_save", {b, 5}, 0, "Illegal argument type"},
      {"buffer_get_size", {-1}, -1, "Illegal Buffer Index"},
      {"buffer_tell", {64}, -1, "Illegal Buffer Index"},
      {"buffer_base64_encode", {99, 0, 1}, -1, "Illegal Buffer Index"},
      {"buffer_base64_decode", {4}, -1, "Illegal argument type"},
      {"buffer_copy", {b, 0, 1, b, 0}, 0, "Source and Destination buffers can't be the same"},
      {"buffer_copy", {b, 0, 1, 99, 0}, 0, "Illegal Source Buffer Index"},
      {"buffer_copy", {99, 0, 1, b, 0}, 0, "Illegal Source Buffer Index"},
      {"buffer_delete", {used}, 0, "Cannot delete buffer, it's in use"},
      {"buffer_delete", {77}, 0, nullptr},
      {"buffer_load", {"no such file.bin"}, -1, "Cannot load buffer file"},
      {"buffer_get_address", {99}, 0, "buffer_get_address: Illegal Buffer Index"},
      {"buffer_get_address", {"0"}, 0, "buffer_get_address: Illegal argument type"},
      {"buffer_get_surface", {b, 0, 0, 0, 0}, -1, "Error in buffer_get_surface(): surface does not exist"},
      {"buffer_get_surface", {b, 0, 0, 0}, -1, "Error in buffer_get_surface(): Illegal argument count"},
      {"buffer_get_surface", {99, 0, 0, 0, 0}, -1, "Error in buffer_get_surface(): Illegal Buffer Index"},
      {"buffer_set_surface", {b, 0, 0, 0, 0}, -1, "Error in buffer_set_surface(): Not yet implemented."},
      {"buffer_create_from_vertex_buffer", {0, 1, 1}, -1,
       "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."},
      {"buffer_create_from_vertex_buffer", {0, 1}, -1, "buffer_create_from_vertex_buffer: Illegal argument count"},
      {"buffer_create_from_vertex_buffer_ext", {0, 1, 1, 0, 3}, -1,
       "buffer_create_from_vertex_buffer_ext: Specified vertex buffer doesn't exist."},
      {"buffer_create_from_vertex_buffer_ext", {0, 1, 1, "0", 3}, -1,
       "buffer_create_from_vertex_buffer_ext: Illegal argument type"},
      {"buffer_copy_from_vertex_buffer", {0, 0, 3, b, 0}, 0,
       "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index"},
      {"buffer_save_async", {b, "a.bin", 0}, -1, "Illegal argument count"},
      {"buffer_load_async", {99, "a.bin", 0, -1}, -1, "Illegal Buffer Index"},
  };
  for (const Case& c : cases) {
    output.text.clear();
    EXPECT_EQ(Real(c.name, c.args), c.result) << c.name << " " << (c.message != nullptr ? c.message : "");
    if (c.message == nullptr) {
      EXPECT_EQ(output.text, "") << c.name;
    } else {
      EXPECT_NE(output.text.find("ERROR!!! :: "), std::string::npos) << c.name;
      EXPECT_NE(output.text.find(c.message), std::string::npos) << c.name << " said: " << output.text;
    }
  }
  EXPECT_NE(Buffer_Get(static_cast<int32_t>(used)), nullptr);
  EXPECT_EQ(g_AsyncRequests, nullptr);
  // The digests' default is the empty text.
  ScriptValue& md5 = Call("buffer_md5", {99, 0, 1});
  ASSERT_EQ(md5.kind, kValueString);
  EXPECT_STREQ(md5.text, "");
}

// Poke and fill take a value of the kind their type needs, as write does: a number is never written as a
// text, nor a text as a number.
TEST_F(BufferBuiltIns, PokeAndFillRefuseAValueOfTheWrongKind) {
  double b = Real("buffer_create", {4, kBufferFixed, 1});
  IBuffer* buffer = Buffer_Get(static_cast<int32_t>(b));
  for (int i = 0; i < 4; ++i) buffer->m_data[i] = 0xEE;
  struct Case {
    const char* name;
    std::vector<Arg> args;
  };
  const Case cases[] = {
      {"buffer_poke", {b, 0, kBufferText, 65}},
      {"buffer_fill", {b, 0, kBufferText, 65, -1}},
      {"buffer_poke", {b, 0, kBufferU8, "A"}},
      {"buffer_fill", {b, 0, kBufferU16, "A", -1}},
  };
  for (const Case& c : cases) {
    output.text.clear();
    Call(c.name, c.args);
    EXPECT_NE(output.text.find("Wrong vnl type for buffer type"), std::string::npos) << c.name;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(buffer->m_data[i], 0xEE) << c.name;
  }
  // The text form is reachable.
  output.text.clear();
  Call("buffer_fill", {b, 0, kBufferText, "A", -1});
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer->m_data), 4), std::string("A\0A\0", 4));
  Call("buffer_poke", {b, 1, kBufferText, "B"});
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer->m_data), 4), std::string("AB\0\0", 4));
  EXPECT_EQ(output.text, "");
}

TEST_F(BufferBuiltIns, AddressAndDecodedBuffers) {
  double b = Real("buffer_create", {4, kBufferGrow, 8});
  ScriptValue& address = Call("buffer_get_address", {b});
  ASSERT_EQ(address.kind, kValuePointer);
  EXPECT_EQ(address.ptr, Buffer_Get(static_cast<int32_t>(b))->m_data);
  // A decoded buffer takes the lowest empty slot: here the one a deletion left.
  Call("buffer_delete", {b});
  EXPECT_EQ(Real("buffer_base64_decode", {"TWFu"}), b);
  EXPECT_EQ(Real("buffer_get_size", {b}), 7);
  ScriptValue& text = Call("buffer_base64_encode", {b, 0, 3});
  ASSERT_EQ(text.kind, kValueString);
  EXPECT_STREQ(text.text, "TWFu");
}

TEST_F(BufferBuiltIns, GroupOptionsAreStoredAndUnknownOnesNamed) {
  struct Case {
    const char* option;
    Arg value;
    double result;
  };
  const Case cases[] = {
      {"subtitle", "Saving", 1}, {"slottitle", "Slot 1", 1}, {"showdialog", 1, 1},
      {"savepadindex", 2, 0},    {"saveslotsize", 4096, 0},  {"nonsense", 1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Real("buffer_async_group_option", {c.option, c.value}), c.result) << c.option;
  EXPECT_STREQ(g_BufferAsyncOptions.subtitle, "Saving");
  EXPECT_STREQ(g_BufferAsyncOptions.slotTitle, "Slot 1");
  EXPECT_TRUE(g_BufferAsyncOptions.showDialog);
  EXPECT_EQ(g_BufferAsyncOptions.padIndex, 2);
  EXPECT_EQ(g_BufferAsyncOptions.slotSize, 4096);
  EXPECT_EQ(diagnostics.text, "unknown option nonsense passed to F_BUFFER_Async_Group_Option\n");
  EXPECT_EQ(Real("buffer_async_group_option", {"showdialog", 0}), 1);
  EXPECT_FALSE(g_BufferAsyncOptions.showDialog);
}

// The save area in a folder of its own and the run's temporary folder made, with a place below the latter;
// the save-dialog list the location option fills is emptied afterwards.
class BufferTemporaryLocations : public BufferBuiltIns {
 protected:
  void SetUp() override {
    BufferBuiltIns::SetUp();
    Run_ReplaceSaveDirectory(m_save.path());
    FileM_InitTempDirectory();
    char* temporary = FileM_GetTempDirectory();
    ASSERT_NE(temporary, nullptr);
    inside = std::string(temporary) + "/slots";
    MemoryManager_Free(temporary);
  }
  void TearDown() override {
    LoadSave_FreeDialogFiles(&g_SaveDialogFiles);
    FileM_DeleteTempDirectory();
    Run_ForgetSaveDirectory();
    BufferBuiltIns::TearDown();
  }

  std::string inside;

 private:
  test::TempDir m_save;
};

// A further save location is taken only inside the save area or the run's temporary folder.
TEST_F(BufferTemporaryLocations, StayInsideTheRunsOwnFolders) {
  for (const char* refused : {"/", "/etc", "..", "/tmp"}) {
    EXPECT_EQ(Real("buffer_async_group_option", {"temprloc", refused}), 0);
    EXPECT_EQ(g_SaveDialogFiles, nullptr) << refused;
  }
  EXPECT_NE(diagnostics.text.find("outside the save area"), std::string::npos);
  Real("buffer_async_group_option", {"temprloc", inside.c_str()});
  ASSERT_NE(g_SaveDialogFiles, nullptr);
  EXPECT_EQ(g_SaveDialogFiles->path, inside);
  EXPECT_TRUE(g_SaveDialogFiles->folder);
}

// A game may name its location before every save: however often and however spelt, the place stays one
// entry of the list every save-area path is matched against, and files below it are still reached.
TEST_F(BufferTemporaryLocations, ALocationNamedAgainIsKeptOnce) {
  for (const std::string& spelling : {inside, inside + "/", inside + "/./", inside + "//more/.."})
    for (int i = 0; i < 1000; ++i) Real("buffer_async_group_option", {"temprloc", spelling.c_str()});
  int entries = 0;
  for (const DialogFile* entry = g_SaveDialogFiles; entry != nullptr; entry = entry->next) ++entries;
  EXPECT_EQ(entries, 1);
  std::string slot = inside + "/slot.bin";
  EXPECT_TRUE(LoadSave_SaveFile(slot.c_str(), "abc", 3));
  EXPECT_TRUE(LoadSave_FileExists(slot.c_str()));
  EXPECT_EQ(test::ReadFile(slot), "abc");
}

// A group without a name saves into the save area itself (not the root of the file system).
TEST_F(BufferBuiltIns, AGroupWithoutANameSavesIntoTheSaveArea) {
  test::TempDir save;
  Run_ReplaceSaveDirectory(save.path());
  double b = Real("buffer_create", {3, kBufferFixed, 1});
  Call("buffer_fill", {b, 0, kBufferU8, 90, -1});
  Call("buffer_async_group_begin", {""});
  Call("buffer_save_async", {b, "root.bin", 0, -1});
  double id = Real("buffer_async_group_end", {});
  ASSERT_NE(g_AsyncRequests, nullptr);
  EXPECT_EQ(id, g_AsyncRequests->id);
  Run_AsyncEvents();
  EXPECT_EQ(g_AsyncRequests, nullptr);
  EXPECT_EQ(test::ReadFile(save / "root.bin"), "ZZZ");
  Run_ForgetSaveDirectory();
}

// The machine does not hold a call to its registered count: no handler reads an argument it was not given.
TEST_F(BufferBuiltIns, EveryHandlerRunsWithoutArguments) {
  // buffer_async_group_end takes no arguments: without a group it is fatal, tested below.
  test::CallBuiltInsWithoutArguments(0, [](const std::string& name) { return name == "buffer_async_group_end"; });
}

class BufferGroupMisuse : public BufferBuiltIns {
 protected:
  // Runs the calls in a child process, which must end with status 1 after reporting the message.
  void ExpectFatal(const std::vector<std::pair<const char*, std::vector<Arg>>>& calls, const char* message) {
    EXPECT_EXIT(
        {
          output.echo = true;
          for (const auto& [name, args] : calls) Call(name, args);
          std::_Exit(100);
        },
        testing::ExitedWithCode(1), message);
  }
};

TEST_F(BufferGroupMisuse, IsFatal) {
  double b = Real("buffer_create", {4, kBufferFixed, 1});
  ExpectFatal({{"buffer_async_group_end", {}}}, "no matching buffer_group_begin");
  ExpectFatal({{"buffer_async_group_begin", {"one"}}, {"buffer_async_group_begin", {"two"}}},
              "only one buffer group at a time");
  ExpectFatal({{"buffer_async_group_begin", {"g"}}, {"buffer_async_group_end", {}}}, "no content in group to save");
  ExpectFatal({{"buffer_async_group_begin", {"g"}},
               {"buffer_save_async", {b, "a.bin", 0, -1}},
               {"buffer_load_async", {b, "a.bin", 0, -1}}},
              "mixing async save and loads in the same group");
  ExpectFatal({{"buffer_save_async", {"0", "a.bin", 0, -1}}},
              "buffer_save_async argument 1 incorrect type expecting a Number");
  ExpectFatal({{"buffer_async_group_begin", {1}}}, "argument 1 incorrect type expecting a String");
}

}  // namespace
