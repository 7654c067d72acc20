// Built-ins whose work grows with the texts, buffers, files and archives a game hands them, called once the
// shut-down signal came: each gives up at its first look at the signal and returns the result of a cut call
// (the run is ending), where the whole work gives a whole result. Each input is a few looks long.
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Function/Function_Buffer.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_Data_Structures.h"
#include "FilesFixture.h"

namespace library {
namespace {

class LongBuiltInsAfterTheSignal : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    Buffer_Init();
  }
  void TearDown() override {
    Buffer_FreeAll();
    Ds_FreeAll();
    FilesTest::TearDown();
  }
};

struct CutCall {
  const char* name;
  std::function<void()> prepare;  // before the signal
  std::function<bool()> cut;      // the call after it: true for the cut result
};

TEST_F(LongBuiltInsAfterTheSignal, GiveTheResultOfACutCall) {
  const std::string letters(3000000, 'a');
  const CutCall cases[] = {
      {"string_upper", nullptr, [&] { return Call("string_upper", {letters}).Text().empty(); }},
      // Cut in its search, it does not go on to copy what it found so far and the rest.
      {"string_replace_all", nullptr,
       [&] { return Call("string_replace_all", {letters, "a", "bb"}).Text().empty(); }},
      // 4 MB of a wrap buffer's repeated megabyte.
      {"buffer_md5", nullptr,
       [] {
         Val b = Call("buffer_create", {1048576, 2, 1});
         return Call("buffer_md5", {b, 0, 4194304}).Text().empty();
       }},
      {"json_decode", nullptr,
       [&] { return Call("json_decode", {"{\"a\": \"" + letters + "\"}"}).Real() == -1; }},
      // A file read in pieces: 40 MB are a few; no error is reported for a load that the run's end cut.
      {"buffer_load", [this] { test::WriteFile(SavePath("big.bin"), std::string(40 << 20, 'b')); },
       [this] {
         return Call("buffer_load", {"big.bin"}).Real() == -1 && Output().find("Cannot load") == std::string::npos;
       }},
      // Nothing of the archive is placed, and no temporary file of it stays.
      {"zip_unzip",
       [this] {
         std::vector<std::pair<std::string, std::string>> entries;
         for (int i = 0; i < 200; ++i) entries.emplace_back("entry" + std::to_string(i) + ".txt", "x");
         ASSERT_TRUE(test::MakeZipArchive(GamePath("pack.zip"), entries));
       },
       [this] {
         return Call("zip_unzip", {"pack.zip", "out"}).Real() == 0 && Listing().find("save/out/") == std::string::npos;
       }},
  };
  for (const CutCall& c : cases) {
    if (c.prepare) c.prepare();
    EXPECT_EXIT(
        {
          Run_WatchTerminationSignals();
          std::raise(SIGTERM);
          std::_Exit(c.cut() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "")
        << c.name;
  }
}

}  // namespace
}  // namespace library
