// The 3D tests' fixture.
#include "D3DFixture.h"

#include <SDL.h>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_D3D.h"
#include "Files/Function/Function_VertexBuffer.h"
#include "Files/Graphics/Graphics_3D.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Light.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Model.h"
#include "Files/Graphics/Graphics_Prim3D.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_VertexBuffer.h"
#include "Files/Graphics/Graphics_VertexFormat.h"
#include "Files/Run/Run_Main.h"
#include "support/GameFixture.h"

namespace gfx {

// Sets up the 3D built-ins over the screen fixture, calls them by name and returns the shared 3D
// state to its 2D defaults afterwards. Call passes the arguments as script values and leaves the
// answer in a Result, which Real or Reals reads. TakeError fetches and clears the error state;
// SetUp and TearDown use it too, so errors do not cross from one test to another.
Arg::Arg(const std::vector<double>& reals) {
  ScriptValue_InitReal(&v, 0);
  Function_ReturnReals(&v, reals.data(), static_cast<int32_t>(reals.size()));
}

// Anything but an array with a row gives an empty vector, so a caller's size check catches a
// failed call.
std::vector<double> Result::Reals() const {
  std::vector<double> out;
  if ((v.kind & kValueKindMask) != kValueArray || v.arr == nullptr || v.arr->rowCount < 1) return out;
  for (int32_t i = 0; i < v.arr->rows[0].length; ++i)
    out.push_back(ScriptValue_NumberOrZero(&v.arr->rows[0].elements[i]));
  return out;
}

void D3D::SetUp() {
  Screen::SetUp();
  Function_D3D_Init();
  VertexFormat_RegisterBuiltins();
  VertexBuffer_Register();
  GR_Prim3D_Init();
  Light_Reset();
  TakeError();
}

void D3D::TearDown() {
  // Batched drawing goes out first, while the state and buffers it relies on still exist.
  GR_Batch_Flush();
  GR_3D_SetMode(false);
  GR_3D_SetDepth(0);  // what 2D drawing is placed at
  g_NoViewCulling = 0;
  GR_3D_StackClear();
  GR_3D_TransformSetIdentity();
  Light_SetLighting(false);
  for (int32_t i = 0; i < kLightCount; ++i) Light_Enable(i, false);
  GR_3D_SetHidden(true);
  GR_3D_SetZWriteEnable(true);
  GR_3D_SetShading(true);
  GR_3D_SetCulling(false);
  GR_SetTextureRepeat(false);
  VertexBuffer_FreeAll();
  VertexFormat_FreeAll();
  GR_Model_FreeAll();
  Code_Function_Free();
  TakeError();
  Screen::TearDown();
}

void D3D::Call(const char* name, std::vector<Arg> args, Result* result) {
  std::vector<ScriptValue> values;
  for (Arg& a : args) values.push_back(a.v);
  test::CallBuiltIn(name, &result->v, values);
  // Arg has no destructor, so the values its constructors made are released here.
  for (ScriptValue& value : values) ScriptValue_Free(&value);
}

double D3D::Call(const char* name, std::vector<Arg> args) {
  Result result;
  Call(name, std::move(args), &result);
  return result.Real();
}

std::string D3D::TakeError(bool* fatal) {
  // The text is copied before Error_Free, after which g_LastError can no longer be relied on.
  std::string text = g_ErrorOccurred && g_LastError != nullptr ? g_LastError : "";
  if (fatal != nullptr) *fatal = g_EndingAfterError != 0;
  if (g_EndingAfterError != 0) SDL_FlushEvent(SDL_QUIT);  // the quit the fatal error posted
  Error_Free();
  g_ErrorOccurred = 0;
  g_NewRoom = kNewRoomNone;
  g_ProcessExitCode = 0;
  return text;
}

}  // namespace gfx
