// The light table and the device's lights.
#include "Files/Graphics/Graphics_Light.h"

#include <cmath>
#include <cstring>

#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics_API/GraphicsAPI_Device.h"

// Keeps two copies of the lighting in step: the table shaders read and the lights set on the
// device. The Light_ setters write their table entry first and then pass the values on to the
// device side, whose GR_D3D_ functions return at once without a device, so the table is filled
// either way. The device functions flush the batch before they change anything. The table is
// indexed with the index as given, while the device masks it, so an index past 7 must be stopped
// before it gets here.
ShaderLightState g_ShaderLights;
uint32_t g_AmbientColour = 0xFFFFFFFF;

namespace {

// The low byte is red: 0x0080FF gives (1.0, 0.502, 0.0, 1.0). The colour's top byte is dropped.
void StoreColour(int32_t index, uint32_t colour) {
  float* c = g_ShaderLights.colour[index];
  c[0] = static_cast<float>(colour & 0xFF) / 255.0f;
  c[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
  c[2] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
  c[3] = 1.0f;
}

// A light of the type in the script colour: its bytes over 255 as the diffuse colour, alpha 0.
DeviceLight MakeLight(int32_t type, uint32_t colour) {
  DeviceLight light;
  light.type = type;
  light.diffuse[0] = static_cast<float>(colour & 0xFF) / 255.0f;
  light.diffuse[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
  light.diffuse[2] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
  return light;
}

// Lights change the colours of what is drawn next, never of what is batched already.
void SetLight(int32_t index, const DeviceLight& light) {
  GR_Batch_Flush();
  Device_SetLight(index & 7, light);
}

}  // namespace

void Light_SetLighting(bool on) {
  g_ShaderLights.lightingEnabled = on ? 1 : 0;
  GR_3D_SetLighting(on);
}

void Light_DefineAmbient(uint32_t colour) {
  g_AmbientColour = colour;
  GR_D3D_LightDefineAmbient(colour);
}

void Light_DefineDirection(int32_t index, float dx, float dy, float dz, uint32_t colour) {
  float length = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Scales to unit length, (0, 3, 4) becoming (0, 0.6, 0.8); the test keeps a zero vector from
  // being divided by zero.
  if (length > 0.0f) {
    dx /= length;
    dy /= length;
    dz /= length;
  }
  float* d = g_ShaderLights.direction[index];
  d[0] = -dx;
  d[1] = -dy;
  d[2] = -dz;
  d[3] = 1.0f;
  // Clears what a point light may have left in this slot, so that the entry describes one kind of
  // light only.
  std::memset(g_ShaderLights.positionRange[index], 0, sizeof g_ShaderLights.positionRange[index]);
  StoreColour(index, colour);
  // The device gets the unit direction without the negation used in the table.
  GR_D3D_LightDefineDirection(index, dx, dy, dz, colour);
}

void Light_DefinePoint(int32_t index, float x, float y, float z, float range, uint32_t colour) {
  float* p = g_ShaderLights.positionRange[index];
  p[0] = x;
  p[1] = y;
  p[2] = z;
  p[3] = range;
  std::memset(g_ShaderLights.direction[index], 0, sizeof g_ShaderLights.direction[index]);
  StoreColour(index, colour);
  GR_D3D_LightDefinePoint(index, x, y, z, range, colour);
}

// Enabling is separate from defining: redefining a light leaves its enable entry as it was.
void Light_Enable(int32_t index, bool enable) {
  g_ShaderLights.enable[index] = enable ? 1.0f : 0.0f;
  GR_D3D_LightEnable(index, enable);
}

void Light_Reset() {
  std::memset(&g_ShaderLights, 0, sizeof g_ShaderLights);
  g_ShaderLights.lightingEnabled = g_LightingOn;  // the lighting switch outlives a run, as the other settings do
  g_AmbientColour = 0xFFFFFFFF;
}

void GR_D3D_LightDefineAmbient(uint32_t colour) {
  if (!Device_Exists()) return;
  GR_Batch_Flush();
  Device_SetMaterial(DeviceMaterial{});  // white, nothing emitted
  // The device takes 0x00RRGGBB.
  uint32_t rgb = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
  // Red and blue change places and the top byte goes: 0x332211 becomes 0x112233.
  GR_D3D_SetDeviceRenderState(DeviceState::Ambient, static_cast<int32_t>(rgb));
}

void GR_D3D_LightDefineDirection(int32_t index, float dx, float dy, float dz, uint32_t colour) {
  if (!Device_Exists()) return;
  DeviceLight light = MakeLight(kLightDirectional, colour);
  light.direction[0] = dx;
  light.direction[1] = dy;
  light.direction[2] = dz;
  SetLight(index, light);
}

void GR_D3D_LightDefinePoint(int32_t index, float x, float y, float z, float range, uint32_t colour) {
  if (!Device_Exists()) return;
  DeviceLight light = MakeLight(kLightPoint, colour);
  light.position[0] = x;
  light.position[1] = y;
  light.position[2] = z;
  light.range = range;
  light.attenuation[0] = 1.0f;
  // Brightness falls as 1 / (1 + distance / range) from these two terms: with range 100, 0.67 at
  // distance 50 and one half at 100. A range of 0 or less leaves the constant term alone.
  light.attenuation[1] = range > 0.0f ? 1.0f / range : 0.0f;
  SetLight(index, light);
}

void GR_D3D_LightEnable(int32_t index, bool enable) {
  if (!Device_Exists()) return;
  GR_Batch_Flush();
  Device_LightEnable(index & 7, enable);
}
