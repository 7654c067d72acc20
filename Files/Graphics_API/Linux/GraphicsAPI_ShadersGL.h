// The device's shader programs as linked GL programs: what the draw path needs of them.
#pragma once

#include <cstdint>

struct DeviceProgram;
struct FixedFunctionState;

// The program set for drawing (null: the fixed-function programs).
DeviceProgram* ShadersGL_Current();
// Makes the program current with the state's pixel shift and clip scale; false when it cannot draw.
bool ShadersGL_Use(DeviceProgram* program, const FixedFunctionState& state);
// The context's GLSL version for translated programs (450, or 330 on an older context).
void ShadersGL_SetGLSLVersion(int32_t version);
