// The transition registry and step count.
#include "Files/Graphics/Graphics_Transition.h"

#include "Files/Base/VCL.h"
#include "Files/Code/Code_Function.h"

// Keeps the transition step count and a registry of script transitions in two parallel vectors
// indexed directly by kind. Defining a transition looks its script name up first and registers the
// kind only when a callable index is found, so a failed lookup leaves the registry as it was.
std::vector<int32_t> g_TransitionScripts;
std::vector<std::optional<std::string>> g_TransitionNames;

namespace {

constexpr int32_t kLastUserKind = 999999;
constexpr int32_t kGrowth = 1000;

int32_t g_TransitionSteps = 80;

}  // namespace

int32_t GR_Transition_GetSteps() { return g_TransitionSteps; }

void GR_Transition_SetSteps(int32_t steps) { g_TransitionSteps = steps > 0 ? steps : 1; }

bool GR_Transition_Define(int32_t kind, const char* scriptName) {
  int32_t callable = -1;
  if (scriptName == nullptr || !Code_Function_Find(scriptName, &callable)) return false;
  GR_Transition_Register(kind, scriptName, callable);
  return true;
}

void GR_Transition_Register(int32_t kind, const char* name, int32_t callable) {
  if (kind < 1 || kind > kLastUserKind) return;
  auto slot = static_cast<size_t>(kind);
  if (slot >= g_TransitionScripts.size()) {
    // Only the scripts vector's size is tested above, so both must grow here together. Kind 5 on
    // empty vectors gives 1005 entries, slots 0 to 1004.
    g_TransitionScripts.resize(slot + kGrowth, -1);
    g_TransitionNames.resize(slot + kGrowth);
  }
  g_TransitionScripts[slot] = callable;
  if (name != nullptr)
    g_TransitionNames[slot] = name;
  else
    g_TransitionNames[slot].reset();
}

bool GR_Transition_Exists(int32_t kind) {
  if (kind >= 1 && kind <= kTransitionBuiltInLast) return true;
  g_Console->Output("TransFunctionExists()\n");
  return false;
}
