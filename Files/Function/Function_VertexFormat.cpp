// The vertex format built-ins: begin a format, add its elements, end it. Every misuse is a non-fatal error
// that changes nothing.
#include <string>

#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_VertexBuffer.h"
#include "Files/Graphics/Graphics_VertexFormat.h"

namespace {

// Builds vertex formats from script calls: begin opens the builder, each add call appends one
// element, and end closes it and returns the id that vertex_begin takes. The builder's state lives
// on the graphics side and is shared by all these calls, so only one format can be under
// construction at a time. The fixed add calls and the custom one meet in AddElement, which turns
// the builder's refusals into messages.
void Report(const char* name, const char* what) { Error_Runtime((std::string(name) + "(): " + what).c_str(), false); }

void F_VertexFormatBegin(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  if (a.Count() != 0) return Report("vertex_format_begin", "Illegal argument count");
  // Success and refusal both leave the result at -1; only vertex_format_end returns an id.
  if (VertexFormat_Begin() == VertexFormatRefusal::Building)
    Report("vertex_format_begin", "Can't start a new format, still creating another one.");
}

void F_VertexFormatEnd(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  if (a.Count() != 0) return Report("vertex_format_end", "Illegal argument count");
  int32_t id = -1;
  if (VertexFormat_End(&id) != VertexFormatRefusal::None)
    return Report("vertex_format_end", "Can't end format, you haven't started one yet.");
  // Reached only when the builder accepted the end, so the -1 set above stands for every refusal.
  Function_ReturnReal(result, id);
}

// Adds an element; the name is the built-in's, for its messages.
void AddElement(const char* name, int32_t type, int32_t usage) {
  switch (VertexFormat_Add(type, usage)) {
    case VertexFormatRefusal::NotBuilding:
      Report(name, "haven't started a new format.");
      break;
    case VertexFormatRefusal::TooMany:
      Report(name, "Too many elements");
      break;
    // Covers success, which needs no message.
    default:
      break;
  }
}

// Type and usage are fixed at compile time. The extra name parameter doesn't fit the handler
// signature, so the small functions below supply it and give Function_Bind something to bind.
template <int32_t type, int32_t usage>
void F_VertexFormatAdd(ScriptValue* result, const BuiltInArgs& a, const char* name) {
  Function_ReturnReal(result, -1);
  if (a.Count() != 0) return Report(name, "Illegal argument count");
  AddElement(name, type, usage);
}

void F_VertexFormatAddPosition(ScriptValue* result, const BuiltInArgs& a) {
  F_VertexFormatAdd<kVertexTypeFloat2, kVertexUsagePosition>(result, a, "vertex_format_add_position");
}
void F_VertexFormatAddPosition3D(ScriptValue* result, const BuiltInArgs& a) {
  F_VertexFormatAdd<kVertexTypeFloat3, kVertexUsagePosition>(result, a, "vertex_format_add_position_3d");
}
void F_VertexFormatAddColour(ScriptValue* result, const BuiltInArgs& a) {
  F_VertexFormatAdd<kVertexTypeColour, kVertexUsageColour>(result, a, "vertex_format_add_colour");
}
void F_VertexFormatAddNormal(ScriptValue* result, const BuiltInArgs& a) {
  F_VertexFormatAdd<kVertexTypeFloat3, kVertexUsageNormal>(result, a, "vertex_format_add_normal");
}
void F_VertexFormatAddTexCoord(ScriptValue* result, const BuiltInArgs& a) {
  F_VertexFormatAdd<kVertexTypeFloat2, kVertexUsageTexCoord>(result, a, "vertex_format_add_textcoord");
}

void F_VertexFormatAddCustom(ScriptValue* result, const BuiltInArgs& a) {
  const char* name = "vertex_format_add_custom";
  Function_ReturnReal(result, -1);
  if (a.Count() != 2) return Report(name, "Illegal argument count");
  if (!a.IsReal(0) || !a.IsReal(1)) return Report(name, "incorrect formats.");
  // The refusals of the builder come first, then the element's own checks.
  VertexFormatRefusal state = VertexFormat_CanAdd();
  if (state == VertexFormatRefusal::NotBuilding) return Report(name, "haven't started a new format.");
  if (state == VertexFormatRefusal::TooMany) return Report(name, "Too many elements");
  int32_t type = a.Trunc(0), usage = a.Trunc(1);
  // Tests the truncated values, not the script's originals. The range check relies on the type
  // constants running without gaps from Float1 to UByte4.
  if (type < kVertexTypeFloat1 || type > kVertexTypeUByte4) return Report(name, "illegal types");
  if (usage < kVertexUsagePosition || usage > kVertexUsageLast) return Report(name, "illegal usage");
  // VertexFormat_Add can still refuse, and AddElement reports that in the same words. A successful
  // add leaves the result at -1.
  AddElement(name, type, usage);
}

const BuiltInRegistration kBuiltIns[] = {
    {"vertex_format_begin", Function_Bind<F_VertexFormatBegin>, 0},
    {"vertex_format_end", Function_Bind<F_VertexFormatEnd>, 0},
    {"vertex_format_add_position", Function_Bind<F_VertexFormatAddPosition>, 0},
    {"vertex_format_add_position_3d", Function_Bind<F_VertexFormatAddPosition3D>, 0},
    {"vertex_format_add_colour", Function_Bind<F_VertexFormatAddColour>, 0},
    {"vertex_format_add_normal", Function_Bind<F_VertexFormatAddNormal>, 0},
    {"vertex_format_add_textcoord", Function_Bind<F_VertexFormatAddTexCoord>, 0},
    {"vertex_format_add_custom", Function_Bind<F_VertexFormatAddCustom>, 2},
};

}  // namespace

// The table shares its name with the one for vertex buffers; the unnamed namespaces keep them
// apart.
void VertexFormat_RegisterBuiltins() { Function_RegisterTable(kBuiltIns); }
