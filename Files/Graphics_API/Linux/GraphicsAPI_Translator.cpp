// The HLSL translator: glslang (HLSL front end, Direct3D 9 compatible samplers and semantics) to SPIR-V,
// SPIRV-Cross back to GLSL. The global constants of a Direct3D 9 program form one block, which SPIRV-Cross
// flattens into an array of four-value registers: the program's constant registers.
#define ENABLE_HLSL 1  // the library is built with its HLSL front end; its headers must agree
#include "Files/Graphics_API/Linux/GraphicsAPI_Translator.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_cross_c.h>

#include <cctype>
#include <mutex>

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

// HLSL to SPIR-V; false with the compiler's log.
bool CompileToSpirv(bool vertexStage, const char* hlsl, std::vector<uint32_t>* spirv, std::string* log) {
  std::call_once(g_GlslangStarted, [] { glslang::InitializeProcess(); });
  EShLanguage stage = vertexStage ? EShLangVertex : EShLangFragment;
  glslang::TShader shader(stage);
  shader.setStrings(&hlsl, 1);
  shader.setEntryPoint("main");
  shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientOpenGL, 100);
  shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
  shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
  // Keeps each input's and output's semantic in the SPIR-V, where the stages are matched by it.
  shader.setEnvTargetHlslFunctionality1();
  shader.setAutoMapLocations(true);
  shader.setAutoMapBindings(true);
  auto messages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgReadHlsl | EShMsgHlslDX9Compatible |
                                           EShMsgHlslLegalization);
  if (!shader.parse(GetDefaultResources(), 100, false, messages)) {
    *log = shader.getInfoLog();
    return false;
  }
  glslang::TProgram program;
  program.addShader(&shader);
  if (!program.link(messages)) {
    *log = program.getInfoLog();
    return false;
  }
  glslang::SpvOptions options;
  glslang::GlslangToSpv(*program.getIntermediate(stage), *spirv, &options);
  return true;
}

struct CrossContext {
  spvc_context context = nullptr;
  std::string error;
  ~CrossContext() {
    if (context != nullptr) spvc_context_destroy(context);
  }
};

int32_t ConstantKind(spvc_basetype type) {
  switch (type) {
    case SPVC_BASETYPE_INT32: return kConstantInt;
    case SPVC_BASETYPE_BOOLEAN:
    case SPVC_BASETYPE_UINT32: return kConstantBool;
    default: return kConstantFloat;
  }
}

// Reads the constant table from the block: one entry per member, its register the member's byte offset
// / 16. A matrix takes a register per column of the block's layout (a row of the uploaded data).
void ReadConstants(spvc_compiler compiler, const spvc_reflected_resource& block, TranslatedProgram* out) {
  spvc_type type = spvc_compiler_get_type_handle(compiler, block.base_type_id);
  size_t blockSize = 0;
  spvc_compiler_get_declared_struct_size(compiler, type, &blockSize);
  out->registerCount = static_cast<int32_t>((blockSize + 15) / 16);
  unsigned members = spvc_type_get_num_member_types(type);
  for (unsigned k = 0; k < members; ++k) {
    spvc_type member = spvc_compiler_get_type_handle(compiler, spvc_type_get_member_type(type, k));
    unsigned offset = 0;
    size_t size = 0;
    spvc_compiler_type_struct_member_offset(compiler, type, k, &offset);
    spvc_compiler_get_declared_struct_member_size(compiler, type, k, &size);
    TranslatedConstant c;
    c.name = spvc_compiler_get_member_name(compiler, block.base_type_id, k);
    c.registerIndex = static_cast<int32_t>(offset / 16);
    c.registerCount = static_cast<int32_t>((size + 15) / 16);
    c.kind = ConstantKind(spvc_type_get_basetype(member));
    c.columns = static_cast<int32_t>(spvc_type_get_vector_size(member));
    c.rows = static_cast<int32_t>(spvc_type_get_columns(member));
    c.elements = 1;
    for (unsigned d = 0; d < spvc_type_get_num_array_dimensions(member); ++d)
      c.elements *= static_cast<int32_t>(spvc_type_get_array_dimension(member, d));
    out->constants.push_back(c);
  }
}

bool SameKind(spvc_compiler compiler, const spvc_reflected_resource& block) {
  spvc_type type = spvc_compiler_get_type_handle(compiler, block.base_type_id);
  unsigned members = spvc_type_get_num_member_types(type);
  for (unsigned k = 1; k < members; ++k) {
    auto kind = [&](unsigned i) {
      spvc_type t = spvc_compiler_get_type_handle(compiler, spvc_type_get_member_type(type, i));
      return spvc_type_get_basetype(t);
    };
    if (kind(k) != kind(0)) return false;
  }
  return true;
}

}  // namespace

bool Translator_Translate(bool vertexStage, const char* hlsl, int32_t glslVersion, TranslatedProgram* out,
                          std::string* log) {
  *out = TranslatedProgram{};
  std::vector<uint32_t> spirv;
  if (!CompileToSpirv(vertexStage, hlsl, &spirv, log)) return false;

  CrossContext cross;
  if (spvc_context_create(&cross.context) != SPVC_SUCCESS) {
    *log = "the translator could not start";
    return false;
  }
  spvc_context_set_error_callback(
      cross.context, [](void* error, const char* text) { *static_cast<std::string*>(error) += text; }, &cross.error);
  spvc_parsed_ir ir = nullptr;
  spvc_compiler compiler = nullptr;
  spvc_resources resources = nullptr;
  if (spvc_context_parse_spirv(cross.context, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
      spvc_context_create_compiler(cross.context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                   &compiler) != SPVC_SUCCESS ||
      spvc_compiler_build_combined_image_samplers(compiler) != SPVC_SUCCESS ||
      spvc_compiler_create_shader_resources(compiler, &resources) != SPVC_SUCCESS) {
    *log = cross.error;
    return false;
  }
  const spvc_reflected_resource* list = nullptr;
  size_t count = 0;

  // The global constants. Each stage's array has a name of its own, so the two stages keep their own
  // registers in the one linked program.
  bool plain = false;
  spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count);
  for (size_t i = 0; i < count; ++i) {
    const char* name = vertexStage ? "vn_VertexRegisters" : "vn_PixelRegisters";
    if (SameKind(compiler, list[i]) && out->registerArray.empty()) {
      ReadConstants(compiler, list[i], out);
      spvc_type type = spvc_compiler_get_type_handle(compiler, list[i].base_type_id);
      spvc_type first = spvc_compiler_get_type_handle(compiler, spvc_type_get_member_type(type, 0));
      out->registerKind = ConstantKind(spvc_type_get_basetype(first));
      out->registerArray = name;
      // The flattened array takes the name of the block's type.
      spvc_compiler_set_name(compiler, list[i].base_type_id, name);
      spvc_compiler_flatten_buffer_block(compiler, list[i].id);
    } else {
      plain = true;
      std::string instance = std::string(name) + "_Plain";
      spvc_compiler_set_name(compiler, list[i].base_type_id, (instance + "Block").c_str());
      spvc_compiler_set_name(compiler, list[i].id, instance.c_str());
      out->plainPrefix = instance + ".";
    }
  }

  // Samplers: units are given by the caller, after linking.
  spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, &list, &count);
  for (size_t i = 0; i < count; ++i) {
    spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationBinding);
    out->samplers.push_back(spvc_compiler_get_name(compiler, list[i].id));
  }
  const spvc_combined_image_sampler* combined = nullptr;
  spvc_compiler_get_combined_image_samplers(compiler, &combined, &count);
  for (size_t i = 0; i < count; ++i) {
    std::string name = spvc_compiler_get_name(compiler, combined[i].image_id);
    spvc_compiler_set_name(compiler, combined[i].combined_id, name.c_str());
    out->samplers.push_back(name);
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
  if (plain)
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_EMIT_UNIFORM_BUFFER_AS_PLAIN_UNIFORMS, SPVC_TRUE);
  spvc_compiler_install_compiler_options(compiler, options);
  const char* text = nullptr;
  if (spvc_compiler_compile(compiler, &text) != SPVC_SUCCESS || text == nullptr) {
    *log = cross.error.empty() ? "the translator could not write the program" : cross.error;
    return false;
  }
  out->glsl = text;
  return true;
}
