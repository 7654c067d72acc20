// The GLSL programs that stand in for the fixed-function pipeline: one program per vertex layout (with or
// without normals, and texture coordinates when a texture is bound), all fed the same fixed-function state
// as uniforms.
#pragma once

#include <cstdint>
#include <string>

#include "Files/Graphics_API/Linux/GraphicsAPI_GLFunctions.h"
#include "Files/Support/Support_Math.h"

// Attribute locations shared by every program, the fixed-function ones and those of scripts' shaders.
constexpr unsigned kAttribPosition = 0, kAttribColour = 1, kAttribTexCoord = 2, kAttribNormal = 3;
constexpr unsigned kAttribLocationCount = 16;
// The location a vertex element of a declaration feeds, by its usage (DeviceDeclUsage) and usage index:
// position 0, colour 1, texture coordinate 2 and normal 3 for index 0; texture coordinates 1..7 at 4..10,
// colour 1 at 11, blend weight 12, blend indices 13, tangent 14 and binormal 15 for their index 0; -1 for
// any other pair, which no program reads. A colour element arrives as its bytes B, G, R, A in memory order,
// normalised to 0..1 (programs swap red and blue); an unsigned-byte element as its four bytes 0..255.
int32_t Programs_AttributeLocation(int32_t usage, int32_t usageIndex);

// The attribute location of a shader's vertex input, by the usage word in its name or semantic (Position,
// Colour or Color, TexCoord or TextureCoord, Normal, BlendWeight, BlendIndices, Tangent, Binormal; case
// aside, any prefix such as "in_") and a trailing usage index: as above, -1 for one no layout carries.
int32_t Programs_AttributeLocationOf(const char* name);
// Compiles one stage; log gets the compiler's messages (empty when clean). 0 when it did not compile.
GLuint Programs_CompileStage(GLenum kind, const std::string& source, std::string* log);
// The info log of a shader (program false) or program object; empty when it has none.
std::string Programs_InfoLog(GLuint object, bool program);
// Makes the program current unless it is already (0: none); every glUseProgram goes through here.
void Programs_Bind(GLuint name);

// What the fixed pipeline would have done to each vertex and fragment. Every change bumps version, and a
// program re-reads the whole record before its next draw when its copy is older.
struct FixedFunctionState {
  Matrix worldViewProjection;
  float pixelShift[2] = {0.0f, 0.0f};  // clip-space shift that puts pixel centres on whole numbers
  float clipScale = 1.0f;  // 0.5 while the viewport is drawn through one twice its size (a guard band)
  bool flatShading = false;
  int32_t alphaFunc = 8;  // compare numbers 1..8; 8 always passes
  float alphaRef = 0.0f;  // 0..255
  bool fog = false;
  bool fogUsesW = false;  // perspective projections fog by eye depth, others by depth
  float fogColour[3] = {0.0f, 0.0f, 0.0f};
  float fogStart = 0.0f;
  float fogEnd = 1.0f;
  bool texture = false;  // a texture is bound to the first stage
  // Lighting of vertices with normals, in view space: the world x view matrix, the normal matrix (the
  // inverse transpose of its upper 3 x 3, rows in order), the ambient term, and per light its kind (0 none,
  // 1 directional, 2 point) in colour's w, the unit vector towards a directional light, a point light's
  // position with its range in w, and its attenuation factors.
  bool lighting = false;
  Matrix worldView;
  float normalMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float ambient[3] = {0.0f, 0.0f, 0.0f};
  float lightColour[8][4] = {};
  float lightDirection[8][4] = {};
  float lightPosition[8][4] = {};
  float lightAttenuation[8][4] = {};
  int32_t colourOp = 4, colourArg1 = 2, colourArg2 = 0;
  int32_t alphaOp = 4, alphaArg1 = 2, alphaArg2 = 0;
  uint32_t version = 1;
};

// The program for a vertex layout, made on first use, current and up to date with the state afterwards.
// False when the program could not be built (the draw is then skipped).
bool Programs_Use(bool texCoords, bool normals, const FixedFunctionState& state);
void Programs_Release();
