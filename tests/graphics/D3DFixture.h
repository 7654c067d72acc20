// The 3D tests' fixture: the screen with the 3D, vertex format and vertex buffer built-ins registered,
// calls by name as compiled code makes them, the text of the last error, and everything 3D put back
// afterwards (2D mode, identity world, no lighting, no buffers, formats or models).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Files/Code/Code_Value.h"
#include "GraphicsFixture.h"

namespace gfx {

// An argument: a real, a text, or an array value it shares.
struct Arg {
  Arg(double x) { ScriptValue_InitReal(&v, x); }
  Arg(int x) { ScriptValue_InitReal(&v, x); }
  Arg(unsigned x) { ScriptValue_InitReal(&v, x); }
  Arg(const char* text) { ScriptValue_InitString(&v, text); }
  // A one-row array of the reals.
  explicit Arg(const std::vector<double>& reals);
  ScriptValue v;
};

// A result, freed with it.
struct Result {
  Result() { ScriptValue_InitReal(&v, 0); }
  ~Result() { ScriptValue_Free(&v); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  double Real() const { return v.real; }
  // The first row of an array result.
  std::vector<double> Reals() const;
  ScriptValue v;
};

class D3D : public Screen {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Calls the built-in; the arguments are freed afterwards.
  static double Call(const char* name, std::vector<Arg> args);
  static void Call(const char* name, std::vector<Arg> args, Result* result);
  // The message of the last error since the previous call of this (empty when none), and whether it was
  // fatal; the fatal state is cleared so the next test can run.
  static std::string TakeError(bool* fatal = nullptr);
};

}  // namespace gfx
