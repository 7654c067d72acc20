// The graphics device the drawing layer talks to: a small layer of our own in the shape the drawing code was
// written against (render, sampler and texture-stage states by number, three transforms, vertex buffers with
// discard and no-overwrite locks, primitives by type, clears bounded by the viewport, a back buffer that
// survives present, colours as 0xAARRGGBB words). Its back end is OpenGL through SDL (Linux/).
#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;
struct Matrix;
struct DeviceVertexBuffer;  // one vertex buffer of the back end
struct DeviceTexture;       // one texture of the back end
struct DeviceSurface;       // an image drawing can target or copy: a texture's level 0, a render target of its
                            // own, a depth-stencil surface or the back buffer's colour or depth
struct DeviceQuery;         // an event query of the back end

// Render-state numbers (the values stay those the drawing code uses).
namespace DeviceState {
constexpr int32_t ZEnable = 7;
constexpr int32_t FillMode = 8;
constexpr int32_t ShadeMode = 9;
constexpr int32_t ZWriteEnable = 14;
constexpr int32_t AlphaTestEnable = 15;
constexpr int32_t LastPixel = 16;
constexpr int32_t SrcBlend = 19;
constexpr int32_t DestBlend = 20;
constexpr int32_t CullMode = 22;
constexpr int32_t ZFunc = 23;
constexpr int32_t AlphaRef = 24;
constexpr int32_t AlphaFunc = 25;
constexpr int32_t DitherEnable = 26;
constexpr int32_t AlphaBlendEnable = 27;
constexpr int32_t FogEnable = 28;
constexpr int32_t SpecularEnable = 29;
constexpr int32_t FogColour = 34;
constexpr int32_t FogTableMode = 35;
constexpr int32_t FogStart = 36;
constexpr int32_t FogEnd = 37;
constexpr int32_t RangeFogEnable = 48;
constexpr int32_t StencilEnable = 52;
constexpr int32_t StencilFail = 53;
constexpr int32_t StencilZFail = 54;
constexpr int32_t StencilPass = 55;
constexpr int32_t StencilFunc = 56;
constexpr int32_t StencilRef = 57;
constexpr int32_t StencilMask = 58;
constexpr int32_t StencilWriteMask = 59;
constexpr int32_t Lighting = 137;
constexpr int32_t Ambient = 139;
constexpr int32_t FogVertexMode = 140;
constexpr int32_t NormalizeNormals = 143;
constexpr int32_t ColourWriteEnable = 168;
constexpr int32_t BlendOp = 171;
constexpr int32_t Count = 210;
}  // namespace DeviceState

// Sampler-state numbers and their values.
namespace DeviceSampler {
constexpr int32_t AddressU = 1;
constexpr int32_t AddressV = 2;
constexpr int32_t MagFilter = 5;
constexpr int32_t MinFilter = 6;
constexpr int32_t Count = 14;
constexpr int32_t FilterPoint = 1, FilterLinear = 2;
constexpr int32_t AddressWrap = 1, AddressClamp = 3;
}  // namespace DeviceSampler

// Texture-stage states: operations and arguments of the fixed pipeline's first stage.
namespace DeviceStage {
constexpr int32_t ColourOp = 1, ColourArg1 = 2, ColourArg2 = 3, AlphaOp = 4, AlphaArg1 = 5, AlphaArg2 = 6;
constexpr int32_t Count = 33;
constexpr int32_t OpSelectArg1 = 2, OpSelectArg2 = 3, OpModulate = 4;
constexpr int32_t ArgDiffuse = 0, ArgTexture = 2;
}  // namespace DeviceStage

// Primitive types.
constexpr int32_t kPrimitivePointList = 1, kPrimitiveLineList = 2, kPrimitiveLineStrip = 3, kPrimitiveTriangleList = 4,
                  kPrimitiveTriangleStrip = 5, kPrimitiveTriangleFan = 6;

// Vertex format bits: position (3 floats), normal (3 floats), diffuse colour (0xAARRGGBB), specular colour,
// one texture-coordinate pair. The fields follow one another in that order.
constexpr uint32_t kFormatPosition = 0x2, kFormatNormal = 0x10, kFormatDiffuse = 0x40, kFormatSpecular = 0x80,
                   kFormatTex1 = 0x100;

// Clear flags; lock flags; buffer usage and pools; transform kinds.
constexpr uint32_t kClearTarget = 1, kClearZBuffer = 2, kClearStencil = 4;
constexpr uint32_t kLockNoOverwrite = 0x1000, kLockDiscard = 0x2000;
constexpr uint32_t kUsageWriteOnly = 8, kUsageDynamic = 0x200;
constexpr int32_t kPoolDefault = 0, kPoolManaged = 1, kPoolSystemMem = 2;
constexpr int32_t kTransformView = 2, kTransformProjection = 3, kTransformWorld = 256;

// Behaviour flags of device creation.
constexpr uint32_t kBehaviourSoftwareVertices = 0x20, kBehaviourHardwareVertices = 0x40, kBehaviourKeepFpu = 0x2;

// Pixel formats of the back buffer, textures and surfaces.
constexpr int32_t kFormatARGB8 = 21, kFormatARGB4 = 26, kFormatD32 = 71, kFormatD24S8 = 75, kFormatD16 = 80,
                  kFormatR16F = 111, kFormatR32F = 114;
// The four-letter codes of block-compressed formats (DXT1 .. DXT5), read as their little-endian words.
constexpr int32_t kFormatDXT1 = 0x31545844, kFormatDXT2 = 0x32545844, kFormatDXT3 = 0x33545844,
                  kFormatDXT4 = 0x34545844, kFormatDXT5 = 0x35545844;
// Why a texture or surface could not be made (Device_GetLastError): the size or format is not one the
// device takes, or it has no memory left.
constexpr uint32_t kErrorInvalidCall = 0x8876086C, kErrorOutOfVideoMemory = 0x8876017C;

// Raster capability bits that the fog code asks for.
constexpr uint32_t kRasterCapsFogVertex = 0x80, kRasterCapsFogTable = 0x100;

struct DevicePresentParams {
  int32_t backBufferWidth = 0;
  int32_t backBufferHeight = 0;
  int32_t backBufferFormat = kFormatARGB8;
  int32_t multiSampleType = 0;  // 0, or 2..16 samples
  int32_t swapEffect = 3;       // 1 discard, 3 copy
  bool windowed = true;
  int32_t depthStencilFormat = kFormatD24S8;
  bool waitForVsync = false;  // presentation interval: default (wait) or immediate
};

struct DeviceCaps {
  bool hardwareDevice = false;  // the capabilities were read
  uint32_t rasterCaps = 0;
  uint32_t vertexShaderVersion = 0;  // major << 8 | minor
  uint32_t pixelShaderVersion = 0;
  int32_t simultaneousRenderTargets = 1;
};

struct DeviceAdapterIdentifier {
  char description[512];
  char deviceName[512];
};

struct DeviceDisplayMode {
  int32_t width = 0;
  int32_t height = 0;
  int32_t refreshRate = 0;
  int32_t bitsPerPixel = 0;
};

// The interface: opens the back end on the window (for OpenGL, the context). False when it cannot.
bool Device_CreateInterface(SDL_Window* window);
void Device_ReleaseInterface();

int32_t Device_GetAdapterCount();
bool Device_GetAdapterIdentifier(int32_t adapter, DeviceAdapterIdentifier* out);
bool Device_GetDeviceCaps(int32_t adapter, DeviceCaps* out);
bool Device_GetAdapterDisplayMode(int32_t adapter, DeviceDisplayMode* out);
int32_t Device_GetAdapterModeCount(int32_t adapter);
bool Device_GetAdapterMode(int32_t adapter, int32_t index, DeviceDisplayMode* out);
bool Device_CheckMultiSampleType(int32_t adapter, bool windowed, int32_t samples);

// The device: its back buffer and states. Reset makes a new back buffer for the present parameters.
bool Device_Create(int32_t adapter, uint32_t behaviourFlags, const DevicePresentParams& params);
bool Device_Reset(const DevicePresentParams& params);
void Device_Release();
bool Device_Exists();
// The device's own record (what window_device hands a game); null before the device exists.
void* Device_GetRecord();
// The back end's code for why the last creation or reset failed (0 when it did not).
uint32_t Device_GetLastError();
const DevicePresentParams& Device_GetPresentParams();

bool Device_BeginScene();
bool Device_EndScene();
// Event queries. Issued, a query marks the work given to the device so far; it reports done once the device
// has finished that work. Asking never waits and never hands the device work early. Waiting waits for the
// marked work when the device has been handed all of it, and returns false at once when it has not.
DeviceQuery* Device_CreateQuery();
void Device_IssueQuery(DeviceQuery* query);
bool Device_QueryDone(const DeviceQuery* query);
bool Device_WaitForQuery(const DeviceQuery* query);
void Device_ReleaseQuery(DeviceQuery* query);
// Hands the device the work given to it so far, so that queries issued before can report done while the
// scene goes on (a software rasterizer starts drawing that part at once, as a scene of its own).
void Device_Flush();
// Shows the back buffer in the window (stretched to the window's drawable size); the back buffer keeps its
// contents.
bool Device_Present();
// Clears the viewport rectangle of the target, the depth buffer to z and the stencil to the value; colour
// write masks and depth write do not limit it.
void Device_Clear(uint32_t flags, uint32_t colourARGB, float z, uint32_t stencil);
void Device_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height, float minZ, float maxZ);
// The viewport last given, by Device_SetViewport or by binding a target to slot 0.
struct DeviceViewport {
  int32_t x, y, width, height;
  float minZ, maxZ;
};
DeviceViewport Device_GetViewport();
void Device_SetTransform(int32_t kind, const Matrix& matrix);
void Device_SetRenderState(int32_t state, uint32_t value);
void Device_SetSamplerState(int32_t stage, int32_t state, uint32_t value);
void Device_SetTextureStageState(int32_t stage, int32_t state, uint32_t value);
void Device_SetTexture(int32_t stage, DeviceTexture* texture);

DeviceVertexBuffer* Device_CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t format, int32_t pool);
void* Device_LockVertexBuffer(DeviceVertexBuffer* buffer, uint32_t offset, uint32_t bytes, uint32_t flags);
bool Device_UnlockVertexBuffer(DeviceVertexBuffer* buffer);
void Device_ReleaseVertexBuffer(DeviceVertexBuffer* buffer);
void Device_SetFVF(uint32_t format);
void Device_SetStreamSource(DeviceVertexBuffer* buffer, uint32_t offsetBytes, uint32_t stride);

// Vertex declarations: the layout of a vertex as a list of elements, for layouts the format bits cannot
// spell. A declaration is current from Device_SetVertexDeclaration until a non-zero Device_SetFVF.
namespace DeviceDeclType {
constexpr uint8_t Float1 = 0, Float2 = 1, Float3 = 2, Float4 = 3, Colour = 4, UByte4 = 5, Unused = 17;
}
namespace DeviceDeclUsage {
constexpr uint8_t Position = 0, BlendWeight = 1, BlendIndices = 2, Normal = 3, PSize = 4, TexCoord = 5, Tangent = 6,
                  Binormal = 7, TessFactor = 8, PositionT = 9, Colour = 10, Fog = 11, Depth = 12, Sample = 13;
}
struct DeviceVertexElement {
  uint16_t stream;  // 0; 0xFF ends the list
  uint16_t offset;  // bytes into the vertex
  uint8_t type;     // DeviceDeclType
  uint8_t method;   // 0
  uint8_t usage;    // DeviceDeclUsage
  uint8_t usageIndex;
};
struct DeviceVertexDeclaration;
// The elements up to the end marker (stream 0xFF, type Unused). A declaration outlives the device.
DeviceVertexDeclaration* Device_CreateVertexDeclaration(const DeviceVertexElement* elements);
void Device_SetVertexDeclaration(DeviceVertexDeclaration* declaration);
void Device_ReleaseVertexDeclaration(DeviceVertexDeclaration* declaration);

// The fixed pipeline's lights and material. Lighting (render state 137) lights vertices that carry a
// normal: the ambient colour (render state 139) times the material's ambient, plus for every enabled light
// the vertex colour times the light's diffuse colour, the cosine between normal and light and the
// attenuation; no specular. Lights are given in world space.
constexpr int32_t kLightPoint = 1, kLightSpot = 2, kLightDirectional = 3;
struct DeviceLight {
  int32_t type = 0;
  float diffuse[4] = {0, 0, 0, 0};
  float position[3] = {0, 0, 0};
  float direction[3] = {0, 0, 0};
  float range = 0.0f;
  float attenuation[3] = {0, 0, 0};  // constant, linear, quadratic: 1 / (a0 + a1 d + a2 d^2)
};
struct DeviceMaterial {
  float diffuse[4] = {1, 1, 1, 1};
  float ambient[4] = {1, 1, 1, 1};
  float specular[4] = {1, 1, 1, 1};
  float emissive[4] = {0, 0, 0, 0};
  float power = 1.0f;
};
// Light indices 0..7; others are ignored.
void Device_SetLight(int32_t index, const DeviceLight& light);
void Device_LightEnable(int32_t index, bool enable);
void Device_SetMaterial(const DeviceMaterial& material);
void Device_DrawPrimitive(int32_t type, uint32_t startVertex, uint32_t primitiveCount);

// Copies a rectangle of the back buffer (already inside it) as rows of B, G, R, A bytes, top row first.
bool Device_ReadBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out);

// Textures: sampled with the stage's sampler state from level 0 (the filters never reach other levels); any
// texture but a block-compressed one can be copied into (Device_StretchRect onto its surface) and drawn into
// (as a render target). Null, with Device_GetLastError set, when the size is 0 or above the device's largest
// side, the format is unknown, or memory runs out. Levels: 1, or more up to a full chain down to 1 x 1 (more
// are cut to that); only level 0 is written by Device_UpdateTexture. Block-compressed formats asked of
// Device_CreateTexture are kept as 32-bit A8R8G8B8.
DeviceTexture* Device_CreateTexture(int32_t width, int32_t height, int32_t format, int32_t levels = 1);
// Whether textures of a block-compressed format (DXT1, DXT3, DXT5) can be made and sampled as they are.
bool Device_CanSampleCompressed(int32_t format);
// A texture holding its pixels in that block-compressed format; null where Device_CanSampleCompressed is not.
// It is read and copied from as a 32-bit image, never drawn into, and written a level at a time.
DeviceTexture* Device_CreateCompressedTexture(int32_t width, int32_t height, int32_t format, int32_t levels);
int32_t Device_GetTextureLevels(const DeviceTexture* texture);
// A whole level: its blocks (exactly the level's size of them), or its pixels in rows without padding.
bool Device_UpdateCompressedLevel(DeviceTexture* texture, int32_t level, const void* data, uint32_t bytes);
bool Device_UpdateTextureLevel(DeviceTexture* texture, int32_t level, const void* pixels);
// Fills the levels below level `from` from it, each filtered from the one above. They are made when first
// needed (before any level is written, read or copied), so a texture only ever drawn never makes them.
bool Device_GenerateLevels(DeviceTexture* texture, int32_t from);
void Device_ReleaseTexture(DeviceTexture* texture);
// Writes a rectangle (already inside the texture) from rows pitch bytes apart, in the texture format's
// memory layout: A8R8G8B8 as bytes B, G, R, A; A4R4G4B4 as 16-bit words; depth and float formats as
// their 32- or 16-bit values.
bool Device_UpdateTexture(DeviceTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                          const void* pixels, int32_t pitch);
// The texture's level 0 as a surface; it lives as long as the texture.
DeviceSurface* Device_GetTextureSurface(DeviceTexture* texture);
// Surfaces of their own: a colour target and a depth-stencil surface, multisampled with samples 2..16.
DeviceSurface* Device_CreateRenderTarget(int32_t width, int32_t height, int32_t format, int32_t samples);
DeviceSurface* Device_CreateDepthStencilSurface(int32_t width, int32_t height, int32_t format, int32_t samples);
// Releases a surface made by the two calls above; a surface still bound is unbound first (a colour target
// of slot 0 gives way to the back buffer, a depth surface to none).
void Device_ReleaseSurface(DeviceSurface* surface);
int32_t Device_GetSurfaceWidth(const DeviceSurface* surface);
int32_t Device_GetSurfaceHeight(const DeviceSurface* surface);

// Where drawing and clears go: a colour target per slot 0..3 and one depth-stencil surface. Setting slot
// 0 also sets the viewport to the whole target. Slot 0 takes no null; the other slots and the depth
// surface do (nothing bound).
bool Device_SetRenderTarget(int32_t slot, DeviceSurface* surface);
DeviceSurface* Device_GetRenderTarget(int32_t slot);
bool Device_SetDepthStencilSurface(DeviceSurface* surface);
DeviceSurface* Device_GetDepthStencilSurface();
// The back buffer's colour surface (what slot 0 holds after a scene begins).
DeviceSurface* Device_GetBackBuffer();
// Copies a rectangle of one colour surface onto a rectangle of another, scaled with linear or point
// filtering; multisampled sources are resolved on the way. Rectangles are x, y, width, height and must lie
// inside their surfaces. False when the copy cannot be made.
bool Device_StretchRect(DeviceSurface* source, const int32_t sourceRect[4], DeviceSurface* dest,
                        const int32_t destRect[4], bool linear);
// The back buffer stands in for a colour surface and its depth surface (same size, single-sampled, the
// back buffer's depth format) when its last change was a whole copy of that colour surface, or, where the
// window keeps its pixels, when no surface is aliased (the window then takes the surface's pixels): until
// the scene ends, drawing aimed at the two surfaces goes into the back buffer, and the copy of the colour
// surface onto the back buffer costs nothing. Whatever else reads, copies or draws into the surfaces first
// gives them their pixels back (so does Device_EndAlias), and drawing into the back buffer as itself ends
// the alias. False when the back buffer does not hold the colour surface's pixels or cannot stand in.
bool Device_AliasBackBuffer(DeviceSurface* colour, DeviceSurface* depth);
void Device_EndAlias();
// The window is about to change size or mode: what of the back buffer or an aliased surface lives in it
// goes back to their own images.
void Device_WindowChanging();
// Whether the back buffer holds a colour surface's pixels as above (armed or not).
bool Device_BackBufferAliased();
// Reads a rectangle (inside the surface) of a colour surface as rows of B, G, R, A bytes, top row first.
bool Device_ReadSurface(DeviceSurface* surface, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out);
// The largest texture side the device takes.
int32_t Device_GetMaxTextureSize();

// Shader programs: stand in for a compiled vertex and pixel shader pair with their constant tables. A
// program is made from the two Direct3D 9 style HLSL texts of a shader, translated first; its constants are
// listed vertex stage first, each with the registers it covers in its own stage (a constant both stages
// declare has an entry for each), a sampler with its texture stage. Values are written a whole entry at a
// time, as registers of four values.
struct DeviceProgram;

constexpr int32_t kConstantFloat = 0, kConstantInt = 1, kConstantBool = 2, kConstantSampler = 3;

struct DeviceConstantDesc {
  const char* name;  // lives as long as the program
  bool vertexStage;
  int32_t registerIndex;  // samplers: the texture stage they read
  int32_t registerCount;
  int32_t kind;  // kConstantFloat ...
  int32_t columns, rows, elements;
};

// What making a program said: a log per stage (empty when clean); the link's complaints go to the
// fragment log. The program is made only when both logs are empty.
struct DeviceProgramLogs {
  std::string vertex;
  std::string fragment;
  bool vertexFailed = false;  // the failure, if any, is the vertex program's
};

// Vertex inputs are fed by their semantics (POSITION, COLOR0, TEXCOORD0 ...).
DeviceProgram* Device_CreateProgram(const char* vertexText, const char* fragmentText, DeviceProgramLogs* logs);
void Device_ReleaseProgram(DeviceProgram* program);
int32_t Device_GetProgramConstantCount(const DeviceProgram* program);
bool Device_GetProgramConstant(const DeviceProgram* program, int32_t index, DeviceConstantDesc* out);
// The program later draws go through; null returns to the fixed-function pipeline.
void Device_SetProgram(DeviceProgram* program);
// Writes registers (4 values each, floats or integers; one of the two is given) to constant index, as the
// constant's own kind, from its first register on: never past its end, or with pastItsEnd on into the
// registers after it up to the end of its stage's register file of that kind (the program's global float
// constants share one, whatever other kinds it declares; a constant of another block, an integer or bool
// constant declared beside constants of other kinds, or a struct, takes no more than its own).
void Device_SetProgramConstant(DeviceProgram* program, int32_t index, const float* floats, const int32_t* ints,
                               int32_t registers, bool pastItsEnd);
