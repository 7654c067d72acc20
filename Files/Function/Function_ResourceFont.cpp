// The font built-ins: queries of the font list, fonts added from font files or sprites, replaced and
// deleted; each reads its arguments and calls the font list.
#include "Files/Function/Function_ResourceFont.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_String.h"
#include "Files/Code/Code_Text.h"
#include "Files/Font/Font_FontVN.h"
#include "Files/Font/Font_List.h"
#include "Files/Function/Function_Args.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

using Args = const BuiltInArgs&;

// A query of an existing font: -1 when the font does not exist.
template <int32_t (CFontVN::*get)() const>
void FontQuery(ScriptValue* result, Args a) {
  // The getter is a template argument, so each instantiation is a separate plain function that the
  // table can bind like the hand-written ones. The font is looked up anew on each call and the
  // pointer is not kept afterwards.
  const CFontVN* font = Font_Get(a.Round(0));
  Function_ReturnReal(result, font != nullptr ? (font->*get)() : -1);
}

// A missing font is an ordinary answer here, 0, and raises no error, so scripts can test an index
// before using it.
void F_FontExists(ScriptValue* result, Args a) { Function_ReturnReal(result, Font_Exists(a.Round(0)) ? 1 : 0); }
// Passes the index on without an existence check, so the text for an unknown font is whatever
// Font_GetName returns. Two script names in the table share this function.
void F_FontGetName(ScriptValue* result, Args a) {
  Function_ReturnText(result, ScriptText_Create(Font_GetName(a.Round(0))));
}
void F_FontGetFontName(ScriptValue* result, Args a) {
  const CFontVN* font = Font_Get(a.Round(0));
  // Two cases end in null, no such font and a font without a name; both give the script an empty
  // text, not an error.
  const char* name = font != nullptr ? font->GetName() : nullptr;
  Function_ReturnText(result, ScriptText_Create(name != nullptr ? name : ""));
}

void F_FontAdd(ScriptValue* result, Args a) {
  Function_ReturnReal(result, Font_Add(a.Text(0), a.Round(1), a.Flag(2), a.Flag(3), a.Round(4), a.Round(5)));
}

// Reports the error itself, so a caller only has to return on false. The message is passed in
// because adding and replacing word it differently.
bool SpriteExists(int32_t sprite, const char* message) {
  if (Sprite_Exists(sprite)) return true;
  Error_Runtime(message, false);
  return false;
}

void F_FontAddSprite(ScriptValue* result, Args a) {
  // On a missing sprite this returns before result is written, so result keeps what it held on
  // entry.
  if (!SpriteExists(a.Round(0), "Trying to create font from non-existing sprite.")) return;
  Function_ReturnReal(result, Font_AddSprite(a.Round(0), a.Round(1), a.Flag(2), a.Round(3)));
}
// Differs from F_FontAddSprite in argument 1, which is read as text here and as a number there.
void F_FontAddSpriteExt(ScriptValue* result, Args a) {
  if (!SpriteExists(a.Round(0), "Trying to create font from non-existing sprite.")) return;
  Function_ReturnReal(result, Font_AddSpriteExt(a.Round(0), a.Text(1), a.Flag(2), a.Round(3)));
}

bool FontExists(int32_t font, const char* message) {
  if (Font_Exists(font)) return true;
  Error_Runtime(message, false);
  return false;
}

// Argument 0 picks the font to replace, which moves the font_add arguments up by one: the text is
// at 1 and the last number at 6.
void F_FontReplace(ScriptValue* result, Args a) {
  if (!FontExists(a.Round(0), "Trying to replace non-existing font.")) return;
  Function_ReturnReal(result,
                      Font_Replace(a.Round(0), a.Text(1), a.Round(2), a.Flag(3), a.Flag(4), a.Round(5), a.Round(6)));
}
void F_FontReplaceSprite(ScriptValue* result, Args a) {
  // The order matters when both are missing: || stops at the first failure, so only the font error
  // is raised.
  if (!FontExists(a.Round(0), "Trying to replace non-existing font.") ||
      !SpriteExists(a.Round(1), "Trying to replace font from non-existing sprite."))
    return;
  Function_ReturnReal(result, Font_ReplaceSprite(a.Round(0), a.Round(1), a.Round(2), a.Flag(3), a.Round(4)));
}
void F_FontReplaceSpriteExt(ScriptValue* result, Args a) {
  if (!FontExists(a.Round(0), "Trying to replace non-existing font.") ||
      !SpriteExists(a.Round(1), "Trying to replace font from non-existing sprite."))
    return;
  Function_ReturnReal(result, Font_ReplaceSpriteExt(a.Round(0), a.Round(1), a.Text(2), a.Flag(3), a.Round(4)));
}
void F_FontDelete(ScriptValue* result, Args a) {
  if (!FontExists(a.Round(0), "Trying to delete non-existing font.")) return;
  Function_ReturnReal(result, Font_Delete(a.Round(0)) ? 1 : 0);
}

// The number in each row is the argument count, one more than the highest index its function
// reads: F_FontReplace reads up to a.Round(6), hence 7. Change both together.
const BuiltInRegistration kFontBuiltIns[] = {
    {"font_exists", Function_Bind<F_FontExists>, 1},
    {"font_name", Function_Bind<F_FontGetName>, 1},
    {"font_get_name", Function_Bind<F_FontGetName>, 1},
    {"font_get_fontname", Function_Bind<F_FontGetFontName>, 1},
    {"font_get_size", Function_Bind<FontQuery<&CFontVN::GetSize>>, 1},
    {"font_get_bold", Function_Bind<FontQuery<&CFontVN::GetBold>>, 1},
    {"font_get_italic", Function_Bind<FontQuery<&CFontVN::GetItalic>>, 1},
    {"font_get_first", Function_Bind<FontQuery<&CFontVN::GetFirst>>, 1},
    {"font_get_last", Function_Bind<FontQuery<&CFontVN::GetLast>>, 1},
    {"font_add", Function_Bind<F_FontAdd>, 6},
    {"font_add_sprite", Function_Bind<F_FontAddSprite>, 4},
    {"font_add_sprite_ext", Function_Bind<F_FontAddSpriteExt>, 4},
    {"font_replace", Function_Bind<F_FontReplace>, 7},
    {"font_replace_sprite", Function_Bind<F_FontReplaceSprite>, 5},
    {"font_replace_sprite_ext", Function_Bind<F_FontReplaceSpriteExt>, 5},
    {"font_delete", Function_Bind<F_FontDelete>, 1},
};

}  // namespace

// The table and its functions are local to this file, so scripts get these names only through this
// call.
void Function_Resource_InitFonts() { Function_RegisterTable(kFontBuiltIns); }
