// Walks through a text by position as a game's parser makes them, run as scripts of a game through the
// virtual machine: string_char_at, string_ord_at, string_copy(s, i, 1) and string_byte_at at every position
// in turn, the loop's condition asking the length at each step, and string_char_at from the end back to the
// start; over an ASCII text, a text of 1-, 2- and 3-byte characters (about two bytes a character), and texts
// where a step back cannot tell by itself where the character before begins: emoji (4 bytes each), pairs of
// a stray byte and a letter, and a chat log of lines with an emoji each; of 100 KB and 1 MB. One iteration
// is one whole walk of a text made just before it (string_repeat, a small part of the time), as a game walks
// a text it has just read; the counter is the positions read a second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Execute.h"
#include "Files/Script/Script_Main.h"
#include "bench/QuietRunner.h"
#include "bench/RunGame.h"
#include "bench/Smoke.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace {

struct Walk {
  const char* name;
  const char* script;  // walks the text s; returns the positions it read
};

const Walk kWalks[] = {
    {"char_at", "for (i = 1; i <= string_length(s); i += 1) c = string_char_at(s, i); return i - 1;"},
    {"ord_at", "c = 0; for (i = 1; i <= string_length(s); i += 1) c += string_ord_at(s, i); return i - 1;"},
    {"copy", "for (i = 1; i <= string_length(s); i += 1) c = string_copy(s, i, 1); return i - 1;"},
    {"byte_at", "c = 0; for (i = 1; i <= string_byte_length(s); i += 1) c += string_byte_at(s, i); return i - 1;"},
    {"char_at_back", "for (i = string_length(s); i >= 1; i -= 1) c = string_char_at(s, i); return string_length(s);"},
};

struct WalkedText {
  const char* name;
  const char* piece;  // repeated to the size
};

const WalkedText kTexts[] = {
    {"ascii", "The quick brown fox jumps over the lazy dog. "},
    // Gr, u and sharp s with two bytes each, e, 2 CJK characters of three, C cedilla, u circumflex, the euro
    // sign: 24 characters in 34 bytes.
    {"multibyte",
     "Gr\xC3\xBC\xC3\x9F"
     "e, \xE4\xB8\x96\xE7\x95\x8C! \xC3\x87"
     "a co\xC3\xBBte 5\xE2\x82\xAC. "},
    {"emoji", "\xF0\x9F\x98\x80"},
    {"stray", "\x80\x61"},  // a stray continuation byte and "a"
    // 20 bytes a line: 5,000 lines in 100 KB.
    {"chatlog", "<Ann> see you! \xF0\x9F\x98\x80\n"},
};

struct Size {
  const char* name;
  int bytes, smallBytes;
};

const Size kSizes[] = {{"100KB", 100000, 1000}, {"1MB", 1000000, 2000}};

// The script of one walk of one text: the text made, then walked.
std::string ScriptName(const Walk& walk, const WalkedText& text, const Size& size) {
  return std::string(walk.name) + "_" + text.name + "_" + size.name;
}

bool LoadGame() {
  static const bool ok = [] {
    bench::QuietRunner();
    gamebuilder::GameBuilder game(gamebuilder::CodeMode::Text);
    game.header.name = "TextWalkBench";
    for (const Walk& walk : kWalks)
      for (const WalkedText& text : kTexts)
        for (const Size& size : kSizes) {
          size_t copies = static_cast<size_t>(bench::Sized(size.bytes, size.smallBytes)) / std::strlen(text.piece);
          game.AddScript(ScriptName(walk, text, size), "var s, i, c; s = string_repeat(\"" + std::string(text.piece) +
                                                           "\", " + std::to_string(copies) + "); " + walk.script);
        }
    return bench::LoadGame(game.Bytes(), "TextWalk bench");
  }();
  return ok;
}

void WalkText(benchmark::State& state, const std::string& name) {
  CScript* script = LoadGame() ? Script_Get(Script_Find(name.c_str())) : nullptr;
  if (script == nullptr || script->code == nullptr) {
    state.SkipWithError("the game did not load");
    return;
  }
  double read = 0;
  for (auto _ : state) {
    ScriptValue result;
    ScriptValue_InitReal(&result, 0);
    Code_Execute(nullptr, nullptr, script->code, &result);
    read = ScriptValue_NumberOrZero(&result);
    ScriptValue_Free(&result);
  }
  state.counters["positions"] = read;
  state.counters["rate"] =
      benchmark::Counter(read * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void Register() {
  for (const Walk& walk : kWalks)
    for (const WalkedText& text : kTexts)
      for (const Size& size : kSizes)
        benchmark::RegisterBenchmark((std::string("walk/") + walk.name + "/" + text.name + "/" + size.name).c_str(),
                                     [name = ScriptName(walk, text, size)](benchmark::State& s) { WalkText(s, name); })
            ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench::EndRunner();
  return 0;
}
