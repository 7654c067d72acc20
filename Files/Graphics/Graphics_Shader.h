// Shaders: the shader resources of the game file (the SHDR chunk) and their table, each compiled once into a
// device program with its uniform table; the shader scripts want and the one in effect; the uniforms the
// runner fills itself; and the writing of script values into uniforms.
#pragma once

#include <cstdint>

struct DeviceProgram;
struct Matrix;

// One entry of a compiled shader's uniform table (the handles scripts hold are indices into it).
struct ShaderUniform {
  char* name;
  uint8_t vertexStage;    // 1 a constant of the vertex program, 0 of the pixel program
  int32_t registerIndex;  // first register; for a sampler its texture stage
  int32_t registerCount;
  int32_t kind;  // kConstantFloat, kConstantInt, kConstantBool or kConstantSampler
  int32_t columns, rows, columnsRows, elements;
};

struct ShaderDeviceData {
  DeviceProgram* program;
  ShaderUniform* uniforms;
  int32_t uniformCount;
};

// The uniforms the runner fills, in the order of CShader::builtIn.
enum : int32_t {
  kUniformBaseTexture,  // a sampler register, not a table index
  kUniformMatrices,
  kUniformLightsDirection,
  kUniformLightsPosRange,
  kUniformLightsColour,
  kUniformAmbientColour,
  kUniformLightingEnabled,
  kBuiltInUniformCount
};

// Source pairs of an entry, vertex then fragment text each: 1 GLSL ES, 2 desktop GLSL, 3 Direct3D 9 style
// HLSL, 4 unused. Only pair 3 is compiled (its vertex text at kShaderPairDirect3D9); a shader without both
// of its texts is invalid.
constexpr int32_t kShaderTextCount = 8;
constexpr int32_t kShaderPairDirect3D9 = 4;

struct CShader {
  int32_t index;  // in g_Shaders; -1 until added
  const char* name;
  int32_t kind;
  const char* texts[kShaderTextCount];  // in the game file image; null for none
  const uint8_t* blobs[6];              // kept, never read
  int32_t blobSizes[4];
  char* errorText;  // null: compiled
  uint8_t fragmentFailed;
  int32_t attributeCount;
  const char** attributeNames;  // attributeCount entries, null where the entry has none
  ShaderDeviceData* deviceData;
  int32_t builtIn[kBuiltInUniformCount];
};

extern CShader** g_Shaders;
extern int32_t g_ShaderCount;
extern CShader* g_WantedShader;
extern CShader* g_CurrentShader;
extern uint8_t g_ShaderChanged;

// Compiling and uniforms.
bool GR_Shader_Compile(CShader* shader);
void GR_Shader_SetErrorText(CShader* shader, const char* text);  // a copy
void GR_Shader_FreeDeviceData(CShader* shader);
void GR_Shader_BindUniforms(CShader* shader);
int32_t GR_Shader_FindUniform(const CShader* shader, const char* name);
int32_t GR_Shader_FindSampler(const CShader* shader, const char* name);

// The wanted and current shader (null: the fixed-function pipeline).
void GR_Shader_SetWanted(CShader* shader);
void GR_Shader_Apply();
void GR_Shader_Set(CShader* shader);
// Applies a pending change of shader (the uniform built-ins do before they write).
void GR_Shader_ApplyPending();

// Writing uniforms of the current shader: false when the index names none of its uniforms.
bool GR_Shader_SetBool(int32_t index, int32_t count, const double values[4]);
bool GR_Shader_SetInt(int32_t index, int32_t count, const double values[4]);
bool GR_Shader_SetFloat(int32_t index, int32_t count, const double values[4]);
bool GR_Shader_SetIntArray(int32_t index, int32_t count, const int32_t* values);
bool GR_Shader_SetFloatArray(int32_t index, int32_t count, const float* values);
bool GR_Shader_SetMatrix(int32_t index, int32_t matrices, const float* values);

// The matrices were set: the current shader receives them (view, projection, world and the two products).
void GR_Shader_UploadMatrices();

// Resources. The loader checks every offset, count and text of the chunk against the image ("Bad game
// file: ..."); it adds and compiles every entry and otherwise never fails.
bool GR_Shader_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* image);
CShader* GR_Shader_Add(const char* name, int32_t kind, const char* const texts[kShaderTextCount],
                       const uint8_t* const blobs[6], const int32_t blobSizes[4], int32_t attributeCount,
                       const char* const* attributeNames);
void GR_Shader_InitRecord(CShader* shader, int32_t kind, const char* const texts[kShaderTextCount],
                          const uint8_t* const blobs[6], const int32_t blobSizes[4]);
// Frees every shader and the table; the fixed-function pipeline is in effect afterwards.
void GR_Shader_FreeAll();
CShader* GR_Shader_Get(int32_t handle);

// The built-in functions.
void GR_Shader_Register();
