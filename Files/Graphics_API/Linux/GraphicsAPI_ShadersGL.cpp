// Shader programs over OpenGL: the two Direct3D 9 style texts of a shader translated to GLSL, compiled and
// linked into one GL program, the vertex program wrapped so that it puts pixel centres where the
// fixed-function programs do, and the program's constant table from the register arrays each stage's global
// constants were flattened into and from GL's list of active uniforms (samplers, and the integer, bool and
// struct constants declared beside others).
#include "Files/Graphics_API/Linux/GraphicsAPI_ShadersGL.h"

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "Files/Graphics_API/GraphicsAPI_Device.h"
#include "Files/Graphics_API/Linux/GraphicsAPI_GLFunctions.h"
#include "Files/Graphics_API/Linux/GraphicsAPI_Programs.h"
#include "Files/Graphics_API/Linux/GraphicsAPI_TexturesGL.h"
#include "Files/Graphics_API/Linux/GraphicsAPI_Translator.h"
#include "Files/Support/Support_Convert.h"

namespace {

// The uniforms the wrapper adds; they are not the game's and stay out of the table.
constexpr const char* kPixelShiftName = "vn_Runner_PixelShift";
constexpr const char* kClipScaleName = "vn_Runner_ClipScale";

// One stage's register file of a translated program: as many registers as its constants reach, the first of
// them those the GL program keeps (a register after the last one the program reads has no location).
struct RegisterArray {
  std::vector<GLint> locations;  // of each register kept
  int32_t size = 0;
  int32_t kind = kConstantFloat;
};

struct Constant {
  DeviceConstantDesc desc;
  std::string name;
  // A GL uniform of its own (location, GL type, array size), or registers of a stage's array.
  GLint location = -1;
  GLenum type = 0;
  int32_t arraySize = 1;
  int32_t registerArray = -1;  // 0 vertex, 1 pixel; -1 a GL uniform
};

int32_t g_GLSLVersion = 450;
DeviceProgram* g_Current = nullptr;

}  // namespace

struct DeviceProgram {
  GLuint name = 0;
  std::vector<Constant> constants;
  RegisterArray registers[2];
  GLint pixelShift = -1, clipScale = -1;
  uint32_t stateVersion = 0;
};

namespace {

// The vertex program's main is renamed and called from ours, which moves its position by the pixel shift
// and the guard band's scale exactly as the fixed-function programs move theirs.
std::string WrapVertex(const std::string& text) {
  static const std::regex kMain(R"(\bmain(\s*\())");
  std::string wrapped = std::regex_replace(text, kMain, "vn_Runner_UserMain$1");
  wrapped += "\nuniform vec2 vn_Runner_PixelShift;\nuniform float vn_Runner_ClipScale;\n"
             "void main() {\n  vn_Runner_UserMain();\n  gl_Position.xy += vn_Runner_PixelShift * gl_Position.w;\n"
             "  gl_Position.xy *= vn_Runner_ClipScale;\n}\n";
  return wrapped;
}

// The pixel program's inputs the vertex program does not write (a Direct3D 9 pair is never linked, so a
// pixel program may read what no vertex output gives) become plain variables holding 0; GL would refuse the
// link otherwise. Inputs and outputs are named after their semantic (vn_v_ and the semantic).
std::string FeedUnwrittenInputs(const std::string& vertex, const std::string& fragment) {
  static const std::regex kOutput(R"(\bout\s+\w+\s+(vn_v_\w+)\s*;)");
  static const std::regex kInput(R"((?:(?:flat|noperspective|centroid|smooth)\s+)*\bin\s+(\w+)\s+(vn_v_\w+)\s*;)");
  std::vector<std::string> written;
  for (std::sregex_iterator it(vertex.begin(), vertex.end(), kOutput), end; it != end; ++it)
    written.push_back((*it)[1].str());
  std::string fed;
  std::string::const_iterator from = fragment.begin();
  for (std::sregex_iterator it(fragment.begin(), fragment.end(), kInput), end; it != end; ++it) {
    const std::smatch& m = *it;
    if (std::find(written.begin(), written.end(), m[2].str()) != written.end()) continue;
    fed.append(from, m[0].first);
    fed += m[1].str() + " " + m[2].str() + " = " + m[1].str() + "(0);";
    from = m[0].second;
  }
  fed.append(from, fragment.end());
  return fed;
}

// Columns (values in one register), rows (registers of one element) and kind of a GL uniform type. A GL
// matrix of C columns and R rows is uploaded as C registers of R values.
bool DescribeType(GLenum type, int32_t* kind, int32_t* columns, int32_t* rows) {
  struct TypeShape {
    GLenum type;
    int32_t kind, columns, rows;
  };
  static const TypeShape kShapes[] = {
      {GL_FLOAT, kConstantFloat, 1, 1},        {GL_FLOAT_VEC2, kConstantFloat, 2, 1},
      {GL_FLOAT_VEC3, kConstantFloat, 3, 1},   {GL_FLOAT_VEC4, kConstantFloat, 4, 1},
      {GL_INT, kConstantInt, 1, 1},            {GL_INT_VEC2, kConstantInt, 2, 1},
      {GL_INT_VEC3, kConstantInt, 3, 1},       {GL_INT_VEC4, kConstantInt, 4, 1},
      {GL_UNSIGNED_INT, kConstantInt, 1, 1},   {GL_UNSIGNED_INT_VEC2, kConstantInt, 2, 1},
      {GL_UNSIGNED_INT_VEC3, kConstantInt, 3, 1}, {GL_UNSIGNED_INT_VEC4, kConstantInt, 4, 1},
      {GL_BOOL, kConstantBool, 1, 1},          {GL_BOOL_VEC2, kConstantBool, 2, 1},
      {GL_BOOL_VEC3, kConstantBool, 3, 1},     {GL_BOOL_VEC4, kConstantBool, 4, 1},
      {GL_FLOAT_MAT2, kConstantFloat, 2, 2},   {GL_FLOAT_MAT3, kConstantFloat, 3, 3},
      {GL_FLOAT_MAT4, kConstantFloat, 4, 4},   {GL_FLOAT_MAT2x3, kConstantFloat, 3, 2},
      {GL_FLOAT_MAT3x2, kConstantFloat, 2, 3}, {GL_FLOAT_MAT2x4, kConstantFloat, 4, 2},
      {GL_FLOAT_MAT4x2, kConstantFloat, 2, 4}, {GL_FLOAT_MAT3x4, kConstantFloat, 4, 3},
      {GL_FLOAT_MAT4x3, kConstantFloat, 3, 4},
  };
  for (const TypeShape& s : kShapes) {
    if (s.type != type) continue;
    *kind = s.kind;
    *columns = s.columns;
    *rows = s.rows;
    return true;
  }
  switch (type) {
    case GL_SAMPLER_1D: case GL_SAMPLER_2D: case GL_SAMPLER_3D: case GL_SAMPLER_CUBE:
    case GL_SAMPLER_2D_SHADOW: case GL_SAMPLER_2D_ARRAY: case GL_INT_SAMPLER_2D: case GL_UNSIGNED_INT_SAMPLER_2D:
      *kind = kConstantSampler;
      *columns = *rows = 1;
      return true;
    default: return false;
  }
}

bool ReferencedByVertexStage(GLuint program, const char* name) {
  if (gl.GetProgramResourceIndex == nullptr || gl.GetProgramResourceiv == nullptr) return false;
  GLuint index = gl.GetProgramResourceIndex(program, GL_UNIFORM, name);
  if (index == GL_INVALID_INDEX) return false;
  GLenum property = GL_REFERENCED_BY_VERTEX_SHADER;
  GLint referenced = 0;
  gl.GetProgramResourceiv(program, GL_UNIFORM, index, 1, &property, 1, nullptr, &referenced);
  return referenced != 0;
}

// Texture units of the samplers: the stage a declaration names, the others in table order the lowest units
// left free (an array of samplers takes consecutive ones).
void BindSamplers(const DeviceProgram* p, std::vector<Constant>* found, const TranslatedProgram* translated) {
  auto named = [&](const std::string& name) {
    for (int stage = 0; stage < 2; ++stage)
      for (const TranslatedProgram::Sampler& s : translated[stage].samplers)
        if (s.name == name && s.registerIndex >= 0) return s.registerIndex;
    return -1;
  };
  std::vector<bool> taken;
  for (Constant& c : *found) {
    if (c.desc.kind != kConstantSampler) continue;
    c.desc.registerIndex = named(c.name);
    if (c.desc.registerIndex >= 0) Translator_PlaceSlots(&taken, c.desc.registerIndex, c.arraySize);
  }
  Programs_Bind(p->name);
  for (Constant& c : *found) {
    if (c.desc.kind != kConstantSampler) continue;
    if (c.desc.registerIndex < 0) c.desc.registerIndex = Translator_PlaceSlots(&taken, -1, c.arraySize);
    for (int32_t k = 0; k < c.arraySize; ++k) gl.Uniform1i(c.location + k, c.desc.registerIndex + k);
  }
}

// The block of plain uniforms a GL uniform's name starts with; null when none of the stage's.
const std::string* FindPlainBlock(const TranslatedProgram& translated, const std::string& name) {
  for (const std::string& prefix : translated.plainPrefixes)
    if (name.compare(0, prefix.size(), prefix) == 0) return &prefix;
  return nullptr;
}

// The plain constant of the block a GL uniform belongs to (a member of a struct constant, "s.x", to s); null
// when none.
const TranslatedConstant* FindPlainConstant(const TranslatedProgram& translated, const std::string& prefix,
                                            const std::string& name) {
  const std::string base = name.substr(0, name.find_first_of(".["));
  for (const TranslatedConstant& t : translated.constants)
    if (!t.inRegisterArray && t.plainPrefix == prefix && t.name == base) return &t;
  return nullptr;
}

// The table: GL's active uniforms, and each translated stage's constants in its register array; vertex
// stage first.
void BuildTable(DeviceProgram* p, const TranslatedProgram* translated) {
  const char* const arrays[2] = {"vn_VertexRegisters", "vn_PixelRegisters"};
  std::vector<Constant> found;
  GLint count = 0;
  gl.GetProgramiv(p->name, GL_ACTIVE_UNIFORMS, &count);
  for (GLint i = 0; i < count; ++i) {
    char buffer[1024];
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    gl.GetActiveUniform(p->name, static_cast<GLuint>(i), sizeof buffer, &length, &size, &type, buffer);
    std::string full(buffer, static_cast<size_t>(length));
    std::string name = full;
    if (name.size() > 3 && name.compare(name.size() - 3, 3, "[0]") == 0) name.resize(name.size() - 3);
    if (name.compare(0, 3, "gl_") == 0 || name == kPixelShiftName || name == kClipScaleName) continue;
    bool isArray = false;
    for (int stage = 0; stage < 2; ++stage) {
      if (name != arrays[stage]) continue;
      isArray = true;
      RegisterArray& r = p->registers[stage];
      r.kind = translated[stage].registerKind;
      r.size = translated[stage].registerCount;
      r.locations.resize(static_cast<size_t>(std::min(size, r.size)));
      for (GLint k = 0; k < static_cast<GLint>(r.locations.size()); ++k)
        r.locations[static_cast<size_t>(k)] =
            gl.GetUniformLocation(p->name, (name + "[" + std::to_string(k) + "]").c_str());
    }
    if (isArray) continue;
    Constant c;
    c.location = gl.GetUniformLocation(p->name, full.c_str());
    if (c.location < 0) continue;  // in a uniform block: no values can be given to it
    c.type = type;
    c.arraySize = size;
    c.desc.vertexStage = ReferencedByVertexStage(p->name, full.c_str());
    if (!DescribeType(type, &c.desc.kind, &c.desc.columns, &c.desc.rows)) continue;
    c.desc.elements = size;
    c.desc.registerCount = c.desc.rows * size;
    bool unread = false;
    for (int stage = 0; stage < 2; ++stage) {
      const std::string* prefix = FindPlainBlock(translated[stage], name);
      if (prefix == nullptr) continue;
      name.erase(0, prefix->size());
      c.desc.vertexStage = stage == 0;
      // A global constant: placed by the translator, which knows the registers of the others of its kind.
      // A constant it left out is one the program does not read, though GL may keep it.
      const TranslatedConstant* t = FindPlainConstant(translated[stage], *prefix, name);
      unread = t == nullptr;
      if (t == nullptr) break;
      c.desc.registerIndex = t->registerIndex;
      c.desc.kind = t->kind;
      if (t->name == name) c.desc.registerCount = t->registerCount;
      break;
    }
    if (unread) continue;
    c.name = name;
    found.push_back(c);
  }
  // GL lists its uniforms in an order of its own; the translated constants come first in their block's order.
  for (int stage = 0; stage < 2; ++stage) {
    if (p->registers[stage].locations.empty()) continue;
    int32_t kept = static_cast<int32_t>(p->registers[stage].locations.size());
    std::vector<Constant> block;
    for (const TranslatedConstant& t : translated[stage].constants) {
      if (!t.inRegisterArray) continue;
      if (t.registerIndex >= kept) continue;  // not used by the program: GL dropped the registers
      Constant c;
      c.name = t.name;
      c.registerArray = stage;
      c.desc.vertexStage = stage == 0;
      c.desc.registerIndex = t.registerIndex;
      c.desc.registerCount = t.registerCount;
      c.desc.kind = t.kind;
      c.desc.columns = t.columns;
      c.desc.rows = t.rows;
      c.desc.elements = t.elements;
      block.push_back(c);
    }
    found.insert(found.begin(), block.begin(), block.end());
  }
  std::stable_partition(found.begin(), found.end(), [](const Constant& c) { return c.desc.vertexStage; });
  BindSamplers(p, &found, translated);
  p->constants = std::move(found);
  for (Constant& c : p->constants) c.desc.name = c.name.c_str();
  p->pixelShift = gl.GetUniformLocation(p->name, kPixelShiftName);
  p->clipScale = gl.GetUniformLocation(p->name, kClipScaleName);
}

// Writes a GL uniform of its own: each element takes rows registers of columns values, as the uniform's
// type, at most its array size.
void WriteUniform(const Constant& c, const float* floats, const int32_t* ints, int32_t registers) {
  const int32_t columns = c.desc.columns, rows = c.desc.rows;
  int32_t elements = std::min(registers / rows, c.arraySize);
  if (elements <= 0) return;
  std::vector<float> f;
  std::vector<int32_t> n;
  for (int32_t r = 0; r < elements * rows; ++r)
    for (int32_t k = 0; k < columns; ++k) {
      size_t at = static_cast<size_t>(r) * 4 + static_cast<size_t>(k);
      if (c.desc.kind == kConstantFloat)
        f.push_back(floats != nullptr ? floats[at] : static_cast<float>(ints[at]));
      else
        n.push_back(ints != nullptr ? ints[at] : Real_TruncInt32(floats[at]));
    }
  const GLint l = c.location;
  const GLsizei e = elements;
  const auto* u = reinterpret_cast<const GLuint*>(n.data());
  switch (c.type) {
    case GL_FLOAT: gl.Uniform1fv(l, e, f.data()); break;
    case GL_FLOAT_VEC2: gl.Uniform2fv(l, e, f.data()); break;
    case GL_FLOAT_VEC3: gl.Uniform3fv(l, e, f.data()); break;
    case GL_FLOAT_VEC4: gl.Uniform4fv(l, e, f.data()); break;
    case GL_INT: case GL_BOOL: gl.Uniform1iv(l, e, n.data()); break;
    case GL_INT_VEC2: case GL_BOOL_VEC2: gl.Uniform2iv(l, e, n.data()); break;
    case GL_INT_VEC3: case GL_BOOL_VEC3: gl.Uniform3iv(l, e, n.data()); break;
    case GL_INT_VEC4: case GL_BOOL_VEC4: gl.Uniform4iv(l, e, n.data()); break;
    case GL_UNSIGNED_INT: gl.Uniform1uiv(l, e, u); break;
    case GL_UNSIGNED_INT_VEC2: gl.Uniform2uiv(l, e, u); break;
    case GL_UNSIGNED_INT_VEC3: gl.Uniform3uiv(l, e, u); break;
    case GL_UNSIGNED_INT_VEC4: gl.Uniform4uiv(l, e, u); break;
    // Each register is a row of the stored matrix and becomes a column of GL's: M * v in the program is
    // v x M of the row-vector matrix.
    case GL_FLOAT_MAT2: gl.UniformMatrix2fv(l, e, GL_FALSE, f.data()); break;
    case GL_FLOAT_MAT3: gl.UniformMatrix3fv(l, e, GL_FALSE, f.data()); break;
    case GL_FLOAT_MAT4: gl.UniformMatrix4fv(l, e, GL_FALSE, f.data()); break;
    case GL_FLOAT_MAT2x3: gl.UniformMatrix2x3fv(l, e, GL_FALSE, f.data()); break;
    case GL_FLOAT_MAT3x2: gl.UniformMatrix3x2fv(l, e, GL_FALSE, f.data()); break;
    case GL_FLOAT_MAT2x4: gl.UniformMatrix2x4fv(l, e, GL_FALSE, f.data()); break;
    case GL_FLOAT_MAT4x2: gl.UniformMatrix4x2fv(l, e, GL_FALSE, f.data()); break;
    case GL_FLOAT_MAT3x4: gl.UniformMatrix3x4fv(l, e, GL_FALSE, f.data()); break;
    case GL_FLOAT_MAT4x3: gl.UniformMatrix4x3fv(l, e, GL_FALSE, f.data()); break;
    default: break;
  }
}

// Writes registers of a translated stage's file from the constant's first register on: within its own
// registers, or on past its end up to the end of the file. Registers the program does not keep are dropped.
void WriteRegisters(const DeviceProgram* p, const Constant& c, const float* floats, const int32_t* ints,
                    int32_t registers, bool pastItsEnd) {
  const RegisterArray& array = p->registers[c.registerArray];
  const int32_t end = pastItsEnd ? array.size : std::min(array.size, c.desc.registerIndex + c.desc.registerCount);
  registers = std::min({registers, end - c.desc.registerIndex,
                        static_cast<int32_t>(array.locations.size()) - c.desc.registerIndex});
  if (registers <= 0) return;
  GLint location = array.locations[static_cast<size_t>(c.desc.registerIndex)];
  size_t values = static_cast<size_t>(registers) * 4;
  if (array.kind == kConstantFloat) {
    std::vector<float> f(values);
    for (size_t i = 0; i < values; ++i) f[i] = floats != nullptr ? floats[i] : static_cast<float>(ints[i]);
    gl.Uniform4fv(location, registers, f.data());
  } else {
    std::vector<int32_t> n(values);
    for (size_t i = 0; i < values; ++i) n[i] = ints != nullptr ? ints[i] : Real_TruncInt32(floats[i]);
    if (array.kind == kConstantInt)
      gl.Uniform4iv(location, registers, n.data());
    else
      gl.Uniform4uiv(location, registers, reinterpret_cast<const GLuint*>(n.data()));
  }
}

}  // namespace

DeviceProgram* Device_CreateProgram(const char* vertexText, const char* fragmentText, DeviceProgramLogs* logs) {
  *logs = DeviceProgramLogs{};
  if (!DeviceGL_HasContext() || vertexText == nullptr || fragmentText == nullptr) {
    logs->vertexFailed = true;
    return nullptr;
  }
  TranslatedProgram translated[2];
  if (!Translator_Translate(true, vertexText, g_GLSLVersion, &translated[0], &logs->vertex)) {
    logs->vertexFailed = true;
    return nullptr;
  }
  if (!Translator_Translate(false, fragmentText, g_GLSLVersion, &translated[1], &logs->fragment)) return nullptr;
  const std::string vertexSource = WrapVertex(translated[0].glsl);
  const std::string fragmentSource = FeedUnwrittenInputs(vertexSource, translated[1].glsl);
  // A translated text GL refuses is shown with the report, since it is not what the game wrote.
  auto withTranslation = [](std::string* log, const std::string& text) {
    if (!log->empty()) *log += "\nTranslated program:\n" + text;
  };
  GLuint vertex = Programs_CompileStage(GL_VERTEX_SHADER, vertexSource, &logs->vertex);
  if (vertex == 0 || !logs->vertex.empty()) {
    withTranslation(&logs->vertex, vertexSource);
    logs->vertexFailed = true;
    if (vertex != 0) gl.DeleteShader(vertex);
    return nullptr;
  }
  GLuint fragment = Programs_CompileStage(GL_FRAGMENT_SHADER, fragmentSource, &logs->fragment);
  if (fragment == 0 || !logs->fragment.empty()) {
    withTranslation(&logs->fragment, fragmentSource);
    gl.DeleteShader(vertex);
    if (fragment != 0) gl.DeleteShader(fragment);
    return nullptr;
  }
  GLuint name = gl.CreateProgram();
  gl.AttachShader(name, vertex);
  gl.AttachShader(name, fragment);
  gl.LinkProgram(name);
  GLint ok = 0;
  gl.GetProgramiv(name, GL_LINK_STATUS, &ok);
  gl.DeleteShader(vertex);
  gl.DeleteShader(fragment);
  logs->fragment = Programs_InfoLog(name, true);
  if (!ok || !logs->fragment.empty()) {
    if (logs->fragment.empty()) logs->fragment = "the programs could not be linked";
    gl.DeleteProgram(name);
    return nullptr;
  }
  auto* program = new DeviceProgram;
  program->name = name;
  BuildTable(program, translated);
  return program;
}

void Device_ReleaseProgram(DeviceProgram* program) {
  if (program == nullptr) return;
  if (g_Current == program) g_Current = nullptr;
  if (DeviceGL_HasContext()) {
    Programs_Bind(0);
    gl.DeleteProgram(program->name);
  }
  delete program;
}

int32_t Device_GetProgramConstantCount(const DeviceProgram* program) {
  return program != nullptr ? static_cast<int32_t>(program->constants.size()) : 0;
}

bool Device_GetProgramConstant(const DeviceProgram* program, int32_t index, DeviceConstantDesc* out) {
  if (index < 0 || index >= Device_GetProgramConstantCount(program)) return false;
  *out = program->constants[static_cast<size_t>(index)].desc;
  return true;
}

void Device_SetProgram(DeviceProgram* program) { g_Current = program; }

void Device_SetProgramConstant(DeviceProgram* program, int32_t index, const float* floats, const int32_t* ints,
                               int32_t registers, bool pastItsEnd) {
  if (index < 0 || index >= Device_GetProgramConstantCount(program) || registers <= 0 ||
      (floats == nullptr && ints == nullptr) || !DeviceGL_HasContext())
    return;
  const Constant& c = program->constants[static_cast<size_t>(index)];
  if (c.desc.kind == kConstantSampler) return;
  Programs_Bind(program->name);
  if (c.registerArray >= 0)
    WriteRegisters(program, c, floats, ints, registers, pastItsEnd);
  else
    WriteUniform(c, floats, ints, registers);
}

DeviceProgram* ShadersGL_Current() { return g_Current; }

bool ShadersGL_Use(DeviceProgram* program, const FixedFunctionState& state) {
  Programs_Bind(program->name);
  if (program->stateVersion != state.version) {
    gl.Uniform2f(program->pixelShift, state.pixelShift[0], state.pixelShift[1]);
    gl.Uniform1f(program->clipScale, state.clipScale);
    program->stateVersion = state.version;
  }
  return true;
}

void ShadersGL_SetGLSLVersion(int32_t version) { g_GLSLVersion = version; }
