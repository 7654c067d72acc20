// Shader programs and uniforms: compiling a shader resource into a device program, its uniform table and
// the uniforms the runner fills, the wanted and current shader, and script values written into uniforms
// with the register packing scripts rely on.
#include "Files/Graphics/Graphics_Shader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_Error.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Light.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics_API/GraphicsAPI_Device.h"
#include "Files/Support/Support_Convert.h"
#include "Platform/MemoryManager.h"

CShader* g_WantedShader = nullptr;
CShader* g_CurrentShader = nullptr;
uint8_t g_ShaderChanged = 0;

namespace {

char* CopyText(const char* text) {
  size_t length = std::strlen(text);
  auto* copy = static_cast<char*>(MEM_ALLOC(static_cast<uint32_t>(length + 1), false));
  std::memcpy(copy, text, length + 1);
  return copy;
}

bool Present(const char* text) { return text != nullptr && text[0] != 0; }

// The fatal report of a shader that cannot be used.
void RaiseShaderError(const CShader* shader) {
  int32_t eventType = g_EventType;
  g_EventType = -1;
  g_ErrorShaderName = shader->name;
  g_ErrorShaderFragment = shader->fragmentFailed != 0;
  Error_Runtime(shader->errorText != nullptr ? shader->errorText : "", true);
  g_EventType = eventType;
}

// The entry of the current shader's table, or null.
const ShaderUniform* CurrentUniform(int32_t index) {
  const CShader* shader = g_CurrentShader;
  if (shader == nullptr || shader->deviceData == nullptr || index < 0 || index >= shader->deviceData->uniformCount)
    return nullptr;
  return &shader->deviceData->uniforms[index];
}

void Write(int32_t index, const float* floats, const int32_t* ints, int32_t registers, bool pastItsEnd = false) {
  Device_SetProgramConstant(g_CurrentShader->deviceData->program, index, floats, ints, registers, pastItsEnd);
}

// The two array setters: values that fill whole four-wide registers go as they stand; others are packed row
// by row (columns values to a register, the rest of it 0) into whole elements.
template <typename T>
bool SetArray(int32_t index, int32_t count, const T* values) {
  const ShaderUniform* u = CurrentUniform(index);
  if (u == nullptr || count <= 0 || values == nullptr) return false;
  const bool isFloat = std::is_same_v<T, float>;
  if (u->columns == 4 && count % 4 == 0) {
    int32_t registers = std::min(count / 4, u->registerCount);
    Write(index, isFloat ? reinterpret_cast<const float*>(values) : nullptr,
          isFloat ? nullptr : reinterpret_cast<const int32_t*>(values), registers);
    return true;
  }
  if (u->columns <= 0 || u->rows <= 0) return false;
  const int32_t perElement = u->columns * u->rows;
  const int32_t registers = (count + perElement - 1) / perElement * u->rows;
  std::vector<T> packed(static_cast<size_t>(registers) * 4, T{});
  const int32_t rows = (count + u->columns - 1) / u->columns;
  for (int32_t r = 0, next = 0; r < rows; ++r)
    for (int32_t c = 0; c < u->columns; ++c, ++next)
      if (next < count) packed[static_cast<size_t>(r) * 4 + static_cast<size_t>(c)] = values[next];
  int32_t written = std::min(registers, u->registerCount);
  Write(index, isFloat ? reinterpret_cast<const float*>(packed.data()) : nullptr,
        isFloat ? nullptr : reinterpret_cast<const int32_t*>(packed.data()), written);
  return true;
}

void TruncateFour(int32_t count, const double values[4], int32_t out[4]) {
  for (int32_t i = 0; i < 4; ++i) out[i] = i < count ? Real_TruncInt32(values[i]) : 0;
}

}  // namespace

void GR_Shader_SetErrorText(CShader* shader, const char* text) {
  MemoryManager_Free(shader->errorText);
  shader->errorText = CopyText(text);
}

void GR_Shader_FreeDeviceData(CShader* shader) {
  ShaderDeviceData* data = shader->deviceData;
  if (data == nullptr) return;
  Device_ReleaseProgram(data->program);
  for (int32_t i = 0; i < data->uniformCount; ++i) MemoryManager_Free(data->uniforms[i].name);
  MemoryManager_Free(data->uniforms);
  MemoryManager_Free(data);
  shader->deviceData = nullptr;
}

bool GR_Shader_Compile(CShader* shader) {
  // Only the Direct3D 9 pair is compiled; the other pairs are kept and never read.
  const char* vertexText = shader->texts[kShaderPairDirect3D9];
  const char* fragmentText = shader->texts[kShaderPairDirect3D9 + 1];
  if (!Present(vertexText) || !Present(fragmentText)) return false;

  DeviceProgramLogs logs;
  DeviceProgram* program = Device_CreateProgram(vertexText, fragmentText, &logs);
  if (program == nullptr) {
    const std::string& log = logs.vertexFailed ? logs.vertex : logs.fragment;
    shader->fragmentFailed = logs.vertexFailed ? 0 : 1;
    if (log.empty()) {
      GR_Shader_SetErrorText(shader, "D3DXCompile failed - result\n");
      return false;
    }
    GR_Shader_SetErrorText(shader, log.c_str());
    if (logs.vertexFailed) {
      g_Console->Output("Error in vertex shader \"%s\":\n\n %s\n", shader->name, log.c_str());
    } else {
      g_Console->Output("Error in fragment shader \"%s\"\n\n %s\n", shader->name, log.c_str());
      RaiseShaderError(shader);
    }
    return false;
  }
  auto* data = static_cast<ShaderDeviceData*>(MEM_ALLOC(sizeof(ShaderDeviceData), true));
  data->program = program;
  shader->deviceData = data;
  GR_Shader_BindUniforms(shader);
  return true;
}

void GR_Shader_BindUniforms(CShader* shader) {
  ShaderDeviceData* data = shader->deviceData;
  int32_t count = Device_GetProgramConstantCount(data->program);
  data->uniforms = count > 0 ? static_cast<ShaderUniform*>(MEM_ALLOC(sizeof(ShaderUniform) * count, true)) : nullptr;
  data->uniformCount = count;
  for (int32_t i = 0; i < count; ++i) {
    DeviceConstantDesc d;
    Device_GetProgramConstant(data->program, i, &d);
    ShaderUniform& u = data->uniforms[i];
    u.name = CopyText(d.name);
    u.vertexStage = d.vertexStage ? 1 : 0;
    u.registerIndex = d.registerIndex;
    u.registerCount = d.registerCount;
    u.kind = d.kind;
    u.columns = d.columns;
    u.rows = d.rows;
    u.columnsRows = d.columns * d.rows;
    u.elements = d.elements;
  }
  static const char* const kNames[kBuiltInUniformCount] = {
      "vn_BaseTexture",    "vn_Matrices",      "vn_Lights_Direction", "vn_Lights_PosRange",
      "vn_Lights_Colour",  "vn_AmbientColour", "vn_LightingEnabled"};
  shader->builtIn[kUniformBaseTexture] = GR_Shader_FindSampler(shader, kNames[kUniformBaseTexture]);
  for (int32_t i = kUniformMatrices; i < kBuiltInUniformCount; ++i)
    shader->builtIn[i] = GR_Shader_FindUniform(shader, kNames[i]);
}

int32_t GR_Shader_FindUniform(const CShader* shader, const char* name) {
  if (shader == nullptr || shader->deviceData == nullptr || name == nullptr) return -1;
  const ShaderDeviceData* data = shader->deviceData;
  // A compiler may report a uniform under its name with "_" in front; that spelling is looked for first.
  const std::string prefixed = std::string("_") + name;
  for (int32_t i = 0; i < data->uniformCount; ++i)
    if (prefixed == data->uniforms[i].name) return i;
  for (int32_t i = 0; i < data->uniformCount; ++i)
    if (std::strcmp(name, data->uniforms[i].name) == 0) return i;
  return -1;
}

int32_t GR_Shader_FindSampler(const CShader* shader, const char* name) {
  int32_t index = GR_Shader_FindUniform(shader, name);
  return index >= 0 ? shader->deviceData->uniforms[index].registerIndex : -1;
}

void GR_Shader_SetWanted(CShader* shader) {
  if (shader == g_WantedShader) return;
  g_WantedShader = shader;
  g_ShaderChanged = shader != g_CurrentShader ? 1 : 0;
}

void GR_Shader_ApplyPending() {
  if (g_ShaderChanged) GR_Shader_Apply();
}

void GR_Shader_Apply() {
  GR_Batch_Flush();
  g_ShaderChanged = 0;
  g_CurrentShader = g_WantedShader;
  GR_Shader_Set(g_CurrentShader);
  CShader* shader = g_CurrentShader;
  if (shader == nullptr) {
    g_BaseTextureStage = 0;
    return;
  }
  GR_Shader_UploadMatrices();
  // Without a base texture sampler the batcher binds nothing (no stage is -1).
  g_BaseTextureStage = shader->builtIn[kUniformBaseTexture];

  // The lights as the light built-ins left them; a light changed later reaches the shader at its next apply.
  const ShaderLightState& lights = g_ShaderLights;
  float colours[kLightCount][4];
  for (int32_t i = 0; i < kLightCount; ++i)
    for (int32_t k = 0; k < 4; ++k) colours[i][k] = lights.colour[i][k] * lights.enable[i];
  float ambient[4];
  for (int32_t i = 0; i < 4; ++i) ambient[i] = static_cast<float>((g_AmbientColour >> (8 * i)) & 0xFF) / 255.0f;
  GR_Shader_SetFloatArray(shader->builtIn[kUniformAmbientColour], 4, ambient);
  GR_Shader_SetFloatArray(shader->builtIn[kUniformLightsDirection], 4 * kLightCount, &lights.direction[0][0]);
  GR_Shader_SetFloatArray(shader->builtIn[kUniformLightsColour], 4 * kLightCount, &colours[0][0]);
  GR_Shader_SetFloatArray(shader->builtIn[kUniformLightsPosRange], 4 * kLightCount, &lights.positionRange[0][0]);
  const double lighting[4] = {static_cast<double>(lights.lightingEnabled), 0, 0, 0};
  GR_Shader_SetBool(shader->builtIn[kUniformLightingEnabled], 1, lighting);
}

void GR_Shader_Set(CShader* shader) {
  if (shader == nullptr) {
    Device_SetProgram(nullptr);
    return;
  }
  if (shader->errorText != nullptr || shader->deviceData == nullptr) {
    RaiseShaderError(shader);
    return;
  }
  Device_SetProgram(shader->deviceData->program);
}

void GR_Shader_UploadMatrices() {
  if (g_CurrentShader == nullptr) return;
  float block[5 * 16];
  for (int32_t i = 0; i < 5; ++i) std::memcpy(block + 16 * i, g_Matrices[i].m, sizeof g_Matrices[i].m);
  GR_Shader_SetMatrix(g_CurrentShader->builtIn[kUniformMatrices], 5, block);
}

bool GR_Shader_SetBool(int32_t index, int32_t count, const double values[4]) {
  const ShaderUniform* u = CurrentUniform(index);
  if (u == nullptr) return false;
  int32_t v[4];
  TruncateFour(count, values, v);
  if (u->columns > 1) {
    Write(index, nullptr, v, 1);
    return true;
  }
  // Single flags take a register each: as many as the uniform has, at most the four given.
  int32_t registers = std::min(u->registerCount, 4);
  int32_t spread[16] = {};
  for (int32_t i = 0; i < registers; ++i) spread[i * 4] = v[i];
  Write(index, nullptr, spread, registers);
  return true;
}

bool GR_Shader_SetInt(int32_t index, int32_t count, const double values[4]) {
  if (CurrentUniform(index) == nullptr) return false;
  int32_t v[4];
  TruncateFour(count, values, v);
  Write(index, nullptr, v, 1);
  return true;
}

bool GR_Shader_SetFloat(int32_t index, int32_t count, const double values[4]) {
  if (CurrentUniform(index) == nullptr) return false;
  float v[4];
  for (int32_t i = 0; i < 4; ++i) v[i] = i < count ? static_cast<float>(values[i]) : 0.0f;
  Write(index, v, nullptr, 1);
  return true;
}

bool GR_Shader_SetIntArray(int32_t index, int32_t count, const int32_t* values) {
  return SetArray(index, count, values);
}

bool GR_Shader_SetFloatArray(int32_t index, int32_t count, const float* values) {
  return SetArray(index, count, values);
}

bool GR_Shader_SetMatrix(int32_t index, int32_t matrices, const float* values) {
  if (CurrentUniform(index) == nullptr || matrices <= 0) return false;
  // Each matrix as stored, one register per row, from the uniform's first register on into the registers
  // after it, however many the uniform has; the device writes no further than its stage's register file.
  Write(index, values, nullptr, 4 * matrices, true);
  return true;
}
