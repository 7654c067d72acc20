// The platform half of the miscellaneous registrar: the process priority, the window's title and handles,
// and the clipboard.
#pragma once

// "set_program_priority", "set_application_title", "window_handle", "window_device".
void Function_MiscM_InitWindow();
// "clipboard_has_text", "clipboard_get_text", "clipboard_set_text".
void Function_MiscM_InitClipboard();
