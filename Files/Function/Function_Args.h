// The argument reading shared by the built-in families, the handler binding and the registration table.
//
// The bytecode machine does not compare a call's argument count with the registered one, so a handler may
// get fewer arguments than it names: an argument that was not passed reads as absent (the real 0 for a
// number, no text for a text, the undefined kind for a kind test) instead of memory past the arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_String.h"
#include "Files/Code/Code_Text.h"
#include "Files/Code/Code_Value.h"
#include "Files/Support/Support_Convert.h"

class BuiltInArgs {
 public:
  BuiltInArgs(int32_t argc, ScriptValue* args) : m_argc(argc < 0 ? 0 : argc), m_args(args) {}

  int32_t Count() const { return m_argc; }
  bool Has(int32_t i) const { return i < m_argc; }
  ScriptValue* Values() const { return m_args; }
  // The whole kind word, flags included; absent arguments read as undefined.
  uint32_t KindWord(int32_t i) const { return Has(i) ? m_args[i].kind : kValueUndefined; }
  bool IsReal(int32_t i) const { return KindWord(i) == kValueReal; }
  bool IsString(int32_t i) const { return KindWord(i) == kValueString; }
  bool IsArray(int32_t i) const { return Has(i) && ScriptValue_Kind(&m_args[i]) == kValueArray; }

  // A number of any kind as its value; any other kind reads as 0.
  double Real(int32_t i) const { return Has(i) ? ScriptValue_NumberOrZero(&m_args[i]) : 0.0; }
  float Float(int32_t i) const { return static_cast<float>(Real(i)); }
  // Index, count and code arguments: to the nearest, ties to even.
  int32_t Round(int32_t i) const { return Real_RoundInt32(Real(i)); }
  int32_t Trunc(int32_t i) const { return Real_TruncInt32(Real(i)); }
  // Flags are on from 0.5.
  bool Flag(int32_t i) const { return Real(i) >= 0.5; }
  // The drawing built-ins read their flags in single precision, so a number just below one half that
  // rounds to it there is on: on from 0.5, or (FloatAbove) only above it.
  bool FloatFlag(int32_t i) const { return Float(i) >= 0.5f; }
  bool FloatAbove(int32_t i) const { return Float(i) > 0.5f; }
  // A colour: rounded, its bits taken as they are.
  uint32_t Colour(int32_t i) const { return static_cast<uint32_t>(Round(i)); }
  // The text of a string argument; null for no text and for every other kind.
  const char* Text(int32_t i) const {
    return Has(i) && ScriptValue_Kind(&m_args[i]) == kValueString ? m_args[i].text : nullptr;
  }
  // The same, but a string without text reads as the empty text.
  const char* TextOrEmpty(int32_t i) const {
    if (!Has(i) || ScriptValue_Kind(&m_args[i]) != kValueString) return nullptr;
    return m_args[i].text != nullptr ? m_args[i].text : "";
  }

 private:
  int32_t m_argc;
  ScriptValue* m_args;
};

// A text argument as it stands, an argument of any other kind as its text form; null when it is missing.
class BuiltInText {
 public:
  BuiltInText(int32_t argc, const ScriptValue* args, int32_t i) {
    if (i >= argc) return;
    if (ScriptValue_Kind(&args[i]) == kValueString) {
      m_text = args[i].text;
    } else {
      m_owned = Code_String_FromValue(&args[i]);
      m_text = m_owned;
    }
  }
  BuiltInText(const BuiltInArgs& a, int32_t i) : BuiltInText(a.Count(), a.Values(), i) {}
  ~BuiltInText() { ScriptText_Release(m_owned); }
  BuiltInText(const BuiltInText&) = delete;
  BuiltInText& operator=(const BuiltInText&) = delete;
  const char* get() const { return m_text; }

 private:
  const char* m_text = nullptr;
  const char* m_owned = nullptr;
};

// A built-in's body: the result (the real 0 on entry) and the arguments.
using BuiltInBody = void (*)(ScriptValue* result, const BuiltInArgs& a);

// The handler the built-in table calls for a body.
template <BuiltInBody body>
void Function_Bind(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  body(result, BuiltInArgs(argc, args));
}

// A body that acts on the calling instance: self and other as the caller gave them (either may be null).
using BuiltInInstanceBody = void (*)(ScriptValue* result, CInstance* self, CInstance* other, const BuiltInArgs& a);

template <BuiltInInstanceBody body>
void Function_BindInstance(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args) {
  body(result, self, other, BuiltInArgs(argc, args));
}

struct BuiltInRegistration {
  const char* name;
  BuiltInHandler handler;
  int32_t argumentCount;  // -1: any number
};

// Registers a family's table in its order.
template <size_t N>
void Function_RegisterTable(const BuiltInRegistration (&table)[N]) {
  for (const BuiltInRegistration& r : table) Code_Function_Add(r.name, r.handler, r.argumentCount);
}

// Results.
inline void Function_ReturnReal(ScriptValue* result, double x) { ScriptValue_InitReal(result, x); }
// Takes over a new text reference (Code_String.h and ScriptText_Create give one).
inline void Function_ReturnText(ScriptValue* result, const char* text) { ScriptValue_InitText(result, text); }
// A new text holding a copy of the bytes.
inline void Function_ReturnString(ScriptValue* result, const std::string& text) {
  ScriptValue_InitText(result, ScriptText_CreateN(text.data(), static_cast<uint32_t>(text.size())));
}
// A new one-row array of the reals.
inline void Function_ReturnReals(ScriptValue* result, const double* values, int32_t count) {
  result->kind = kValueArray;
  result->arr = ScriptArray_Create(nullptr);
  for (int32_t i = 0; i < count; ++i) {
    ScriptValue element;
    ScriptValue_InitReal(&element, values[i]);
    ScriptValue_ArraySet(result, &element, i);
  }
}
