// The HLSL translator: glslang (HLSL front end, Direct3D 9 compatible samplers and semantics) to SPIR-V,
// SPIRV-Cross back to GLSL. The global constants of a Direct3D 9 program form one block, which SPIRV-Cross
// flattens into an array of four-value registers: the program's constant registers.
#define ENABLE_HLSL 1  // the library is built with its HLSL front end; its headers must agree
#include "Files/Graphics_API/Linux/GraphicsAPI_Translator.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_cross_c.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <regex>
#include <set>

#include "Files/Graphics_API/GraphicsAPI_Device.h"
#include "Files/Graphics_API/Linux/GraphicsAPI_Programs.h"

namespace {

std::once_flag g_GlslangStarted;

// A semantic in one spelling: upper case, with the index 0 written out (COLOR is COLOR0).
std::string NormalSemantic(const char* semantic) {
  std::string s;
  for (const char* c = semantic != nullptr ? semantic : ""; *c != 0; ++c)
    s += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  if (!s.empty() && !std::isdigit(static_cast<unsigned char>(s.back()))) s += '0';
  return s;
}

constexpr auto kMessages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgReadHlsl | EShMsgHlslDX9Compatible |
                                                   EShMsgHlslLegalization);

void SetUp(glslang::TShader& shader, EShLanguage stage, const char* const* hlsl) {
  shader.setStrings(hlsl, 1);
  shader.setEntryPoint("main");
  shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientOpenGL, 100);
  shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
  shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
}

// The registers the declarations name (": register(c4)" for a constant, ": register(s1)" for a sampler,
// ": register(ps, c3)" for one stage only), by name, read from the text as the compiler's preprocessor leaves
// it (no comments, macros expanded). A constant's c, i or b register is its first register in the file of its
// own kind.
struct NamedRegisters {
  std::map<std::string, int32_t> constants, samplers;
};

// Whether a register's profile names the stage being compiled: its type alone (vs, ps) or the profile the
// device compiles with.
bool ProfileApplies(bool vertexStage, std::string profile) {
  for (char& c : profile) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return vertexStage ? profile == "vs" || profile == "vs_3_0" : profile == "ps" || profile == "ps_3_0";
}

NamedRegisters ReadNamedRegisters(bool vertexStage, const char* hlsl) {
  NamedRegisters named;
  EShLanguage stage = vertexStage ? EShLangVertex : EShLangFragment;
  glslang::TShader shader(stage);
  SetUp(shader, stage, &hlsl);
  std::string text;
  glslang::TShader::ForbidIncluder includer;
  if (!shader.preprocess(GetDefaultResources(), 100, ENoProfile, false, false, kMessages, &text, includer))
    return named;  // the compile that follows reports it
  // A declarator and the register clauses after it; each clause with an optional profile. A register past
  // the few hundred a stage has is left to the placement of the others.
  static const std::regex kDeclarator(R"(\b([A-Za-z_]\w*)\s*(?:\[[^\]]*\]\s*)*((?::\s*register\s*\([^)]*\)\s*)+))");
  static const std::regex kClause(R"(register\s*\(\s*(?:([A-Za-z_]\w*)\s*,\s*)?([cCiIbBsS])(\d{1,4})\s*\))");
  for (std::sregex_iterator it(text.begin(), text.end(), kDeclarator), end; it != end; ++it) {
    const std::string name = (*it)[1].str();
    const std::string clauses = (*it)[2].str();
    // A clause for this stage's profile wins over one for every stage.
    int32_t best = -1;
    for (std::sregex_iterator c(clauses.begin(), clauses.end(), kClause); c != end; ++c) {
      const std::smatch& m = *c;
      bool forStage = m[1].matched;
      if (forStage && !ProfileApplies(vertexStage, m[1].str())) continue;
      int32_t rank = forStage ? 1 : 0;
      if (rank <= best) continue;
      best = rank;
      bool sampler = std::tolower(static_cast<unsigned char>(m[2].str()[0])) == 's';
      (sampler ? named.samplers : named.constants)[name] = std::stoi(m[3].str());
    }
  }
  return named;
}

// HLSL to SPIR-V, as it stands and through the optimiser (which leaves only what some output depends on);
// false with the compiler's log.
bool CompileToSpirv(bool vertexStage, const char* hlsl, std::vector<uint32_t>* spirv, std::vector<uint32_t>* optimised,
                    std::string* log) {
  std::call_once(g_GlslangStarted, [] { glslang::InitializeProcess(); });
  EShLanguage stage = vertexStage ? EShLangVertex : EShLangFragment;
  glslang::TShader shader(stage);
  SetUp(shader, stage, &hlsl);
  // Keeps each input's and output's semantic in the SPIR-V, where the stages are matched by it.
  shader.setEnvTargetHlslFunctionality1();
  shader.setAutoMapLocations(true);
  shader.setAutoMapBindings(true);
  if (!shader.parse(GetDefaultResources(), 100, false, kMessages)) {
    *log = shader.getInfoLog();
    return false;
  }
  glslang::TProgram program;
  program.addShader(&shader);
  if (!program.link(kMessages)) {
    *log = program.getInfoLog();
    return false;
  }
  glslang::SpvOptions options;
  glslang::GlslangToSpv(*program.getIntermediate(stage), *spirv, &options);
  options.disableOptimizer = false;
  glslang::GlslangToSpv(*program.getIntermediate(stage), *optimised, &options);
  return true;
}

struct CrossContext {
  spvc_context context = nullptr;
  std::string error;
  ~CrossContext() {
    if (context != nullptr) spvc_context_destroy(context);
  }
};

// Parses the program for the back end and lists its resources (sampler and image pairs combined first when
// asked); false when it cannot, with the reason in cross->error.
bool CrossOpen(CrossContext* cross, const std::vector<uint32_t>& spirv, spvc_backend backend, bool combineSamplers,
               spvc_compiler* compiler, spvc_resources* resources) {
  if (spvc_context_create(&cross->context) != SPVC_SUCCESS) {
    cross->error = "the translator could not start";
    return false;
  }
  spvc_context_set_error_callback(
      cross->context, [](void* error, const char* text) { *static_cast<std::string*>(error) += text; }, &cross->error);
  spvc_parsed_ir ir = nullptr;
  return spvc_context_parse_spirv(cross->context, spirv.data(), spirv.size(), &ir) == SPVC_SUCCESS &&
         spvc_context_create_compiler(cross->context, backend, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, compiler) ==
             SPVC_SUCCESS &&
         (!combineSamplers || spvc_compiler_build_combined_image_samplers(*compiler) == SPVC_SUCCESS) &&
         spvc_compiler_create_shader_resources(*compiler, resources) == SPVC_SUCCESS;
}

// A stage's constant registers of each kind (float, integer, bool), as its 3.0 profile has them.
constexpr int32_t kVertexRegisterFile[3] = {256, 16, 16};
constexpr int32_t kPixelRegisterFile[3] = {224, 16, 16};
constexpr int32_t kLargestRegisterFile = 256;

int32_t ConstantKind(spvc_basetype type) {
  switch (type) {
    case SPVC_BASETYPE_INT32: return kConstantInt;
    case SPVC_BASETYPE_BOOLEAN:
    case SPVC_BASETYPE_UINT32: return kConstantBool;
    default: return kConstantFloat;
  }
}

// The names of the global constants a program reads, across its blocks; false when the program cannot be read.
bool ReadConstantsRead(const std::vector<uint32_t>& spirv, std::set<std::string>* read) {
  CrossContext cross;
  spvc_compiler compiler = nullptr;
  spvc_resources resources = nullptr;
  if (!CrossOpen(&cross, spirv, SPVC_BACKEND_NONE, false, &compiler, &resources)) return false;
  const spvc_reflected_resource* list = nullptr;
  size_t count = 0;
  spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count);
  for (size_t i = 0; i < count; ++i) {
    const spvc_buffer_range* ranges = nullptr;
    size_t rangeCount = 0;
    if (spvc_compiler_get_active_buffer_ranges(compiler, list[i].id, &ranges, &rangeCount) != SPVC_SUCCESS)
      return false;
    for (size_t k = 0; k < rangeCount; ++k)
      read->insert(spvc_compiler_get_member_name(compiler, list[i].base_type_id, ranges[k].index));
  }
  return true;
}

// One member of a block of global constants.
struct BlockMember {
  TranslatedConstant constant;
  size_t block;     // in the list of the program's blocks
  unsigned member;  // in its block
  bool read;        // by the program: only such constants are in the table and take registers
};

// The fewest registers a value of the type takes: each element of an array, at any depth, starts a register
// of its own, in an array of structs as in a struct that is no array. Counted no further than past the
// largest register file, so that no size overflows; the declared size cannot be trusted there, as past 4 GiB
// it wraps to a small one. A struct's members are types declared before it, never the struct itself, so the
// count ends.
uint64_t LeastRegisters(spvc_compiler compiler, spvc_type_id id) {
  constexpr uint64_t kPast = kLargestRegisterFile + 1;
  spvc_type type = spvc_compiler_get_type_handle(compiler, id);
  uint64_t elements = 1;
  for (unsigned d = 0; d < spvc_type_get_num_array_dimensions(type); ++d)
    elements = std::min(kPast, elements * std::max<uint64_t>(1, spvc_type_get_array_dimension(type, d)));
  spvc_type base = spvc_compiler_get_type_handle(compiler, spvc_type_get_base_type_id(type));
  uint64_t inner = 1;
  if (spvc_type_get_basetype(base) == SPVC_BASETYPE_STRUCT)
    for (unsigned k = 0; k < spvc_type_get_num_member_types(base); ++k)
      inner = std::max(inner, LeastRegisters(compiler, spvc_type_get_member_type(base, k)));
  return std::min(kPast, elements * inner);
}

// A block's members as constants, in declaration order. Each takes whole registers (a matrix a register per
// column of the block's layout, a row of the uploaded data); one larger than every register file is given
// one register more than the largest, and is refused with the others that do not fit.
void ReadMembers(spvc_compiler compiler, const spvc_reflected_resource& block, size_t blockIndex,
                 const std::set<std::string>& read, std::vector<BlockMember>* out) {
  spvc_type type = spvc_compiler_get_type_handle(compiler, block.base_type_id);
  unsigned members = spvc_type_get_num_member_types(type);
  for (unsigned k = 0; k < members; ++k) {
    spvc_type member = spvc_compiler_get_type_handle(compiler, spvc_type_get_member_type(type, k));
    TranslatedConstant c;
    c.name = spvc_compiler_get_member_name(compiler, block.base_type_id, k);
    c.registerIndex = -1;
    c.registerCount = kLargestRegisterFile + 1;
    if (LeastRegisters(compiler, spvc_type_get_member_type(type, k)) <= kLargestRegisterFile) {
      size_t size = 0;
      spvc_compiler_get_declared_struct_member_size(compiler, type, k, &size);
      c.registerCount = static_cast<int32_t>(std::clamp<size_t>((size + 15) / 16, 1, kLargestRegisterFile + 1));
    }
    c.kind = ConstantKind(spvc_type_get_basetype(member));
    c.columns = static_cast<int32_t>(spvc_type_get_vector_size(member));
    c.rows = static_cast<int32_t>(spvc_type_get_columns(member));
    int64_t elements = 1;
    for (unsigned d = 0; d < spvc_type_get_num_array_dimensions(member); ++d)
      elements = std::min<int64_t>(kLargestRegisterFile + 1, elements * spvc_type_get_array_dimension(member, d));
    c.elements = static_cast<int32_t>(elements);
    bool isRead = read.count(c.name) != 0;
    out->push_back({std::move(c), blockIndex, k, isRead});
  }
}

// Places the constants the program reads as a Direct3D 9 compiler does, each kind (float, integer, bool) in
// a register file of its own: a constant whose declaration names a register starts there, the others follow
// in declaration order, each at the lowest registers that are all free.
void PlaceConstants(const std::map<std::string, int32_t>& named, std::vector<BlockMember>* members) {
  std::vector<bool> taken[3];
  for (BlockMember& m : *members)
    if (auto it = named.find(m.constant.name); m.read && it != named.end())
      m.constant.registerIndex = Translator_PlaceSlots(&taken[m.constant.kind], it->second, m.constant.registerCount);
  for (BlockMember& m : *members)
    if (m.read && m.constant.registerIndex < 0)
      m.constant.registerIndex = Translator_PlaceSlots(&taken[m.constant.kind], -1, m.constant.registerCount);
}

// Whether each constant fits its stage's register file of its kind: one the program reads at the registers
// it was placed at, one it never reads (which takes no registers) by its size alone. False with the
// complaint in log.
bool FitsRegisterFiles(bool vertexStage, const std::vector<BlockMember>& members, std::string* log) {
  static const char* const kKinds[3] = {"float", "integer", "bool"};
  const int32_t* files = vertexStage ? kVertexRegisterFile : kPixelRegisterFile;
  for (const BlockMember& m : members) {
    const TranslatedConstant& c = m.constant;
    int64_t end = static_cast<int64_t>(m.read ? c.registerIndex : 0) + c.registerCount;
    if (end <= files[c.kind]) continue;
    *log = "ERROR: the constant \"" + c.name + "\" does not fit in the " + std::to_string(files[c.kind]) + " " +
           kKinds[c.kind] + " registers of the " + (vertexStage ? "vertex" : "pixel") + " program\n";
    return false;
  }
  return true;
}

// Sets each member's offset in the block to its first register, which the flattened array then reads. The
// members the program never reads go after the others: their registers are in no table, and only code the
// optimiser found to be dead reads them. Answers the registers the array needs for all of them.
int32_t SetRegisterOffsets(spvc_compiler compiler, const spvc_reflected_resource& block, size_t blockIndex,
                           std::vector<BlockMember>* members, int32_t* readEnd) {
  *readEnd = 0;
  for (const BlockMember& m : *members)
    if (m.block == blockIndex && m.read)
      *readEnd = std::max(*readEnd, m.constant.registerIndex + m.constant.registerCount);
  int32_t end = *readEnd;
  for (BlockMember& m : *members) {
    if (m.block != blockIndex) continue;
    int32_t first = m.read ? m.constant.registerIndex : end;
    if (!m.read) end += m.constant.registerCount;
    m.constant.inRegisterArray = true;
    spvc_compiler_set_member_decoration(compiler, block.base_type_id, m.member, SpvDecorationOffset,
                                        static_cast<unsigned>(first) * 16u);
  }
  return end;
}

// Whether the block's members are all of one kind, which a register array holds. A block with no members
// (an empty cbuffer) has no kind, and no first member to read it from: it is never the register array.
bool SameKind(spvc_compiler compiler, const spvc_reflected_resource& block) {
  spvc_type type = spvc_compiler_get_type_handle(compiler, block.base_type_id);
  unsigned members = spvc_type_get_num_member_types(type);
  if (members == 0) return false;
  for (unsigned k = 1; k < members; ++k) {
    auto kind = [&](unsigned i) {
      spvc_type t = spvc_compiler_get_type_handle(compiler, spvc_type_get_member_type(type, i));
      return spvc_type_get_basetype(t);
    };
    if (kind(k) != kind(0)) return false;
  }
  return true;
}

// The program as GLSL, from its SPIR-V, with its constant table; false with the complaint in log.
bool TranslateModule(bool vertexStage, const std::vector<uint32_t>& spirv, int32_t glslVersion,
                     const NamedRegisters& named, const std::set<std::string>& read, TranslatedProgram* out,
                     std::string* log) {
  CrossContext cross;
  spvc_compiler compiler = nullptr;
  spvc_resources resources = nullptr;
  if (!CrossOpen(&cross, spirv, SPVC_BACKEND_GLSL, true, &compiler, &resources)) {
    *log = cross.error;
    return false;
  }
  const spvc_reflected_resource* list = nullptr;
  size_t count = 0;

  // The global constants. Each stage's array has a name of its own, so the two stages keep their own
  // registers in the one linked program.
  int32_t arraySize = 0;  // registers the flattened array is declared with
  spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count);
  std::vector<BlockMember> members;
  for (size_t i = 0; i < count; ++i) ReadMembers(compiler, list[i], i, read, &members);
  PlaceConstants(named.constants, &members);
  if (!FitsRegisterFiles(vertexStage, members, log)) return false;
  // The block flattened into the register array: the one of float constants, else the first of one kind.
  auto firstMemberType = [&](size_t i) {
    spvc_type type = spvc_compiler_get_type_handle(compiler, list[i].base_type_id);
    return spvc_type_get_basetype(spvc_compiler_get_type_handle(compiler, spvc_type_get_member_type(type, 0)));
  };
  size_t flattened = count;
  for (size_t i = 0; i < count; ++i)
    if (SameKind(compiler, list[i]) && (flattened == count || (firstMemberType(i) == SPVC_BASETYPE_FP32 &&
                                                               firstMemberType(flattened) != SPVC_BASETYPE_FP32)))
      flattened = i;
  for (size_t i = 0; i < count; ++i) {
    const char* name = vertexStage ? "vn_VertexRegisters" : "vn_PixelRegisters";
    if (i == flattened) {
      arraySize = SetRegisterOffsets(compiler, list[i], i, &members, &out->registerCount);
      out->registerKind = ConstantKind(firstMemberType(i));
      out->registerArray = name;
      // The flattened array takes the name of the block's type.
      spvc_compiler_set_name(compiler, list[i].base_type_id, name);
      spvc_compiler_flatten_buffer_block(compiler, list[i].id);
    } else {
      // Each block of plain uniforms has an instance name of its own, which starts the GL names of its
      // members: blocks named alike would be renamed by the translator.
      std::string instance = std::string(name) + "_Plain" + std::to_string(out->plainPrefixes.size());
      spvc_compiler_set_name(compiler, list[i].base_type_id, (instance + "Block").c_str());
      spvc_compiler_set_name(compiler, list[i].id, instance.c_str());
      out->plainPrefixes.push_back(instance + ".");
      for (BlockMember& m : members)
        if (m.block == i) m.constant.plainPrefix = out->plainPrefixes.back();
    }
  }
  for (BlockMember& m : members)
    if (m.read) out->constants.push_back(std::move(m.constant));

  // Samplers: units are given by the caller, after linking.
  spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, &list, &count);
  auto addSampler = [&](const std::string& name) {
    auto it = named.samplers.find(name);
    out->samplers.push_back({name, it != named.samplers.end() ? it->second : -1});
  };
  for (size_t i = 0; i < count; ++i) {
    spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationBinding);
    addSampler(spvc_compiler_get_name(compiler, list[i].id));
  }
  const spvc_combined_image_sampler* combined = nullptr;
  spvc_compiler_get_combined_image_samplers(compiler, &combined, &count);
  for (size_t i = 0; i < count; ++i) {
    std::string name = spvc_compiler_get_name(compiler, combined[i].image_id);
    spvc_compiler_set_name(compiler, combined[i].combined_id, name.c_str());
    addSampler(name);
  }

  spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STAGE_INPUT, &list, &count);
  for (size_t i = 0; i < count; ++i) {
    std::string semantic =
        NormalSemantic(spvc_compiler_get_decoration_string(compiler, list[i].id, SpvDecorationHlslSemanticGOOGLE));
    if (vertexStage) {
      int32_t location = Programs_AttributeLocationOf(semantic.c_str());
      // An input no layout carries goes where no attribute is fed: it reads the default (0, 0, 0, 1).
      spvc_compiler_set_decoration(compiler, list[i].id, SpvDecorationLocation,
                                   location >= 0 ? static_cast<unsigned>(location) : 15u - static_cast<unsigned>(i));
    } else {
      spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationLocation);
      spvc_compiler_set_name(compiler, list[i].id, ("vn_v_" + semantic).c_str());
    }
  }
  if (vertexStage) {
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STAGE_OUTPUT, &list, &count);
    for (size_t i = 0; i < count; ++i) {
      std::string semantic =
          NormalSemantic(spvc_compiler_get_decoration_string(compiler, list[i].id, SpvDecorationHlslSemanticGOOGLE));
      spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationLocation);
      if (semantic == "POSITION0") {
        spvc_compiler_set_decoration(compiler, list[i].id, SpvDecorationBuiltIn, SpvBuiltInPosition);
      } else {
        spvc_compiler_set_name(compiler, list[i].id, ("vn_v_" + semantic).c_str());
      }
    }
  }

  spvc_compiler_options options = nullptr;
  spvc_compiler_create_compiler_options(compiler, &options);
  spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, static_cast<unsigned>(glslVersion));
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
  if (!out->plainPrefixes.empty())
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_EMIT_UNIFORM_BUFFER_AS_PLAIN_UNIFORMS, SPVC_TRUE);
  spvc_compiler_install_compiler_options(compiler, options);
  const char* text = nullptr;
  if (spvc_compiler_compile(compiler, &text) != SPVC_SUCCESS || text == nullptr) {
    *log = cross.error.empty() ? "the translator could not write the program" : cross.error;
    return false;
  }
  out->glsl = text;
  // The flattened array is as long as the block's last member reaches; it needs to reach the end of the
  // constant placed last, wherever that member is.
  if (!out->registerArray.empty()) {
    const std::regex declaration("(\\buniform\\s+\\w+\\s+" + out->registerArray + "\\s*\\[)\\d+\\]");
    std::smatch m;
    if (std::regex_search(out->glsl, m, declaration))
      out->glsl = m.prefix().str() + m[1].str() + std::to_string(std::max(arraySize, 1)) + "]" + m.suffix().str();
  }
  return true;
}

}  // namespace

int32_t Translator_PlaceSlots(std::vector<bool>* taken, int32_t named, int32_t count) {
  auto isFree = [&](int32_t first) {
    for (int32_t s = first; s < first + count && s < static_cast<int32_t>(taken->size()); ++s)
      if ((*taken)[static_cast<size_t>(s)]) return false;
    return true;
  };
  int32_t first = named;
  if (first < 0)
    for (first = 0; !isFree(first);) ++first;
  if (taken->size() < static_cast<size_t>(first + count)) taken->resize(static_cast<size_t>(first + count), false);
  std::fill(taken->begin() + first, taken->begin() + first + count, true);
  return first;
}

bool Translator_Translate(bool vertexStage, const char* hlsl, int32_t glslVersion, TranslatedProgram* out,
                          std::string* log) {
  *out = TranslatedProgram{};
  std::vector<uint32_t> spirv, optimised;
  if (!CompileToSpirv(vertexStage, hlsl, &spirv, &optimised, log)) return false;
  const NamedRegisters named = ReadNamedRegisters(vertexStage, hlsl);
  // The constant table holds only the constants the program reads once what no output depends on is gone.
  std::set<std::string> read;
  if (!ReadConstantsRead(optimised, &read)) {
    read.clear();
    ReadConstantsRead(spirv, &read);
  }
  // Float constants form the register array even beside constants of other kinds, so that a write running
  // on past one float constant reaches the next. Where their block cannot be flattened on its own (a matrix
  // row chosen at run time), the program keeps every constant a plain uniform.
  std::vector<uint32_t> split = spirv;
  if (Translator_SplitFloatConstants(&split)) {
    std::string splitLog;
    if (TranslateModule(vertexStage, split, glslVersion, named, read, out, &splitLog)) return true;
    *out = TranslatedProgram{};
  }
  return TranslateModule(vertexStage, spirv, glslVersion, named, read, out, log);
}
