// Room transitions: the runner plays none (a room change switches at once), so what is kept is the step
// count scripts read and set and the registry of the transitions scripts define, by kind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Kinds 1..21 are the built-in transitions.
constexpr int32_t kTransitionBuiltInLast = 21;

// The user kinds' script callable indices (-1 none) and script names (none when absent); both grow
// together, 1000 entries past a kind that does not fit.
extern std::vector<int32_t> g_TransitionScripts;
extern std::vector<std::optional<std::string>> g_TransitionNames;

int32_t GR_Transition_GetSteps();
// Steps of 0 or less become 1.
void GR_Transition_SetSteps(int32_t steps);
// Registers the kind with the script of that name when the name is a callable; false when it is not.
bool GR_Transition_Define(int32_t kind, const char* scriptName);
// Records a user kind (1..999999; others are ignored); a null name clears the kind's name.
void GR_Transition_Register(int32_t kind, const char* name, int32_t callable);
// True for the built-in kinds only; any other kind is logged and false.
bool GR_Transition_Exists(int32_t kind);
