// Stands in for the Direct3D 9 shader compiler: a vertex or pixel program in Direct3D 9 style HLSL (entry
// "main") is compiled to SPIR-V by glslang's HLSL front end and written back as GLSL by SPIRV-Cross, with
// the program's constant table read from the block its global constants land in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One global constant the program reads (those it never reads are in no table and take no registers): its
// registers (four values each) in the register file of its kind, placed as a Direct3D 9 compiler places
// them: at the register its declaration names for this stage (register(c4), register(ps, c4)), the others in
// declaration order at the lowest registers left free, never overlapping.
struct TranslatedConstant {
  std::string name;
  int32_t registerIndex = 0;
  int32_t registerCount = 0;
  int32_t kind = 0;  // kConstantFloat, kConstantInt or kConstantBool
  int32_t columns = 0, rows = 0, elements = 0;
  bool inRegisterArray = false;  // else a plain uniform, named plainPrefix + name
  std::string plainPrefix;       // of a plain uniform: its block's instance name and a dot
};

struct TranslatedProgram {
  std::string glsl;
  // The global constants as one array of four-value registers (vec4, ivec4 or uvec4) named registerArray,
  // whose first registerCount registers are the register file (up to the end of the last constant read);
  // "" when the program has none. The float constants form the array whatever other kinds the program
  // declares (it holds integer or bool registers only in a program whose constants are all of that kind);
  // the constants of other kinds, those of a struct type and those of every other cbuffer stay plain
  // uniforms, found by the GL program's own table. Each block of them has an instance name of its own, listed
  // in plainPrefixes; a constant's GL name is its block's prefix (its plainPrefix) and its name.
  std::string registerArray;
  int32_t registerKind = 0;
  int32_t registerCount = 0;
  std::vector<TranslatedConstant> constants;
  std::vector<std::string> plainPrefixes;
  // Samplers, in declaration order, with the stage their declaration names for this stage (register(s1),
  // register(ps, s1)), else -1.
  struct Sampler {
    std::string name;
    int32_t registerIndex = -1;
  };
  std::vector<Sampler> samplers;
};

// Places count consecutive slots (constant registers, texture units) as a Direct3D 9 compiler does and marks
// them taken: from the slot a declaration names (named >= 0), else at the lowest run of free ones. Those with
// a named slot are placed first. Answers the first slot.
int32_t Translator_PlaceSlots(std::vector<bool>* taken, int32_t named, int32_t count);

// Moves the 32-bit float members of the first block of global constants that also holds members of other
// kinds into a block of their own (declared after it), so that they can be flattened into one register array
// of their own. False, with the program untouched, when there is no such block or when the program uses the
// block otherwise than through access chains that start at a constant member.
bool Translator_SplitFloatConstants(std::vector<uint32_t>* spirv);

// glslVersion: 450, or 330 for an older context. Vertex inputs are placed on the attribute location of
// their semantic (Programs_AttributeLocationOf); outputs of the vertex program and inputs of the pixel
// program are named after their semantic, so the two stages meet by semantic; the vertex output POSITION
// is the clip position. False with the compiler's complaint in log when the text does not compile.
bool Translator_Translate(bool vertexStage, const char* hlsl, int32_t glslVersion, TranslatedProgram* out,
                          std::string* log);

