// The shader built-ins: choosing a shader, finding and setting its uniforms, binding textures to sampler
// stages and the texel sizes of textures. Misuse is reported without ending the game.
#include <cmath>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_Args.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Shader.h"
#include "Files/Graphics/Graphics_Texture.h"

namespace {

// It returns nothing, so the built-ins below can write "return Fail(...)" to report and leave in
// one statement.
void Fail(const char* message) { Error_Runtime(message, false); }

// A shader handle argument: the shader, or null after reporting why not.
CShader* ShaderArgument(const BuiltInArgs& a, int32_t i) {
  // The handle is truncated, not rounded. The message is given here, so callers that get null must
  // just return and not report again.
  CShader* shader = GR_Shader_Get(a.Trunc(i));
  if (shader == nullptr) Fail("Illegal shader handle");
  return shader;
}

// The reals of the first row of an array argument, or false (reported) when it holds none.
bool FirstRow(const BuiltInArgs& a, int32_t i, std::vector<double>* out) {
  // The array pointer is read without looking at the value's kind, so callers must have checked
  // IsArray first. Rows after the first are ignored.
  const ScriptArray* array = a.Values()[i].arr;
  int32_t length = array != nullptr && array->rowCount > 0 ? array->rows[0].length : 0;
  if (length <= 0) return false;
  out->resize(static_cast<size_t>(length));
  // An element's position in the row is kept, since one that is no number still takes up its place
  // in the output.
  for (int32_t k = 0; k < length; ++k) (*out)[static_cast<size_t>(k)] = ScriptValue_NumberOrZero(&array->rows[0].elements[k]);
  return true;
}

// Every uniform write draws what was gathered first and lands in the shader that is wanted by then.
void BeforeUniformWrite() {
  // The flush has to come first: geometry gathered earlier must be drawn with the uniform values
  // it was gathered under. Applying the pending shader next makes the write reach the shader the
  // script chose last.
  GR_Batch_Flush();
  GR_Shader_ApplyPending();
}

void F_ShaderSet(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  if (a.Count() != 1) return Fail("shader_set: Illegal argument count");
  if (!a.IsReal(0)) return Fail("Illegal argument type");
  CShader* shader = nullptr;
  // A handle of -1 skips the lookup and leaves the pointer null, which selects no shader, as
  // shader_reset does. Any other handle that names no shader is reported and keeps the current
  // choice.
  if (a.Trunc(0) != -1 && (shader = ShaderArgument(a, 0)) == nullptr) return;
  GR_Shader_SetWanted(shader);
  GR_Shader_ApplyPending();
}

void F_ShaderReset(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  if (a.Count() != 0) return Fail("shader_reset: Illegal argument count");
  // The gathered geometry is drawn before the wanted shader is cleared, so it still uses the
  // shader it was meant for.
  GR_Batch_Flush();
  GR_Shader_SetWanted(nullptr);
  GR_Shader_ApplyPending();
}

template <int32_t (*find)(const CShader*, const char*)>
void Lookup(ScriptValue* result, const BuiltInArgs& a, const char* countMessage) {
  // Errors return before the result is written, unlike in the setters, which put -1 there first.
  // The caller passes the message so that it names the built-in that was called.
  if (a.Count() != 2) return Fail(countMessage);
  if (!a.IsReal(0) || !a.IsString(1)) return Fail("Illegal argument type");
  // ShaderArgument has already reported a bad handle when it gives null, so nothing more is done
  // in that case.
  if (CShader* shader = ShaderArgument(a, 0)) Function_ReturnReal(result, find(shader, a.Text(1)));
}

void F_ShaderGetUniform(ScriptValue* result, const BuiltInArgs& a) {
  Lookup<GR_Shader_FindUniform>(result, a, "shader_get_uniform: Illegal argument count");
}

void F_ShaderGetSamplerIndex(ScriptValue* result, const BuiltInArgs& a) {
  Lookup<GR_Shader_FindSampler>(result, a, "shader_get_sampler_index: Illegal argument count");
}

// shader_set_uniform_i and _f: a uniform and one to four values.
template <bool (*set)(int32_t, int32_t, const double[4])>
void SetValues(ScriptValue* result, const BuiltInArgs& a, const char* countMessage) {
  Function_ReturnReal(result, -1);
  // The limits count the uniform handle as well: 2 to 5 arguments mean one to four values.
  if (a.Count() < 2 || a.Count() > 5) return Fail(countMessage);
  // All arguments are checked before the batch is flushed, so a wrong type in the last one leaves
  // the drawing state alone.
  for (int32_t i = 0; i < a.Count(); ++i)
    if (!a.IsReal(i)) return Fail("Illegal argument type");
  BeforeUniformWrite();
  // Unused places stay 0, and the setter is told how many are real. A call with a handle, 0.5 and
  // 2 gives {0.5, 2, 0, 0} and the count 2.
  double values[4] = {0, 0, 0, 0};
  for (int32_t i = 1; i < a.Count(); ++i) values[i - 1] = a.Real(i);
  set(a.Trunc(0), a.Count() - 1, values);
}

void F_ShaderSetUniformI(ScriptValue* result, const BuiltInArgs& a) {
  SetValues<GR_Shader_SetInt>(result, a, "shader_set_uniform_i: Illegal argument count");
}

void F_ShaderSetUniformF(ScriptValue* result, const BuiltInArgs& a) {
  SetValues<GR_Shader_SetFloat>(result, a, "shader_set_uniform_f: Illegal argument count");
}

// The array forms: a uniform and an array whose first row holds the values.
bool ArrayArguments(const BuiltInArgs& a, std::vector<double>* values) {
  if (!a.IsReal(0) || !a.IsArray(1)) {
    Fail("Illegal argument type");
    return false;
  }
  // This may follow only after the type check above, because FirstRow relies on argument 1 being
  // an array. An empty first row counts as an error, so callers get at least one value.
  if (!FirstRow(a, 1, values)) {
    Fail("Illegal array count");
    return false;
  }
  return true;
}

void F_ShaderSetUniformIArray(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  std::vector<double> values;
  if (!ArrayArguments(a, &values)) return;
  BeforeUniformWrite();
  // The values are truncated one by one, so 2.9 becomes 2. The setter takes a pointer to the
  // integers together with their number.
  std::vector<int32_t> ints(values.size());
  for (size_t i = 0; i < values.size(); ++i) ints[i] = Real_TruncInt32(values[i]);
  GR_Shader_SetIntArray(a.Trunc(0), static_cast<int32_t>(ints.size()), ints.data());
}

void F_ShaderSetUniformFArray(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  std::vector<double> values;
  if (!ArrayArguments(a, &values)) return;
  BeforeUniformWrite();
  // The range constructor narrows each double to a float, so digits beyond float precision are
  // lost.
  std::vector<float> floats(values.begin(), values.end());
  GR_Shader_SetFloatArray(a.Trunc(0), static_cast<int32_t>(floats.size()), floats.data());
}

void F_ShaderSetUniformMatrix(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  if (!a.IsReal(0)) return Fail("Illegal argument type");
  BeforeUniformWrite();
  // The script passes no matrix: the current world matrix is what gets written, as a single
  // matrix.
  GR_Shader_SetMatrix(a.Trunc(0), 1, g_Matrices[kMatrixWorld].m);
}

void F_ShaderSetUniformMatrixArray(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  if (a.Count() != 2) return Fail("shader_set_uniform_matrix_array: Illegal argument count");
  if (!a.IsReal(0) || !a.IsArray(1)) return Fail("Illegal argument type");
  BeforeUniformWrite();
  std::vector<double> values;
  if (!FirstRow(a, 1, &values) || values.size() < 16) return Fail("Illegal array count");
  // Only whole matrices of 16 values are used and a remainder is dropped. With 35 values, 35 / 16
  // * 16 is 32 in whole-number division, so two matrices are set and the last three values are
  // ignored.
  std::vector<float> floats(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 16 * 16));
  GR_Shader_SetMatrix(a.Trunc(0), static_cast<int32_t>(floats.size() / 16), floats.data());
}

void F_ShaderIsCompiled(ScriptValue* result, const BuiltInArgs& a) {
  if (a.Count() != 1) return Fail("shader_is_compiled: Illegal argument count");
  if (!a.IsReal(0)) return Fail("Illegal argument type");
  // The shader counts as compiled when it holds no error text. A bad handle is reported by
  // ShaderArgument and leaves the result unwritten.
  if (CShader* shader = ShaderArgument(a, 0)) Function_ReturnReal(result, shader->errorText == nullptr ? 1 : 0);
}

void F_ShadersAreSupported(ScriptValue* result, const BuiltInArgs& a) {
  if (a.Count() != 0) return Fail("shaders_are_supported: Illegal argument count");
  Function_ReturnReal(result, GR_D3D_ShadersSupported() ? 1 : 0);
}

// A texture handle: a slot's device texture, none for -1 or a slot not in use; a page entry gives its
// slot's texture, and unchanged is set when that slot is not in use.
CDeviceTexture* ResolveTexture(int64_t handle, bool* unchanged) {
  *unchanged = false;
  // Page entry handles start above the slot numbers, so this test must come first. Numbers between
  // kLastTextureId and the first page entry handle name nothing and give null.
  if (handle >= kFirstPageEntryHandle) {
    const TexturePageEntry* entry = GR_TPE_FromHandle(handle);
    if (entry == nullptr) return nullptr;
    // A null return has two meanings here. With unchanged set, the entry exists but its slot has
    // no texture; without it, the handle names no texture at all.
    CDeviceTexture* record = GR_Texture_GetRecord(entry->texture);
    *unchanged = record == nullptr;
    return record;
  }
  return handle >= 0 && handle <= kLastTextureId ? GR_Texture_GetRecord(static_cast<int32_t>(handle)) : nullptr;
}

// Pointers are accepted beside numbers, so the checks made with IsReal for other arguments would
// be too narrow for a texture handle.
bool IsTextureKind(const BuiltInArgs& a, int32_t i) {
  uint32_t kind = a.KindWord(i);
  return kind == kValueReal || kind == kValueInt64 || kind == kValueInt32 || kind == kValuePointer;
}

void F_TextureSetStage(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  if (a.Count() != 2) return Fail("texture_set_stage: Illegal argument count");
  if (!a.IsReal(0) || !IsTextureKind(a, 1)) return Fail("Illegal argument type");
  int32_t stage = a.Trunc(0);
  // Stages 0 to 8 are accepted; any other is ignored without a message and before the batch is
  // flushed.
  if (stage < 0 || stage > 8) return;
  int64_t handle = Code_Function_GetPointerOrNumber(a.Values(), 1);
  // What was gathered so far must be drawn with the texture that is still bound, so the flush
  // comes before the stage changes.
  GR_Batch_Flush();
  bool unchanged = false;
  CDeviceTexture* record = ResolveTexture(handle, &unchanged);
  // A null record is passed on when unchanged is false, so a handle of -1 empties the stage. A
  // page entry whose slot is not in use keeps the stage as it is.
  if (!unchanged) GR_D3D_SetTexture(stage, record);
}

template <int32_t (*side)(const CDeviceTexture*)>
void TexelSize(ScriptValue* result, const BuiltInArgs& a) {
  // The size 1 is the answer whenever no texture is found or its side is not positive, which also
  // keeps the division below from dividing by zero.
  Function_ReturnReal(result, 1);
  if (a.Count() < 1) return;
  bool unchanged = false;
  const CDeviceTexture* record = ResolveTexture(Code_Function_GetPointerOrNumber(a.Values(), 0), &unchanged);
  // A side of 256 gives 1 / 256, or 0.00390625. For a page entry the side is that of the whole
  // page texture, not of the entry's own area.
  if (record != nullptr && side(record) > 0) Function_ReturnReal(result, 1.0 / side(record));
}

void F_TextureGetTexelWidth(ScriptValue* result, const BuiltInArgs& a) { TexelSize<GR_D3D_TextureWidth>(result, a); }
void F_TextureGetTexelHeight(ScriptValue* result, const BuiltInArgs& a) { TexelSize<GR_D3D_TextureHeight>(result, a); }

// The two uniform setters with -1 take a varying number of values and check the count themselves
// in SetValues.
const BuiltInRegistration kBuiltIns[] = {
    {"shader_set", Function_Bind<F_ShaderSet>, 1},
    {"shader_reset", Function_Bind<F_ShaderReset>, 0},
    {"shader_get_uniform", Function_Bind<F_ShaderGetUniform>, 2},
    {"shader_get_sampler_index", Function_Bind<F_ShaderGetSamplerIndex>, 2},
    {"shader_set_uniform_i", Function_Bind<F_ShaderSetUniformI>, -1},
    {"shader_set_uniform_i_array", Function_Bind<F_ShaderSetUniformIArray>, 2},
    {"shader_set_uniform_f", Function_Bind<F_ShaderSetUniformF>, -1},
    {"shader_set_uniform_f_array", Function_Bind<F_ShaderSetUniformFArray>, 2},
    {"shader_set_uniform_matrix", Function_Bind<F_ShaderSetUniformMatrix>, 1},
    {"shader_set_uniform_matrix_array", Function_Bind<F_ShaderSetUniformMatrixArray>, 2},
    {"shader_is_compiled", Function_Bind<F_ShaderIsCompiled>, 1},
    {"shaders_are_supported", Function_Bind<F_ShadersAreSupported>, 0},
    {"texture_set_stage", Function_Bind<F_TextureSetStage>, 2},
    {"texture_get_texel_width", Function_Bind<F_TextureGetTexelWidth>, 1},
    {"texture_get_texel_height", Function_Bind<F_TextureGetTexelHeight>, 1},
};

}  // namespace

void GR_Shader_Register() { Function_RegisterTable(kBuiltIns); }
