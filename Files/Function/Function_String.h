// The string built-ins: conversions between numbers and text, characters and their codes, lengths,
// searching, copying, deleting, inserting, case mapping, filtering, repeating, replacing and counting.
#pragma once

// Registers them (the math registrar calls this in its order).
void Function_String_Register();
