// Argument reading for built-ins whose arguments are taken as reals without a kind check: a real by its
// value, an integer kind by its value, any other kind as 0, and a missing argument as 0 (the machine does
// not compare a call's argument count with the registered one).
#pragma once

#include <cstdint>

#include "Files/Code/Code_Value.h"
#include "Files/Support/Support_Convert.h"

inline double Argument_Real(int32_t argc, const ScriptValue* args, int32_t i) {
  return i < argc ? ScriptValue_NumberOrZero(&args[i]) : 0.0;
}
// Rounded to the nearest integer, halves to even.
inline int32_t Argument_Round(int32_t argc, const ScriptValue* args, int32_t i) {
  return Real_RoundInt32(Argument_Real(argc, args, i));
}
// Truncated toward zero.
inline int32_t Argument_Trunc(int32_t argc, const ScriptValue* args, int32_t i) {
  return Real_TruncInt32(Argument_Real(argc, args, i));
}
// On from 0.5.
inline bool Argument_Flag(int32_t argc, const ScriptValue* args, int32_t i) {
  return Argument_Real(argc, args, i) >= 0.5;
}
inline float Argument_Float(int32_t argc, const ScriptValue* args, int32_t i) {
  return static_cast<float>(Argument_Real(argc, args, i));
}
// The argument's text, or null when it is missing or not a string.
inline const char* Argument_Text(int32_t argc, const ScriptValue* args, int32_t i) {
  if (i >= argc || (args[i].kind & kValueKindMask) != kValueString) return nullptr;
  return args[i].text != nullptr ? args[i].text : "";
}
