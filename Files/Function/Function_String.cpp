// The string built-ins. A text argument of another kind reads as no text (empty) unless the built-in
// checks kinds; the kind-checked ones do nothing unless every argument is of the listed kind, and then
// return their default (the empty text, 0 or -1).
#include "Files/Function/Function_String.h"

#include <string>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_String.h"
#include "Files/Function/Function_Args.h"

namespace {

using Result = ScriptValue*;
using Args = const BuiltInArgs&;

// Gives scripts their text functions: each handler reads its arguments through BuiltInArgs, lets a
// Code_String or ScriptText function do the work, and writes the answer into the result slot. The
// handlers keep no state of their own, so calls may come in any order. They differ mainly in
// strictness: some test the count and kinds first and answer with a default, others pass on
// whatever the argument readers give. The table at the end ties each handler to its script name,
// and Function_String_Register hands it over.
void ReturnEmpty(Result r) { Function_ReturnText(r, ScriptText_Create("")); }

// Conversion and characters.
void F_Real(Result r, Args a) {
  // The mask strips the other bits of the kind word, so only the kind itself decides. Text is
  // parsed; every other kind goes through the ordinary number reader.
  switch (a.KindWord(0) & kValueKindMask) {
    case kValueString: Function_ReturnReal(r, Code_String_ToReal(a.Text(0))); return;
    default: Function_ReturnReal(r, a.Real(0)); return;
  }
}

void F_String(Result r, Args a) {
  // Stands in for a missing argument, so string() without one gives the text of the real 0 instead
  // of reading a value that isn't there.
  ScriptValue zero;
  ScriptValue_InitReal(&zero, 0);
  Function_ReturnText(r, Code_String_FromValue(a.Has(0) ? &a.Values()[0] : &zero));
}

// The number readers report other kinds as the fatal "expecting a Number" error.
void F_StringFormat(Result r, Args a) {
  // Text is returned before the number readers run, since they would end in the fatal error. The
  // width and decimals are ignored then.
  if (a.IsString(0)) {
    Function_ReturnText(r, Code_String_FromValue(&a.Values()[0]));
    return;
  }
  ScriptValue* v = a.Values();
  double value = a.Has(0) ? Code_Function_GetReal(v, 0) : 0.0;
  int32_t total = a.Has(1) ? Code_Function_GetInt(v, 1) : 0;
  int32_t decimals = a.Has(2) ? Code_Function_GetInt(v, 2) : 0;
  Function_ReturnText(r, Code_String_FormatFixed(value, total, decimals));
}

// The code goes through Trunc here but through Round in ansi_char, so a fractional code can pick
// different characters in the two.
void F_Chr(Result r, Args a) { Function_ReturnText(r, Code_String_Chr(a.Trunc(0))); }
void F_AnsiChar(Result r, Args a) { Function_ReturnText(r, Code_String_AnsiChar(a.Round(0))); }
void F_Ord(Result r, Args a) { Function_ReturnReal(r, Code_String_Ord(a.Text(0))); }

// Lengths and reading.
void F_StringLength(Result r, Args a) { Function_ReturnReal(r, ScriptText_Characters(a.Text(0))); }
// Counts bytes where string_length counts characters; the two differ once a character takes more
// than one byte.
void F_StringByteLength(Result r, Args a) { Function_ReturnReal(r, ScriptText_Length(a.Text(0))); }
void F_StringPos(Result r, Args a) { Function_ReturnReal(r, Code_String_Pos(a.Text(0), a.Text(1))); }

void F_StringCopy(Result r, Args a) {
  if (a.Count() != 3 || !a.IsString(0) || !a.IsReal(1) || !a.IsReal(2)) return ReturnEmpty(r);
  const char* copy = nullptr;
  // Copy is used only on success. On failure the script gets a non-fatal error and the empty text,
  // with a message such as "string_copy(abc, 9, 2): Index is out of bounds".
  if (!Code_String_Copy(a.Text(0), a.Round(1), a.Round(2), &copy)) {
    std::string message = "string_copy(";
    // Text can be null even for a string argument, and appending a null pointer to a std::string
    // is undefined.
    message += a.Text(0) != nullptr ? a.Text(0) : "";
    message += ", " + std::to_string(a.Round(1)) + ", " + std::to_string(a.Round(2)) + "): Index is out of bounds";
    Error_Runtime(message.c_str(), false);
    return ReturnEmpty(r);
  }
  Function_ReturnText(r, copy);
}

void F_StringCharAt(Result r, Args a) {
  if (a.Count() != 2 || !a.IsString(0) || !a.IsReal(1)) return ReturnEmpty(r);
  Function_ReturnText(r, Code_String_CharAt(a.Text(0), a.Round(1)));
}

void F_StringOrdAt(Result r, Args a) {
  if (a.Count() != 2 || !a.IsString(0) || !a.IsReal(1)) return Function_ReturnReal(r, -1);
  Function_ReturnReal(r, Code_String_OrdAt(a.Text(0), a.Round(1)));
}

void F_StringByteAt(Result r, Args a) {
  // Nothing is written on a mismatch, so the result slot keeps the value it had on entry.
  if (a.Count() != 2 || !a.IsString(0) || !a.IsReal(1)) return;
  Function_ReturnReal(r, Code_String_ByteAt(a.Text(0), a.Round(1)));
}

void F_StringSetByteAt(Result r, Args a) {
  if (!a.IsString(0)) return ReturnEmpty(r);
  // With a valid text but a wrong count, position or byte, the text comes back unchanged rather
  // than empty.
  if (a.Count() != 3 || !a.IsReal(1) || !a.IsReal(2))
    return Function_ReturnText(r, Code_String_FromValue(&a.Values()[0]));
  const char* text = nullptr;
  if (!Code_String_SetByteAt(a.Text(0), a.Round(1), a.Trunc(2), &text))
    Error_Runtime("string_set_byte_at : index beyond end of string", false);
  Function_ReturnText(r, text);
}

// Changing texts.
void F_StringDelete(Result r, Args a) {
  Function_ReturnText(r, Code_String_Delete(a.Text(0), a.Round(1), a.Round(2)));
}
void F_StringInsert(Result r, Args a) {
  Function_ReturnText(r, Code_String_Insert(a.Text(0), a.Text(1), a.Round(2)));
}

void F_StringLower(Result r, Args a) {
  if (a.Count() != 1 || !a.IsString(0)) return ReturnEmpty(r);
  Function_ReturnText(r, Code_String_ToLower(a.Text(0)));
}
void F_StringUpper(Result r, Args a) {
  if (a.Count() != 1 || !a.IsString(0)) return ReturnEmpty(r);
  Function_ReturnText(r, Code_String_ToUpper(a.Text(0)));
}

void F_StringRepeat(Result r, Args a) { Function_ReturnText(r, Code_String_Repeat(a.Text(0), a.Round(1))); }
// The two flags keep letters and keep digits: from "a1-b2", string_letters gives "ab",
// string_digits "12" and string_lettersdigits "a1b2".
void F_StringLetters(Result r, Args a) { Function_ReturnText(r, Code_String_Filter(a.Text(0), true, false)); }
void F_StringDigits(Result r, Args a) {
  if (a.Count() != 1 || !a.IsString(0)) return ReturnEmpty(r);
  Function_ReturnText(r, Code_String_Filter(a.Text(0), false, true));
}
void F_StringLettersDigits(Result r, Args a) { Function_ReturnText(r, Code_String_Filter(a.Text(0), true, true)); }

void F_StringReplace(Result r, Args a) {
  Function_ReturnText(r, Code_String_Replace(a.Text(0), a.Text(1), a.Text(2), false));
}
void F_StringReplaceAll(Result r, Args a) {
  // The last flag is the only difference from string_replace: true goes on through every
  // occurrence.
  Function_ReturnText(r, Code_String_Replace(a.Text(0), a.Text(1), a.Text(2), true));
}
void F_StringCount(Result r, Args a) { Function_ReturnReal(r, Code_String_Count(a.Text(0), a.Text(1))); }

// The number in each row is the count of arguments the handler reads; keep it in step with the
// a.Count() tests above.
const BuiltInRegistration kStringBuiltIns[] = {
    {"real", Function_Bind<F_Real>, 1},
    {"string", Function_Bind<F_String>, 1},
    {"string_format", Function_Bind<F_StringFormat>, 3},
    {"chr", Function_Bind<F_Chr>, 1},
    {"ansi_char", Function_Bind<F_AnsiChar>, 1},
    {"ord", Function_Bind<F_Ord>, 1},
    {"string_length", Function_Bind<F_StringLength>, 1},
    {"string_byte_length", Function_Bind<F_StringByteLength>, 1},
    {"string_pos", Function_Bind<F_StringPos>, 2},
    {"string_copy", Function_Bind<F_StringCopy>, 3},
    {"string_char_at", Function_Bind<F_StringCharAt>, 2},
    {"string_ord_at", Function_Bind<F_StringOrdAt>, 2},
    {"string_byte_at", Function_Bind<F_StringByteAt>, 2},
    {"string_set_byte_at", Function_Bind<F_StringSetByteAt>, 3},
    {"string_delete", Function_Bind<F_StringDelete>, 3},
    {"string_insert", Function_Bind<F_StringInsert>, 3},
    {"string_lower", Function_Bind<F_StringLower>, 1},
    {"string_upper", Function_Bind<F_StringUpper>, 1},
    {"string_repeat", Function_Bind<F_StringRepeat>, 2},
    {"string_letters", Function_Bind<F_StringLetters>, 1},
    {"string_digits", Function_Bind<F_StringDigits>, 1},
    {"string_lettersdigits", Function_Bind<F_StringLettersDigits>, 1},
    {"string_replace", Function_Bind<F_StringReplace>, 3},
    {"string_replace_all", Function_Bind<F_StringReplaceAll>, 3},
    {"string_count", Function_Bind<F_StringCount>, 2},
};

}  // namespace

void Function_String_Register() { Function_RegisterTable(kStringBuiltIns); }
