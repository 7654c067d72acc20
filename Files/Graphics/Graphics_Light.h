// The eight lights and the ambient colour: the fixed pipeline's lights on the device, and the light table
// that shaders receive as their built-in light uniforms.
#pragma once

#include <cstdint>

constexpr int32_t kLightCount = 8;

// What shaders read of the lights (zero at start). The four arrays are 8 vectors of 4 floats each, uploaded
// as they stand: a point light's (x, y, z, range) and a directional light's (0, 0, 0, 0); 1.0 or 0.0 for
// enabled; (red, green, blue, 1.0) / 255 of the light's colour; a directional light's direction towards the
// light (the given one negated, unit length) with w = 1.0 and a point light's (0, 0, 0, 0).
struct ShaderLightState {
  float positionRange[kLightCount][4];
  float enable[kLightCount];
  float colour[kLightCount][4];
  float direction[kLightCount][4];
  uint8_t lightingEnabled;
};
extern ShaderLightState g_ShaderLights;
// The ambient colour as a script colour 0xBBGGRR (its top byte read as the fourth component), initially
// 0xFFFFFFFF.
extern uint32_t g_AmbientColour;

// The table writers, which also set the device's light; index 0..7 (callers check it).
void Light_SetLighting(bool on);
void Light_DefineAmbient(uint32_t colour);
// A zero direction stays zero: the light then lights nothing.
void Light_DefineDirection(int32_t index, float dx, float dy, float dz, uint32_t colour);
void Light_DefinePoint(int32_t index, float x, float y, float z, float range, uint32_t colour);
void Light_Enable(int32_t index, bool enable);
// Back to the start values (each run); the lighting flag follows the lighting setting.
void Light_Reset();

// The device's fixed-function lights; the index is taken AND 7. Colours are script colours 0xBBGGRR.
void GR_D3D_LightDefineAmbient(uint32_t colour);
void GR_D3D_LightDefineDirection(int32_t index, float dx, float dy, float dz, uint32_t colour);
void GR_D3D_LightDefinePoint(int32_t index, float x, float y, float z, float range, uint32_t colour);
void GR_D3D_LightEnable(int32_t index, bool enable);
