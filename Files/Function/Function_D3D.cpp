// The 3D module's built-ins: "draw_texture_flush" and "draw_enable_alphablend" (also "Kest_EnableAlphaBlend").
#include "Files/Function/Function_D3D.h"

#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_Args.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Texture.h"

namespace {

void F_DrawTextureFlush(ScriptValue*, const BuiltInArgs&) {
  GR_Batch_Flush();
  GR_Texture_FlushAll();
}

void F_DrawEnableAlphaBlend(ScriptValue*, const BuiltInArgs& a) {
  if (a.Count() != 1) {
    Error_Runtime("Illegal argument count", false);
    return;
  }
  if (!a.IsReal(0)) {
    Error_Runtime("Illegal argument type: true/false expected", false);
    return;
  }
  g_RenderStateCache.SetRenderState(EngineState::AlphaBlend, a.Trunc(0));
}

const BuiltInRegistration kBuiltIns[] = {
    {"draw_texture_flush", Function_Bind<F_DrawTextureFlush>, 0},
    {"draw_enable_alphablend", Function_Bind<F_DrawEnableAlphaBlend>, 1},
    {"Kest_EnableAlphaBlend", Function_Bind<F_DrawEnableAlphaBlend>, 1},
};

}  // namespace

void Function_D3D_Init() { Function_RegisterTable(kBuiltIns); }
