// The text tests' game and built-in calls.
#include "TextFixture.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Text.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Runner/Runner_GameFile.h"

namespace text {

// Builds a game around a small font with known advances, loads it in process and calls built-ins
// on it by name. Arguments go through Call, which turns them into script values; Real and Text
// convert its result and free it. A game must be loaded before a call, since loading registers the
// built-ins.
gamebuilder::Font TestFont(const std::string& name) {
  gamebuilder::Font font;
  font.name = name;
  font.glyphs.push_back({' ', 0, 0, 4, 12, 4, 0});
  font.glyphs.push_back({'#', 0, 0, 5, 12, 5, 0});
  font.glyphs.push_back({'A', 0, 0, 8, 12, 9, 0});
  font.glyphs.push_back({'B', 8, 0, 6, 10, 7, 0});
  for (char c = '0'; c <= '9'; ++c) font.glyphs.push_back({static_cast<uint16_t>(c), 0, 0, 5, 8, 6, 0});
  for (char c = 'a'; c <= 'z'; ++c) font.glyphs.push_back({static_cast<uint16_t>(c), 0, 0, 5, 8, 6, 0});
  return font;
}

void TextGame::TearDown() { test::FreeScriptEngine(); }

void TextGame::Load(gamebuilder::GameBuilder& game) {
  // On failure the assertion leaves only Load, not its caller, and reports the loader's own
  // message.
  ASSERT_TRUE(test::LoadGameBytes(game.Bytes())) << Runner_GetLoadError();
}

void TextGame::LoadTestFont() {
  gamebuilder::GameBuilder game;
  game.AddFont(TestFont());
  Load(game);
}

// The argument values are freed here after the call, but the result passes to the caller, who must
// free it.
ScriptValue TextGame::Call(const char* name, const std::vector<Arg>& args) {
  std::vector<ScriptValue> values(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i].isText)
      ScriptValue_InitString(&values[i], args[i].text.c_str());
    else
      ScriptValue_InitReal(&values[i], args[i].real);
  }
  ScriptValue result;
  test::CallBuiltIn(name, &result, values);
  for (ScriptValue& v : values) ScriptValue_Free(&v);
  return result;
}

double TextGame::Real(const char* name, const std::vector<Arg>& args) {
  ScriptValue v = Call(name, args);
  double x = ScriptValue_NumberOrZero(&v);
  ScriptValue_Free(&v);
  return x;
}

std::string TextGame::Text(const char* name, const std::vector<Arg>& args) {
  ScriptValue v = Call(name, args);
  // The text is copied before the value is freed; another kind or a null text gives the marker
  // instead.
  std::string s = ScriptValue_Kind(&v) == kValueString && v.text != nullptr ? v.text : "(not a text)";
  ScriptValue_Free(&v);
  return s;
}

}  // namespace text
