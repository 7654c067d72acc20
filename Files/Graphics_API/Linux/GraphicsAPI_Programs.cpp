// The fixed-function pipeline as GLSL: colour per vertex (flat from the first vertex or interpolated, lit
// when the vertex has a normal and lighting is on), the first texture stage's operations, the alpha test
// and linear fog, with positions moved so that pixel centres lie on whole numbers. Beside each program a
// plain one for the common state (the stage modulating the texture, if any, by the vertex colour, no alpha
// test, no fog): without a discard and without the fog's varyings a software rasteriser shades many more
// pixels a second.
#include "Files/Graphics_API/Linux/GraphicsAPI_Programs.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Base/VCL.h"
#include "Files/Graphics_API/GraphicsAPI_Device.h"
#include "Files/Graphics_API/Linux/GraphicsAPI_GLFunctions.h"

namespace {

// Draws as a fixed-function pipeline would, with GLSL programs made from shared shader texts whose
// parts are switched by defines. Programs_Use picks one of eight cached programs by vertex layout
// and state, builds it when first needed, binds it, and uploads the uniforms when the state's
// version differs from the one that program last received. Programs_Bind keeps the shared record
// of the current program, so a direct gl.UseProgram elsewhere would make it stale. The attribute
// functions map vertex usages to locations, which must agree with the layout numbers in the vertex
// shader. Programs_Release empties the cache.
const char* const kVertexSource = R"(
layout(location = 0) in vec3 a_Position;
layout(location = 1) in vec4 a_Colour;
#ifdef HAS_TEXCOORD
layout(location = 2) in vec2 a_TexCoord;
out vec2 v_TexCoord;
#endif
uniform mat4 u_WorldViewProjection;  // rows of the row-vector matrix arrive as columns
uniform vec2 u_PixelShift;
uniform float u_ClipScale;
out vec4 v_Colour;
#ifndef PLAIN
flat out vec4 v_FlatColour;
out float v_FogDepth;
out float v_FogW;
#endif
#ifdef HAS_NORMAL
layout(location = 3) in vec3 a_Normal;
uniform bool u_Lighting;
uniform mat4 u_WorldView;
uniform mat3 u_NormalMatrix;
uniform vec3 u_Ambient;
uniform vec4 u_LightColour[8];  // w: 0 none, 1 directional, 2 point
uniform vec4 u_LightDirection[8];
uniform vec4 u_LightPosition[8];
uniform vec4 u_LightAttenuation[8];

// The white material lit in view space: the ambient term plus each light's diffuse share of the vertex
// colour; the vertex keeps its alpha.
vec4 Lit(vec4 colour) {
  vec3 p = (u_WorldView * vec4(a_Position, 1.0)).xyz;
  vec3 n = u_NormalMatrix * a_Normal;
  float square = dot(n, n);
  n = square > 0.0 ? n * inversesqrt(square) : vec3(0.0);
  vec3 sum = u_Ambient;
  for (int i = 0; i < 8; ++i) {
    float kind = u_LightColour[i].w;
    if (kind == 1.0) {
      sum += colour.rgb * u_LightColour[i].rgb * max(dot(n, u_LightDirection[i].xyz), 0.0);
    } else if (kind == 2.0) {
      vec3 toLight = u_LightPosition[i].xyz - p;
      float distance = length(toLight);
      if (distance <= u_LightPosition[i].w) {
        vec3 a = u_LightAttenuation[i].xyz;
        float divisor = a.x + a.y * distance + a.z * distance * distance;
        float attenuation = divisor > 0.0 ? 1.0 / divisor : 1.0;
        vec3 l = distance > 0.0 ? toLight / distance : vec3(0.0);
        sum += colour.rgb * u_LightColour[i].rgb * max(dot(n, l), 0.0) * attenuation;
      }
    }
  }
  return vec4(clamp(sum, 0.0, 1.0), colour.a);
}
#endif
void main() {
  vec4 p = u_WorldViewProjection * vec4(a_Position, 1.0);
  vec4 colour = a_Colour.bgra;  // the bytes B, G, R, A of the vertex colour word
#ifdef HAS_NORMAL
  if (u_Lighting) colour = Lit(colour);
#endif
  v_Colour = colour;
#ifdef HAS_TEXCOORD
  v_TexCoord = a_TexCoord;
#endif
#ifndef PLAIN
  v_FlatColour = colour;
  v_FogDepth = p.z;
  v_FogW = p.w;
#endif
  p.xy += u_PixelShift * p.w;
  // Halving is exact, so a viewport twice the size puts every vertex on the same window position.
  p.xy *= u_ClipScale;
  gl_Position = p;
}
)";

// The fragments of the plain programs: what the general program gives for their state.
const char* const kPlainFragmentSource = R"(
in vec4 v_Colour;
#ifdef HAS_TEXCOORD
in vec2 v_TexCoord;
uniform sampler2D u_Texture;
uniform bool u_HasTexture;
#endif
out vec4 o_Colour;
void main() {
  vec4 colour = v_Colour;
#ifdef HAS_TEXCOORD
  if (u_HasTexture) colour *= texture(u_Texture, v_TexCoord);
#endif
  o_Colour = colour;
}
)";

const char* const kFragmentSource = R"(
in vec4 v_Colour;
flat in vec4 v_FlatColour;
in float v_FogDepth;
in float v_FogW;
#ifdef HAS_TEXCOORD
in vec2 v_TexCoord;
uniform sampler2D u_Texture;
#endif
uniform bool u_FlatShading;
uniform bool u_HasTexture;
uniform int u_ColourOp, u_ColourArg1, u_ColourArg2;
uniform int u_AlphaOp, u_AlphaArg1, u_AlphaArg2;
uniform int u_AlphaFunc;
uniform float u_AlphaRef;
uniform bool u_Fog;
uniform bool u_FogUsesW;
uniform vec4 u_FogColour;
uniform vec2 u_FogRange;
out vec4 o_Colour;

vec4 Argument(int argument, vec4 diffuse, vec4 texel) { return argument == 2 ? texel : diffuse; }

vec4 Combine(int op, vec4 a, vec4 b) {
  if (op == 2) return a;
  if (op == 3) return b;
  if (op == 5) return clamp(a * b * 2.0, 0.0, 1.0);
  if (op == 6) return clamp(a * b * 4.0, 0.0, 1.0);
  if (op == 7) return clamp(a + b, 0.0, 1.0);
  return a * b;
}

bool AlphaPasses(float alpha) {
  float a = floor(alpha * 255.0 + 0.5);
  if (u_AlphaFunc == 1) return false;
  if (u_AlphaFunc == 2) return a < u_AlphaRef;
  if (u_AlphaFunc == 3) return a == u_AlphaRef;
  if (u_AlphaFunc == 4) return a <= u_AlphaRef;
  if (u_AlphaFunc == 5) return a > u_AlphaRef;
  if (u_AlphaFunc == 6) return a != u_AlphaRef;
  if (u_AlphaFunc == 7) return a >= u_AlphaRef;
  return true;
}

void main() {
  vec4 diffuse = u_FlatShading ? v_FlatColour : v_Colour;
  // A stage without a texture reads opaque white, so untextured drawing shows the vertex colour.
  vec4 texel = vec4(1.0);
#ifdef HAS_TEXCOORD
  if (u_HasTexture) texel = texture(u_Texture, v_TexCoord);
#endif
  vec4 colour;
  colour.rgb = Combine(u_ColourOp, Argument(u_ColourArg1, diffuse, texel), Argument(u_ColourArg2, diffuse, texel)).rgb;
  colour.a = Combine(u_AlphaOp, Argument(u_AlphaArg1, diffuse, texel), Argument(u_AlphaArg2, diffuse, texel)).a;
  if (!AlphaPasses(colour.a)) discard;
  if (u_Fog) {
    float depth = u_FogUsesW ? v_FogW : v_FogDepth / v_FogW;
    float span = u_FogRange.y - u_FogRange.x;
    float f = span == 0.0 ? 1.0 : clamp((u_FogRange.y - depth) / span, 0.0, 1.0);
    colour.rgb = mix(u_FogColour.rgb, colour.rgb, f);
  }
  o_Colour = colour;
}
)";

// One cache slot: a linked program, its uniform locations and the state version its uniforms hold.
// A name of 0 means not built.
struct Program {
  GLuint name = 0;
  // Remembers a failed build, so that later draws don't compile and log the same error again.
  bool failed = false;
  // Starts at 0, so a state needs a nonzero version for its first upload to take place.
  uint32_t version = 0;
  // The locations mean nothing until Build has succeeded and filled them in.
  GLint worldViewProjection, pixelShift, clipScale, flatShading, hasTexture, texture;
  GLint colourOp, colourArg1, colourArg2, alphaOp, alphaArg1, alphaArg2;
  GLint alphaFunc, alphaRef, fog, fogUsesW, fogColour, fogRange;
  GLint lighting, worldView, normalMatrix, ambient, lightColour, lightDirection, lightPosition, lightAttenuation;
};

// By what is read (1 texture coordinates, when a texture is bound; 2 normals), plus 4 for the plain programs.
Program g_Programs[8];

// Whether the plain program gives what the general one would: the stage modulates (4) the texel (argument
// 2) by the vertex colour (any other argument; a missing texture reads as white), nothing is tested or
// fogged.
bool PlainState(const FixedFunctionState& s) {
  // Exactly one argument must be the texel: (4, 2, 0) passes, while (4, 2, 2) would square the
  // texel and (4, 0, 0) the vertex colour, which the plain shader can't give.
  auto modulatesTexel = [](int32_t op, int32_t a, int32_t b) { return op == 4 && (a == 2) != (b == 2); };
  return s.alphaFunc == 8 && !s.fog && !s.flatShading && modulatesTexel(s.colourOp, s.colourArg1, s.colourArg2) &&
         modulatesTexel(s.alphaOp, s.alphaArg1, s.alphaArg2);
}
// The program last bound through Programs_Bind; 0 stands for none.
GLuint g_CurrentProgram = 0;

GLuint Compile(GLenum kind, const std::string& source) {
  std::string log;
  GLuint shader = Programs_CompileStage(kind, source, &log);
  if (shader == 0) g_Console->Output("Fixed-function program failed to compile: %s\n", log.c_str());
  return shader;
}

// Sets the slot's name and locations only once linking has succeeded; on failure it deletes what
// it created and leaves the slot as it was.
bool Build(Program* program, bool texCoords, bool normals, bool plain) {
  // GLSL wants the version directive ahead of the code, and the defines must precede the text that
  // tests them, so all of them go in front of the source.
  std::string header = "#version 330 core\n";
  if (texCoords) header += "#define HAS_TEXCOORD\n";
  if (normals) header += "#define HAS_NORMAL\n";
  if (plain) header += "#define PLAIN\n";
  GLuint vertex = Compile(GL_VERTEX_SHADER, header + kVertexSource);
  GLuint fragment = Compile(GL_FRAGMENT_SHADER, header + (plain ? kPlainFragmentSource : kFragmentSource));
  // Both stages are compiled before this test, so errors in both get logged; the one that did
  // compile is deleted here.
  if (vertex == 0 || fragment == 0) {
    if (vertex != 0) gl.DeleteShader(vertex);
    if (fragment != 0) gl.DeleteShader(fragment);
    return false;
  }
  GLuint name = gl.CreateProgram();
  gl.AttachShader(name, vertex);
  gl.AttachShader(name, fragment);
  gl.LinkProgram(name);
  // Attached shaders are only marked for deletion, so they go away together with the program.
  gl.DeleteShader(vertex);
  gl.DeleteShader(fragment);
  GLint ok = 0;
  gl.GetProgramiv(name, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    gl.GetProgramInfoLog(name, sizeof log, nullptr, log);
    g_Console->Output("Fixed-function program failed to link: %s\n", log);
    gl.DeleteProgram(name);
    return false;
  }
  program->name = name;
  // A uniform the program lacks gives -1, and OpenGL ignores writes to location -1. That lets one
  // Upload serve the plain programs, which have no u_AlphaFunc, for instance.
  auto at = [name](const char* uniform) { return gl.GetUniformLocation(name, uniform); };
  program->worldViewProjection = at("u_WorldViewProjection");
  program->pixelShift = at("u_PixelShift");
  program->clipScale = at("u_ClipScale");
  program->flatShading = at("u_FlatShading");
  program->hasTexture = at("u_HasTexture");
  program->texture = at("u_Texture");
  program->colourOp = at("u_ColourOp");
  program->colourArg1 = at("u_ColourArg1");
  program->colourArg2 = at("u_ColourArg2");
  program->alphaOp = at("u_AlphaOp");
  program->alphaArg1 = at("u_AlphaArg1");
  program->alphaArg2 = at("u_AlphaArg2");
  program->alphaFunc = at("u_AlphaFunc");
  program->alphaRef = at("u_AlphaRef");
  program->fog = at("u_Fog");
  program->fogUsesW = at("u_FogUsesW");
  program->fogColour = at("u_FogColour");
  program->fogRange = at("u_FogRange");
  program->lighting = at("u_Lighting");
  program->worldView = at("u_WorldView");
  program->normalMatrix = at("u_NormalMatrix");
  program->ambient = at("u_Ambient");
  program->lightColour = at("u_LightColour");
  program->lightDirection = at("u_LightDirection");
  program->lightPosition = at("u_LightPosition");
  program->lightAttenuation = at("u_LightAttenuation");
  return true;
}

// Writes to whichever program is current, so the program has to be bound before this call.
void Upload(const Program& p, const FixedFunctionState& s) {
  // No transpose is asked for: the matrix is stored by rows for row vectors, and reading those
  // rows as columns gives the form the shader's matrix * vector needs.
  gl.UniformMatrix4fv(p.worldViewProjection, 1, GL_FALSE, s.worldViewProjection.m);
  gl.Uniform2f(p.pixelShift, s.pixelShift[0], s.pixelShift[1]);
  gl.Uniform1f(p.clipScale, s.clipScale);
  gl.Uniform1i(p.flatShading, s.flatShading);
  gl.Uniform1i(p.hasTexture, s.texture);
  // The sampler reads texture unit 0, so the texture has to be bound there.
  gl.Uniform1i(p.texture, 0);
  gl.Uniform1i(p.colourOp, s.colourOp);
  gl.Uniform1i(p.colourArg1, s.colourArg1);
  gl.Uniform1i(p.colourArg2, s.colourArg2);
  gl.Uniform1i(p.alphaOp, s.alphaOp);
  gl.Uniform1i(p.alphaArg1, s.alphaArg1);
  gl.Uniform1i(p.alphaArg2, s.alphaArg2);
  gl.Uniform1i(p.alphaFunc, s.alphaFunc);
  gl.Uniform1f(p.alphaRef, s.alphaRef);
  gl.Uniform1i(p.fog, s.fog);
  gl.Uniform1i(p.fogUsesW, s.fogUsesW);
  gl.Uniform4f(p.fogColour, s.fogColour[0], s.fogColour[1], s.fogColour[2], 1.0f);
  gl.Uniform2f(p.fogRange, s.fogStart, s.fogEnd);
  // Programs without normals light nothing and have none of these.
  if (p.lighting < 0) return;
  gl.Uniform1i(p.lighting, s.lighting);
  // With lighting off the shader skips the light uniforms, so old values may stay. Turning it on
  // needs a new state version to get past the check in Programs_Use.
  if (!s.lighting) return;
  gl.UniformMatrix4fv(p.worldView, 1, GL_FALSE, s.worldView.m);
  gl.UniformMatrix3fv(p.normalMatrix, 1, GL_FALSE, s.normalMatrix);
  gl.Uniform3f(p.ambient, s.ambient[0], s.ambient[1], s.ambient[2]);
  // The 8 counts vec4s, not floats, so each array must hold 32 floats in a row, matching the
  // shader's array size.
  gl.Uniform4fv(p.lightColour, 8, &s.lightColour[0][0]);
  gl.Uniform4fv(p.lightDirection, 8, &s.lightDirection[0][0]);
  gl.Uniform4fv(p.lightPosition, 8, &s.lightPosition[0][0]);
  gl.Uniform4fv(p.lightAttenuation, 8, &s.lightAttenuation[0][0]);
}

}  // namespace

// Returns false when the program can't be built, leaving the current binding alone. Any change to
// the state must come with a new version, or the old uniforms stay in use.
bool Programs_Use(bool texCoords, bool normals, const FixedFunctionState& state) {
  bool plain = PlainState(state);
  // Without a texture the coordinates are never read: the program without them fetches and interpolates
  // less per vertex and pixel, and a missing texture reads as white either way.
  bool sampled = texCoords && state.texture;
  // Textured vertices with normals and fog give 1 | 2 | 0 = 3; the same without fog, in an
  // otherwise plain state, give 1 | 2 | 4 = 7.
  Program& program = g_Programs[(sampled ? 1 : 0) | (normals ? 2 : 0) | (plain ? 4 : 0)];
  if (program.name == 0) {
    if (program.failed) return false;
    if (!Build(&program, sampled, normals, plain)) {
      program.failed = true;
      return false;
    }
  }
  Programs_Bind(program.name);
  // Each program keeps its own uniforms, so the version is compared per program: one that sat idle
  // while the state changed catches up when next used.
  if (program.version != state.version) {
    Upload(program, state);
    program.version = state.version;
  }
  return true;
}

std::string Programs_InfoLog(GLuint object, bool program) {
  GLint length = 0;
  (program ? gl.GetProgramiv : gl.GetShaderiv)(object, GL_INFO_LOG_LENGTH, &length);
  // The length counts the terminating null, so 1 means an empty log.
  if (length <= 1) return {};
  std::string text(static_cast<size_t>(length), '\0');
  (program ? gl.GetProgramInfoLog : gl.GetShaderInfoLog)(object, length, nullptr, text.data());
  // Drops the terminator: a log of "abc" reports length 4 and ends as a string of 3.
  text.resize(std::strlen(text.c_str()));
  return text;
}

// Returns a shader the caller must delete, or 0 on failure. The log is filled in both cases, so
// warnings from a successful compile reach the caller too.
GLuint Programs_CompileStage(GLenum kind, const std::string& source, std::string* log) {
  GLuint shader = gl.CreateShader(kind);
  const char* text = source.c_str();
  gl.ShaderSource(shader, 1, &text, nullptr);
  gl.CompileShader(shader);
  GLint ok = 0;
  gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  *log = Programs_InfoLog(shader, false);
  if (!ok) {
    // The log was read before this, as it goes away with the shader.
    gl.DeleteShader(shader);
    return 0;
  }
  return shader;
}

// Skips the OpenGL call when the program is already current, which is common between draws with
// the same layout and state.
void Programs_Bind(GLuint name) {
  if (g_CurrentProgram == name) return;
  gl.UseProgram(name);
  g_CurrentProgram = name;
}

// Finds the location from a usage word anywhere in the name, ignoring case, with trailing digits
// as the index: "v_TexCoord3" gives TexCoord and 3, hence location 6. The name must not be null.
int32_t Programs_AttributeLocationOf(const char* name) {
  std::string word;
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (const char* c = name; *c != 0; ++c) word += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  // For an empty or all-digit name the search returns npos, and adding 1 wraps to 0; the word is
  // then cut to nothing and matches no usage.
  size_t digits = word.find_last_not_of("0123456789") + 1;
  int32_t index = digits < word.size() ? std::atoi(word.c_str() + digits) : 0;
  word.resize(digits);
  auto has = [&word](const char* usage) { return word.find(usage) != std::string::npos; };
  // Longer words first: BINORMAL holds NORMAL, TEXTURECOORD and TEXCOORD both COORD.
  struct Usage {
    const char* word;
    int32_t usage;
  };
  static const Usage kUsages[] = {
      {"POSITION", DeviceDeclUsage::Position},       {"BLENDWEIGHT", DeviceDeclUsage::BlendWeight},
      {"BLENDINDICES", DeviceDeclUsage::BlendIndices}, {"BINORMAL", DeviceDeclUsage::Binormal},
      {"NORMAL", DeviceDeclUsage::Normal},           {"TANGENT", DeviceDeclUsage::Tangent},
      {"TEXTURECOORD", DeviceDeclUsage::TexCoord},   {"TEXCOORD", DeviceDeclUsage::TexCoord},
      {"COLOUR", DeviceDeclUsage::Colour},           {"COLOR", DeviceDeclUsage::Colour},
  };
  // The first match decides, even when its index has no location: "Normal1" gives -1.
  for (const Usage& u : kUsages)
    if (has(u.word)) return Programs_AttributeLocation(u.usage, index);
  return -1;
}

// Gives each supported usage and index its own location, or -1. Texture coordinates 1 to 7 take 4
// to 10, just below the second colour at 11, and the skinning and tangent inputs take 12 to 15,
// within the 16 attributes OpenGL guarantees.
int32_t Programs_AttributeLocation(int32_t usage, int32_t index) {
  if (index == 0) {
    switch (usage) {
      case DeviceDeclUsage::Position: return kAttribPosition;
      case DeviceDeclUsage::Colour: return kAttribColour;
      case DeviceDeclUsage::TexCoord: return kAttribTexCoord;
      case DeviceDeclUsage::Normal: return kAttribNormal;
      case DeviceDeclUsage::BlendWeight: return 12;
      case DeviceDeclUsage::BlendIndices: return 13;
      case DeviceDeclUsage::Tangent: return 14;
      case DeviceDeclUsage::Binormal: return 15;
      default: return -1;
    }
  }
  if (usage == DeviceDeclUsage::TexCoord && index >= 1 && index <= 7) return 3 + index;
  if (usage == DeviceDeclUsage::Colour && index == 1) return 11;
  return -1;
}

// Needs the context that owns the programs to be current, since it deletes them through OpenGL.
void Programs_Release() {
  for (Program& program : g_Programs) {
    if (program.name != 0) gl.DeleteProgram(program.name);
    // Also clears the failure mark and the version, so the next use builds afresh and uploads the
    // state again.
    program = Program{};
  }
  // Without this, a new program that got an old name back could pass for already bound.
  g_CurrentProgram = 0;
}
