// The resource built-ins: thin bindings over the tables that own each kind of resource, registered in the
// family's fixed order.
#include "Files/Function/Function_Resource.h"
#include "Files/Function/Function_ResourceFont.h"

#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_Args.h"
#include "Files/Option/Options.h"
#include "Files/Run/Run_Services.h"
#include "Files/Sound/Audio_Main.h"
#include "Platform/MemoryManager.h"

namespace {

// Sounds. With the new audio engine the legacy table is left alone: the gated built-ins do nothing.
void SoundExists(ScriptValue* r, const BuiltInArgs& a) {
  bool exists = g_AudioEngineOn ? Audio_Exists(a.Round(0)) : Sound_Exists(a.Round(0));
  Function_ReturnReal(r, exists ? 1 : 0);
}

void SoundName(ScriptValue* r, const BuiltInArgs& a) {
  char* name = Sound_GetName(a.Round(0));
  ScriptValue_InitString(r, name != nullptr ? name : "");
  MemoryManager_Free(name);
}

void SoundGetKind(ScriptValue* r, const BuiltInArgs& a) { Function_ReturnReal(r, Sound_GetKind(a.Round(0))); }

void SoundGetPreload(ScriptValue* r, const BuiltInArgs& a) { Function_ReturnReal(r, Sound_GetPreload(a.Round(0))); }

void SoundDiscard(ScriptValue*, const BuiltInArgs& a) {
  if (!g_AudioEngineOn && Sound_Exists(a.Round(0))) Sound_Discard(a.Round(0));
}

void SoundRestore(ScriptValue*, const BuiltInArgs& a) {
  if (!g_AudioEngineOn && Sound_Exists(a.Round(0))) Sound_Restore(a.Round(0));
}

void SoundAdd(ScriptValue* r, const BuiltInArgs& a) {
  if (g_AudioEngineOn) return;
  Function_ReturnReal(r, Sound_Add(a.Text(0), a.Round(1), a.Flag(2)));
}

void SoundReplace(ScriptValue* r, const BuiltInArgs& a) {
  if (g_AudioEngineOn) return;
  if (!Sound_Exists(a.Round(0))) {
    Error_Runtime("Trying to replace non-existing sound.", false);
    return;
  }
  Function_ReturnReal(r, Sound_Replace(a.Round(0), a.Text(1), a.Round(2), a.Flag(3)) ? 1 : 0);
}

void SoundDelete(ScriptValue* r, const BuiltInArgs& a) {
  if (g_AudioEngineOn) return;
  if (!Sound_Exists(a.Round(0))) {
    Error_Runtime("Trying to delete non-existing sound.", false);
    return;
  }
  Function_ReturnReal(r, Sound_Delete(a.Round(0)) ? 1 : 0);
}

const BuiltInRegistration kSounds[] = {
    {"sound_exists", Function_Bind<SoundExists>, 1},          {"sound_name", Function_Bind<SoundName>, 1},
    {"sound_get_name", Function_Bind<SoundName>, 1},          {"sound_get_kind", Function_Bind<SoundGetKind>, 1},
    {"sound_get_preload", Function_Bind<SoundGetPreload>, 1}, {"sound_discard", Function_Bind<SoundDiscard>, 1},
    {"sound_restore", Function_Bind<SoundRestore>, 1},        {"sound_add", Function_Bind<SoundAdd>, 3},
    {"sound_replace", Function_Bind<SoundReplace>, 4},        {"sound_delete", Function_Bind<SoundDelete>, 1},
};

}  // namespace

void Function_Resource_Init() {
  // The sprite built-ins go here, then the background built-ins.
  Function_RegisterTable(kSounds);
  Function_Resource_InitFonts();
  // The script built-ins go here.
  Function_Resource_InitPaths();
  // The timeline, object and room built-ins go here.
  // "asset_get_index" and "asset_get_type" come last.
}
