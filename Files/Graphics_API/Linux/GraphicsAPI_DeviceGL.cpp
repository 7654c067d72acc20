// Stands in for the Direct3D 9 device over OpenGL (core profile with clip control) through SDL: the back
// buffer is a framebuffer object of our own that present copies to the window and that keeps its contents;
// rows run top to bottom and clip depth 0..1; pixel centres lie on whole numbers with ties going to the top
// and left; colours arrive as 0xAARRGGBB words; flat shading takes the first vertex. Where the window keeps
// its pixels through a swap, a surface the back buffer stands in for is drawn straight into the window
// (rows bottom to top there), so that a frame is one pass of the rasteriser and present only swaps.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "Files/Base/Linux/VCL_XDisplayM.h"
#include "Files/Base/VCL.h"
#include "Files/Graphics_API/GraphicsAPI_Device.h"
#include "Files/Graphics_API/Linux/GraphicsAPI_GLFunctions.h"
#include "Files/Graphics_API/Linux/GraphicsAPI_Programs.h"
#include "Files/Graphics_API/Linux/GraphicsAPI_ShadersGL.h"
#include "Files/Graphics_API/Linux/GraphicsAPI_TexturesGL.h"
#include "Files/Support/Support_Math.h"

struct DeviceVertexBuffer {
  GLuint name = 0;
  uint32_t bytes = 0;
  uint32_t format = 0;
  bool dynamic = false;
  bool locked = false;
  uint8_t* mapped = nullptr;   // the storage, mapped for good, when the context keeps buffers mapped
  uint64_t lastDrawFrame = 0;  // the device frame that last drew from it; 0 never
};

// The device frame that was open when the query was issued; 0 before it is issued.
struct DeviceQuery {
  uint64_t frame = 0;
};

// The attributes a declaration feeds, one per location (a later element for the same location replaces an
// earlier one).
struct DeviceVertexDeclaration {
  struct Attribute {
    GLuint location;
    GLint size;
    GLenum type;
    GLboolean normalised;
    uint32_t offset;
  };
  Attribute attributes[kAttribLocationCount];
  int32_t count = 0;
  uint32_t fed = 0;  // a bit per location
};

namespace {

// Where ties on pixel edges go: geometry sits this far up and left of the exact position, so a pixel centre
// on a left or top edge is inside and one on a right or bottom edge outside. The vertical share is smaller,
// so that an edge that is nearly vertical is still judged as left or right. Both are whole steps of the
// rasteriser's 1/256-pixel grid.
constexpr float kTieShiftX = 1.0f / 128.0f;
constexpr float kTieShiftY = 1.0f / 256.0f;

struct Interface {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  char renderer[256] = {};
  int32_t maxSamples = 0;
  int32_t maxDrawBuffers = 1;
  int32_t maxViewport[2] = {0, 0};
  bool persistentBuffers = false;  // buffer storage and fences: buffers stay mapped, locks cost nothing
  bool windowKeepsPixels = false;  // 8 bits a channel, and a swap leaves the window's pixels as they were
  bool s3tc = false;               // DXT1, DXT3 and DXT5 textures can be made and sampled
};

// Vertices drawn at most in one call: a whole number of points, lines and triangles.
constexpr uint32_t kDrawPiece = 768;

// One fence per scene handed to the device, so a lock knows whether the device may still read a buffer. A
// frame may hand over its work in several scenes (Device_Flush): the ring holds a few frames' worth, and
// a frame ends only once the device has finished the one kFramesInFlight before it.
constexpr int kFrameFences = 64;
constexpr int kFramesInFlight = 8;
// Frames that drew fewer vertices may share a scene (see EndDeviceFrame).
constexpr uint64_t kSmallSceneVertices = 32768;
struct FrameFence {
  GLsync fence = nullptr;
  uint64_t frame = 0;
};

struct BackBuffer {
  GLuint frameBuffer = 0;
  GLuint colour = 0;
  GLuint depth = 0;
  GLuint resolveFrameBuffer = 0;  // single-sample copy of a multisampled back buffer
  GLuint resolveColour = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t samples = 0;
  int32_t depthFormat = kFormatD24S8;
};

struct Stream {
  DeviceVertexBuffer* buffer = nullptr;
  uint32_t offset = 0;
  uint32_t stride = 0;
};

// The vertex attributes last pointed at, so consecutive draws from one buffer and layout set nothing.
struct AttributeSetup {
  GLuint buffer = 0;
  uint32_t format = 0;
  const DeviceVertexDeclaration* declaration = nullptr;
  uint32_t stride = 0;
  uint32_t base = 0;
  bool valid = false;
  uint32_t enabled = 0;  // the locations with an array enabled
  bool colourAsRGBA = false;
};

Interface g_Interface;
BackBuffer g_BackBuffer;
uint32_t g_LastError = 0;
bool g_DeviceCreated = false;
DevicePresentParams g_Params;
DeviceCaps g_Caps;

uint32_t g_RenderStates[DeviceState::Count];
uint32_t g_StageStates[8][DeviceStage::Count];
DeviceTexture* g_Textures[8];
GLuint g_Samplers[8];
Matrix g_View, g_Projection, g_World;
int32_t g_Viewport[4];
bool g_GuardBand = false;  // the GL viewport is the guard band around g_Viewport (see UseGuardBand)
float g_DepthRange[2] = {0.0f, 1.0f};
bool g_Flipped = false;  // drawing goes into the window's framebuffer, rows bottom to top
bool g_WindowAliasAllowed = true;

FrameFence g_FrameFences[kFrameFences];
uint64_t g_DeviceFrame = 1;  // counts scenes; buffers remember the one that last drew from them
uint64_t g_SceneVertices = 0;  // drawn since the last fence
bool g_FlushedInFrame = false;  // the open frame handed some of its work over already
uint64_t g_FrameEndScenes[kFramesInFlight] = {};  // the scenes the last frames ended with, by frame
uint64_t g_FramesEnded = 0;

FixedFunctionState g_Fixed;
GLuint g_VertexArray = 0;
uint32_t g_Format = 0;
DeviceVertexDeclaration* g_Declaration = nullptr;  // used while g_Format is 0
DeviceLight g_Lights[8];
bool g_LightEnabled[8];
DeviceMaterial g_Material;
Stream g_Stream;
AttributeSetup g_Attributes;

uint32_t StrideOf(uint32_t format) {
  uint32_t stride = 0;
  if (format & kFormatPosition) stride += 12;
  if (format & kFormatNormal) stride += 12;
  if (format & kFormatDiffuse) stride += 4;
  if (format & kFormatSpecular) stride += 4;
  if (format & kFormatTex1) stride += 8;
  return stride;
}

void Touch() { ++g_Fixed.version; }

// A rectangle's bottom row counted from the bottom, when drawing goes into the window.
int32_t TargetY(int32_t y, int32_t height) { return g_Flipped ? g_BackBuffer.height - y - height : y; }

void UpdatePixelShift() {
  float w = static_cast<float>(std::max(g_Viewport[2], 1));
  float h = static_cast<float>(std::max(g_Viewport[3], 1));
  // Half a pixel right and down (clip space spans two units), less the tie shift.
  g_Fixed.pixelShift[0] = (1.0f - 2.0f * kTieShiftX) / w;
  g_Fixed.pixelShift[1] = -(1.0f - 2.0f * kTieShiftY) / h;
  Touch();
}

// The viewport as the device was given it, without a guard band.
void ApplyViewport() {
  gl.Viewport(g_Viewport[0], TargetY(g_Viewport[1], g_Viewport[3]), g_Viewport[2], g_Viewport[3]);
  if (g_GuardBand) {
    g_GuardBand = false;
    g_Fixed.clipScale = 1.0f;
    Touch();
  }
}

// A software rasteriser sends every primitive that crosses the viewport's edge through its clipping stage
// (llvmpipe gives no guard band to our targets' formats), which costs more than drawing it. When the viewport
// is the whole target, draws go through a GL viewport twice as wide and high around it, with positions
// halved in the vertex program: every vertex lands where it did, nothing near the edge is clipped, and the
// target's own edges cut the pixels where the viewport's would have.
void UseGuardBand() {
  const DeviceSurface* target = Device_GetRenderTarget(0);
  const int32_t* v = g_Viewport;
  bool fits = v[0] == 0 && v[1] == 0 && v[2] == Device_GetSurfaceWidth(target) &&
              v[3] == Device_GetSurfaceHeight(target) && v[2] % 2 == 0 && v[3] % 2 == 0 &&
              2 * v[2] <= g_Interface.maxViewport[0] && 2 * v[3] <= g_Interface.maxViewport[1];
  if (fits == g_GuardBand) return;
  if (!fits) {
    ApplyViewport();
    return;
  }
  gl.Viewport(-v[2] / 2, -v[3] / 2, 2 * v[2], 2 * v[3]);
  g_GuardBand = true;
  g_Fixed.clipScale = 0.5f;
  Touch();
}

// The lights as the program reads them, in view space: lighting is done where the eye is the origin.
void UpdateLighting() {
  FixedFunctionState& f = g_Fixed;
  f.lighting = g_RenderStates[DeviceState::Lighting] != 0;
  uint32_t ambient = g_RenderStates[DeviceState::Ambient];
  for (int c = 0; c < 3; ++c) {
    float global = static_cast<float>((ambient >> (16 - 8 * c)) & 0xFF) / 255.0f;
    f.ambient[c] = global * g_Material.ambient[c] + g_Material.emissive[c];
  }
  const float* v = g_View.m;
  for (int i = 0; i < 8; ++i) {
    const DeviceLight& light = g_Lights[i];
    float kind = 0.0f;
    if (g_LightEnabled[i] && light.type == kLightDirectional) {
      const float* d = light.direction;
      float x = d[0] * v[0] + d[1] * v[4] + d[2] * v[8];
      float y = d[0] * v[1] + d[1] * v[5] + d[2] * v[9];
      float z = d[0] * v[2] + d[1] * v[6] + d[2] * v[10];
      float length = std::sqrt(x * x + y * y + z * z);
      // A light without a direction lights nothing.
      if (length > 0.0f) {
        kind = 1.0f;
        f.lightDirection[i][0] = -x / length;
        f.lightDirection[i][1] = -y / length;
        f.lightDirection[i][2] = -z / length;
      }
    } else if (g_LightEnabled[i] && light.type == kLightPoint) {
      const float* p = light.position;
      kind = 2.0f;
      for (int c = 0; c < 3; ++c) f.lightPosition[i][c] = p[0] * v[c] + p[1] * v[4 + c] + p[2] * v[8 + c] + v[12 + c];
      f.lightPosition[i][3] = light.range;
      for (int c = 0; c < 3; ++c) f.lightAttenuation[i][c] = light.attenuation[c];
    }
    for (int c = 0; c < 3; ++c) f.lightColour[i][c] = light.diffuse[c];
    f.lightColour[i][3] = kind;
  }
}

void UpdateCombinedTransform() {
  Matrix_Multiply(&g_Fixed.worldView, &g_World, &g_View);
  Matrix_Multiply(&g_Fixed.worldViewProjection, &g_Fixed.worldView, &g_Projection);
  // Perspective projections carry w into z's column; they fog by eye depth.
  g_Fixed.fogUsesW = g_Projection.m[11] != 0.0f || g_Projection.m[15] != 1.0f;
  // Normals go through the inverse transpose of world x view's upper 3 x 3: its cofactors over its
  // determinant (the cofactors alone when it has none; the program normalises).
  const float* a = g_Fixed.worldView.m;
  auto at = [a](int row, int column) { return a[4 * row + column]; };
  float* n = g_Fixed.normalMatrix;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      int r1 = (row + 1) % 3, r2 = (row + 2) % 3, c1 = (column + 1) % 3, c2 = (column + 2) % 3;
      n[3 * row + column] = at(r1, c1) * at(r2, c2) - at(r1, c2) * at(r2, c1);
    }
  }
  float determinant = at(0, 0) * n[0] + at(0, 1) * n[1] + at(0, 2) * n[2];
  if (determinant != 0.0f)
    for (int i = 0; i < 9; ++i) n[i] /= determinant;
  UpdateLighting();
  Touch();
}

GLenum CompareFunction(uint32_t value) { return value >= 1 && value <= 8 ? GL_NEVER + (value - 1) : GL_ALWAYS; }

GLenum StencilOperation(uint32_t value) {
  switch (value) {
    case 2: return GL_ZERO;
    case 3: return GL_REPLACE;
    case 4: return GL_INCR;
    case 5: return GL_DECR;
    case 6: return GL_INVERT;
    case 7: return GL_INCR_WRAP;
    case 8: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

GLenum BlendFactor(uint32_t value) {
  switch (value) {
    case 1: return GL_ZERO;
    case 2: return GL_ONE;
    case 3: return GL_SRC_COLOR;
    case 4: return GL_ONE_MINUS_SRC_COLOR;
    case 5: return GL_SRC_ALPHA;
    case 6: return GL_ONE_MINUS_SRC_ALPHA;
    case 7: return GL_DST_ALPHA;
    case 8: return GL_ONE_MINUS_DST_ALPHA;
    case 9: return GL_DST_COLOR;
    case 10: return GL_ONE_MINUS_DST_COLOR;
    case 11: return GL_SRC_ALPHA_SATURATE;
    case 14: return GL_CONSTANT_COLOR;
    case 15: return GL_ONE_MINUS_CONSTANT_COLOR;
    case 16: return GL_SRC_COLOR;
    case 17: return GL_ONE_MINUS_SRC_COLOR;
    default: return GL_ONE;
  }
}

void ApplyBlendFunction() {
  uint32_t source = g_RenderStates[DeviceState::SrcBlend];
  uint32_t dest = g_RenderStates[DeviceState::DestBlend];
  // 12 and 13 set both factors from the source alone.
  if (source == 12) {
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else if (source == 13) {
    gl.BlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);
  } else {
    gl.BlendFunc(BlendFactor(source), BlendFactor(dest));
  }
}

void ApplyStencil() {
  const uint32_t* s = g_RenderStates;
  gl.StencilFunc(CompareFunction(s[DeviceState::StencilFunc]), static_cast<GLint>(s[DeviceState::StencilRef]),
                 s[DeviceState::StencilMask]);
  gl.StencilOp(StencilOperation(s[DeviceState::StencilFail]), StencilOperation(s[DeviceState::StencilZFail]),
               StencilOperation(s[DeviceState::StencilPass]));
}

void ApplyColourMask() {
  uint32_t mask = g_RenderStates[DeviceState::ColourWriteEnable];
  gl.ColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
}

void ApplyRenderState(int32_t state, uint32_t value) {
  switch (state) {
    case DeviceState::ZEnable:
      if (value != 0)
        gl.Enable(GL_DEPTH_TEST);
      else
        gl.Disable(GL_DEPTH_TEST);
      break;
    case DeviceState::FillMode:
      gl.PolygonMode(GL_FRONT_AND_BACK, value == 1 ? GL_POINT : value == 2 ? GL_LINE : GL_FILL);
      break;
    case DeviceState::ShadeMode:
      g_Fixed.flatShading = value == 1;
      Touch();
      break;
    case DeviceState::ZWriteEnable: gl.DepthMask(value != 0); break;
    case DeviceState::AlphaTestEnable:
    case DeviceState::AlphaFunc:
      g_Fixed.alphaFunc = g_RenderStates[DeviceState::AlphaTestEnable] != 0
                              ? static_cast<int32_t>(g_RenderStates[DeviceState::AlphaFunc])
                              : 8;
      if (g_Fixed.alphaFunc < 1 || g_Fixed.alphaFunc > 8) g_Fixed.alphaFunc = 8;
      Touch();
      break;
    case DeviceState::AlphaRef:
      g_Fixed.alphaRef = static_cast<float>(value & 0xFF);
      Touch();
      break;
    case DeviceState::SrcBlend:
    case DeviceState::DestBlend: ApplyBlendFunction(); break;
    case DeviceState::CullMode:
      // 2 culls what turns clockwise on screen, 3 what turns anticlockwise. With the upper-left origin
      // the rasteriser's front faces (counter-clockwise) are those that turn anticlockwise on screen.
      if (value == 2 || value == 3) {
        gl.Enable(GL_CULL_FACE);
        gl.CullFace(value == 2 ? GL_BACK : GL_FRONT);
      } else {
        gl.Disable(GL_CULL_FACE);
      }
      break;
    case DeviceState::ZFunc: gl.DepthFunc(CompareFunction(value)); break;
    case DeviceState::AlphaBlendEnable:
      if (value != 0)
        gl.Enable(GL_BLEND);
      else
        gl.Disable(GL_BLEND);
      break;
    case DeviceState::FogEnable:
    case DeviceState::FogTableMode:
      g_Fixed.fog = g_RenderStates[DeviceState::FogEnable] != 0 && g_RenderStates[DeviceState::FogTableMode] != 0;
      Touch();
      break;
    case DeviceState::FogColour:
      g_Fixed.fogColour[0] = static_cast<float>((value >> 16) & 0xFF) / 255.0f;
      g_Fixed.fogColour[1] = static_cast<float>((value >> 8) & 0xFF) / 255.0f;
      g_Fixed.fogColour[2] = static_cast<float>(value & 0xFF) / 255.0f;
      Touch();
      break;
    case DeviceState::FogStart:
      std::memcpy(&g_Fixed.fogStart, &value, sizeof value);
      Touch();
      break;
    case DeviceState::FogEnd:
      std::memcpy(&g_Fixed.fogEnd, &value, sizeof value);
      Touch();
      break;
    case DeviceState::StencilEnable:
      if (value != 0)
        gl.Enable(GL_STENCIL_TEST);
      else
        gl.Disable(GL_STENCIL_TEST);
      break;
    case DeviceState::StencilFail:
    case DeviceState::StencilZFail:
    case DeviceState::StencilPass:
    case DeviceState::StencilFunc:
    case DeviceState::StencilRef:
    case DeviceState::StencilMask: ApplyStencil(); break;
    case DeviceState::StencilWriteMask: gl.StencilMask(value); break;
    case DeviceState::ColourWriteEnable: ApplyColourMask(); break;
    case DeviceState::BlendOp:
      gl.BlendEquation(value == 2   ? GL_FUNC_SUBTRACT
                       : value == 3 ? GL_FUNC_REVERSE_SUBTRACT
                       : value == 4 ? GL_MIN
                       : value == 5 ? GL_MAX
                                    : GL_FUNC_ADD);
      break;
    case DeviceState::Lighting:
    case DeviceState::Ambient:
      UpdateLighting();
      Touch();
      break;
    default:
      // Kept but without effect here: normalisation (normals are always normalised), dithering, specular,
      // last pixel (read at draw time), range fog and vertex fog (table fog is offered instead).
      break;
  }
}

void ApplyStageState(int32_t stage) {
  if (stage != 0) return;
  const uint32_t* s = g_StageStates[0];
  g_Fixed.colourOp = static_cast<int32_t>(s[DeviceStage::ColourOp]);
  g_Fixed.colourArg1 = static_cast<int32_t>(s[DeviceStage::ColourArg1]);
  g_Fixed.colourArg2 = static_cast<int32_t>(s[DeviceStage::ColourArg2]);
  g_Fixed.alphaOp = static_cast<int32_t>(s[DeviceStage::AlphaOp]);
  g_Fixed.alphaArg1 = static_cast<int32_t>(s[DeviceStage::AlphaArg1]);
  g_Fixed.alphaArg2 = static_cast<int32_t>(s[DeviceStage::AlphaArg2]);
  Touch();
}

// The starting values every device has; sent once so the shadow and the context agree.
void ApplyDefaults() {
  std::memset(g_RenderStates, 0, sizeof g_RenderStates);
  uint32_t* s = g_RenderStates;
  s[DeviceState::ZEnable] = 1;
  s[DeviceState::FillMode] = 3;
  s[DeviceState::ShadeMode] = 2;
  s[DeviceState::ZWriteEnable] = 1;
  s[DeviceState::LastPixel] = 1;
  s[DeviceState::SrcBlend] = 2;
  s[DeviceState::DestBlend] = 1;
  s[DeviceState::CullMode] = 3;
  s[DeviceState::ZFunc] = 4;
  s[DeviceState::AlphaFunc] = 8;
  s[DeviceState::FogEnd] = 0x3F800000;  // 1.0f
  s[DeviceState::StencilFail] = s[DeviceState::StencilZFail] = s[DeviceState::StencilPass] = 1;
  s[DeviceState::StencilFunc] = 8;
  s[DeviceState::StencilMask] = s[DeviceState::StencilWriteMask] = 0xFFFFFFFF;
  s[DeviceState::Lighting] = 1;
  s[DeviceState::ColourWriteEnable] = 15;
  s[DeviceState::BlendOp] = 1;
  for (int32_t state :
       {DeviceState::ZEnable, DeviceState::FillMode, DeviceState::ShadeMode, DeviceState::ZWriteEnable,
        DeviceState::AlphaTestEnable, DeviceState::AlphaRef, DeviceState::SrcBlend, DeviceState::CullMode,
        DeviceState::ZFunc, DeviceState::AlphaBlendEnable, DeviceState::FogEnable, DeviceState::FogColour,
        DeviceState::FogStart, DeviceState::FogEnd, DeviceState::StencilEnable, DeviceState::StencilFail,
        DeviceState::StencilWriteMask, DeviceState::ColourWriteEnable, DeviceState::BlendOp})
    ApplyRenderState(state, s[state]);
  gl.BlendColor(1.0f, 1.0f, 1.0f, 1.0f);

  std::memset(g_StageStates, 0, sizeof g_StageStates);
  for (auto& stage : g_StageStates) {
    stage[DeviceStage::ColourOp] = DeviceStage::OpModulate;
    stage[DeviceStage::ColourArg1] = DeviceStage::ArgTexture;
    stage[DeviceStage::ColourArg2] = 1;  // the current colour, which is the diffuse colour at the first stage
    stage[DeviceStage::AlphaOp] = DeviceStage::OpSelectArg1;
    stage[DeviceStage::AlphaArg1] = DeviceStage::ArgTexture;
    stage[DeviceStage::AlphaArg2] = 1;
  }
  ApplyStageState(0);
  UpdateLighting();

  for (int stage = 0; stage < 8; ++stage) {
    g_Textures[stage] = nullptr;
    gl.SamplerParameteri(g_Samplers[stage], GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.SamplerParameteri(g_Samplers[stage], GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.SamplerParameteri(g_Samplers[stage], GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl.SamplerParameteri(g_Samplers[stage], GL_TEXTURE_WRAP_T, GL_REPEAT);
  }
  g_Fixed.texture = false;
}

void DeleteBackBuffer() {
  BackBuffer& b = g_BackBuffer;
  if (b.frameBuffer != 0) gl.DeleteFramebuffers(1, &b.frameBuffer);
  if (b.resolveFrameBuffer != 0) gl.DeleteFramebuffers(1, &b.resolveFrameBuffer);
  GLuint buffers[] = {b.colour, b.depth, b.resolveColour};
  for (GLuint buffer : buffers)
    if (buffer != 0) gl.DeleteRenderbuffers(1, &buffer);
  b = BackBuffer{};
}

bool MakeBackBuffer(int32_t width, int32_t height, int32_t samples, int32_t depthFormat) {
  DeleteBackBuffer();
  BackBuffer& b = g_BackBuffer;
  width = std::max(width, 1);
  height = std::max(height, 1);
  b.width = width;
  b.height = height;
  b.samples = samples;
  b.depthFormat = depthFormat;
  GLenum depth = depthFormat == kFormatD16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8;
  b.colour = DeviceGL_MakeRenderbuffer(GL_RGBA8, samples, width, height);
  b.depth = DeviceGL_MakeRenderbuffer(depth, samples, width, height);
  gl.GenFramebuffers(1, &b.frameBuffer);
  gl.BindFramebuffer(GL_FRAMEBUFFER, b.frameBuffer);
  gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, b.colour);
  gl.FramebufferRenderbuffer(GL_FRAMEBUFFER,
                             depth == GL_DEPTH24_STENCIL8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                             GL_RENDERBUFFER, b.depth);
  GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
  bool complete = status == GL_FRAMEBUFFER_COMPLETE;
  if (complete && samples > 0) {
    b.resolveColour = DeviceGL_MakeRenderbuffer(GL_RGBA8, 0, width, height);
    gl.GenFramebuffers(1, &b.resolveFrameBuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, b.resolveFrameBuffer);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, b.resolveColour);
    status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
    complete = status == GL_FRAMEBUFFER_COMPLETE;
  }
  gl.BindFramebuffer(GL_FRAMEBUFFER, b.frameBuffer);
  if (!complete) {
    g_LastError = status;
    DeleteBackBuffer();
    return false;
  }
  Targets_SetBackBuffer(b.frameBuffer, b.colour, b.depth, width, height, samples, depthFormat);
  g_Viewport[0] = 0;
  g_Viewport[1] = 0;
  g_Viewport[2] = width;
  g_Viewport[3] = height;
  ApplyViewport();
  UpdatePixelShift();
  return true;
}

// The framebuffer whose single-sample pixels present and read-back copy from.
GLuint ResolvedFrameBuffer() {
  Targets_BringBackFromWindow();
  BackBuffer& b = g_BackBuffer;
  if (b.samples == 0) return b.frameBuffer;
  gl.Disable(GL_SCISSOR_TEST);
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, b.frameBuffer);
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, b.resolveFrameBuffer);
  gl.BlitFramebuffer(0, 0, b.width, b.height, 0, 0, b.width, b.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  Targets_Invalidate();
  return b.resolveFrameBuffer;
}

void ApplyPresentParams(const DevicePresentParams& params) {
  SDL_GL_SetSwapInterval(params.waitForVsync ? 1 : 0);
  // See Run_WindowM's LiveWindow.
  if (g_Interface.window != nullptr && !VCL_DisplayLost() && !VCL_GameWindowGone()) {
    bool fullscreen = (SDL_GetWindowFlags(g_Interface.window) & SDL_WINDOW_FULLSCREEN) != 0;
    if (fullscreen == params.windowed) {
      // As every change of the window (Run_WindowM), given up once the display is found lost in it.
      VCL_WhileDisplayLives([&params] {
        SDL_SetWindowFullscreen(g_Interface.window, params.windowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
      });
    }
  }
}

// Points the vertex attributes at the stream for the current layout (format bits, or the declaration when
// there are none), base bytes into each vertex record. A game's shader reads colours as red, green, blue,
// alpha; the fixed-function programs swap them themselves.
void SetAttributes(GLuint buffer, uint32_t format, const DeviceVertexDeclaration* declaration, uint32_t stride,
                   uint32_t base) {
  AttributeSetup& a = g_Attributes;
  const bool rgba = ShadersGL_Current() != nullptr;
  if (a.valid && a.buffer == buffer && a.format == format && a.declaration == declaration && a.stride == stride &&
      a.base == base && a.colourAsRGBA == rgba)
    return;
  uint32_t wasEnabled = a.enabled;
  a = {buffer, format, declaration, stride, base, true, 0, rgba};
  gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
  auto at = [](uintptr_t offset) { return reinterpret_cast<const void*>(offset); };
  auto feed = [&a, stride, at](GLuint location, GLint size, GLenum type, GLboolean normalised, uintptr_t offset) {
    gl.EnableVertexAttribArray(location);
    // A colour (four normalised bytes B, G, R, A) reaches a game's shader in its order.
    if (a.colourAsRGBA && type == GL_UNSIGNED_BYTE && normalised && size == 4) size = GL_BGRA;
    gl.VertexAttribPointer(location, size, type, normalised, static_cast<GLsizei>(stride), at(offset));
    a.enabled |= 1u << location;
  };
  if (declaration != nullptr) {
    for (int32_t i = 0; i < declaration->count; ++i) {
      const DeviceVertexDeclaration::Attribute& e = declaration->attributes[i];
      feed(e.location, e.size, e.type, e.normalised, base + e.offset);
    }
  } else {
    uintptr_t offset = base;
    if (format & kFormatPosition) {
      feed(kAttribPosition, 3, GL_FLOAT, GL_FALSE, offset);
      offset += 12;
    }
    if (format & kFormatNormal) {
      feed(kAttribNormal, 3, GL_FLOAT, GL_FALSE, offset);
      offset += 12;
    }
    if (format & kFormatDiffuse) {
      // The word 0xAARRGGBB is the bytes B, G, R, A in memory: read as four bytes in that order, the vertex
      // program swaps red and blue (a software rasteriser fetches the BGRA layout by a slow general path).
      feed(kAttribColour, 4, GL_UNSIGNED_BYTE, GL_TRUE, offset);
      offset += 4;
    }
    if (format & kFormatSpecular) offset += 4;
    if (format & kFormatTex1) feed(kAttribTexCoord, 2, GL_FLOAT, GL_FALSE, offset);
  }
  uint32_t off = wasEnabled & ~a.enabled;
  for (GLuint location = 0; off != 0; ++location, off >>= 1)
    if (off & 1u) gl.DisableVertexAttribArray(location);
  // No diffuse colour reads as opaque white.
  if (!(a.enabled & (1u << kAttribColour))) gl.VertexAttrib4f(kAttribColour, 1.0f, 1.0f, 1.0f, 1.0f);
  if (!(a.enabled & (1u << kAttribTexCoord))) gl.VertexAttrib4f(kAttribTexCoord, 0.0f, 0.0f, 0.0f, 1.0f);
}

// Whether the window keeps its pixels from one swap to the next with 8 bits in each of its channels (alpha
// too, which the back buffer keeps): only a window no one sees promises that (SDL's offscreen driver makes
// it a single buffer that a swap does not touch); a window on a display may hand back any of its buffers.
// Two swaps in turn must leave two different colours where they were.
bool ProbeWindowKeepsPixels(SDL_Window* window) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "offscreen") != 0) return false;
  while (gl.GetError() != GL_NO_ERROR) {
  }
  gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  for (GLenum size : {GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE,
                      GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE}) {
    GLint bits = 0;
    gl.GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK_LEFT, size, &bits);
    if (bits != 8) return false;
  }
  bool kept = true;
  for (const uint8_t probe : {0x5Au, 0xC3u}) {
    const float value = static_cast<float>(probe) / 255.0f;
    gl.ClearColor(value, 1.0f - value, value, value);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    uint8_t pixel[4] = {};
    gl.ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    kept = kept && pixel[0] == probe && pixel[1] == 255 - probe && pixel[2] == probe && pixel[3] == probe;
  }
  gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  return kept && gl.GetError() == GL_NO_ERROR;
}

bool HasExtension(const char* wanted) {
  GLint count = 0;
  gl.GetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const char* name = reinterpret_cast<const char*>(gl.GetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    if (name != nullptr && std::strcmp(name, wanted) == 0) return true;
  }
  return false;
}

void ReleaseFence(FrameFence* f) {
  if (f->fence != nullptr) gl.DeleteSync(f->fence);
  *f = FrameFence{};
}

// Whether the device has finished every scene up to the frame's fence; a frame without one counts as done.
bool FenceDone(const FrameFence& f) {
  return f.fence == nullptr || gl.ClientWaitSync(f.fence, 0, 0) != GL_TIMEOUT_EXPIRED;
}

bool FrameBusy(uint64_t frame, bool wait);

// Hands the device the scene drawn since the last fence: its fence goes into the ring, whose oldest entry is
// waited for when it is reused, and the scene's buffers count as drawn in it.
void PlaceFence() {
  if (g_Interface.persistentBuffers) {
    g_SceneVertices = 0;
    FrameFence& slot = g_FrameFences[g_DeviceFrame % kFrameFences];
    if (slot.fence != nullptr) {
      gl.ClientWaitSync(slot.fence, GL_SYNC_FLUSH_COMMANDS_BIT, ~0ull);
      ReleaseFence(&slot);
    }
    slot.fence = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    slot.frame = g_DeviceFrame;
  }
  ++g_DeviceFrame;
}

// Ends a device frame with a fence, so no buffer is ever more than the ring's length of scenes behind. A
// fence hands the frame's scene to the rasterizer. A small scene costs a software rasterizer mostly what
// every scene costs (each of its threads wakes, clears its tiles' share and meets the others): while the
// rasterizer still has the two scenes before waiting or in hand, a frame that drew few vertices stays open
// and joins the next (a buffer drawn in it counts as drawn in the frame that ends with the fence), so a
// rasterizer that falls behind on small frames takes fewer scenes, and always has the next one queued. A
// frame that handed work over early was not small.
void EndDeviceFrame() {
  bool flushed = g_FlushedInFrame;
  g_FlushedInFrame = false;
  if (g_Interface.persistentBuffers && !flushed && g_SceneVertices < kSmallSceneVertices && g_DeviceFrame > 2 &&
      !FenceDone(g_FrameFences[(g_DeviceFrame - 2) % kFrameFences]))
    return;
  uint64_t& oldest = g_FrameEndScenes[g_FramesEnded++ % kFramesInFlight];
  FrameBusy(oldest, true);
  oldest = g_DeviceFrame;
  PlaceFence();
}

// Whether the device may still be working on the device frame; with wait, returns only once it is not.
bool FrameBusy(uint64_t frame, bool wait) {
  if (frame == 0) return false;
  if (frame == g_DeviceFrame) {
    if (!wait) return true;
    gl.Finish();
    return false;
  }
  const FrameFence& f = g_FrameFences[frame % kFrameFences];
  if (f.fence == nullptr || f.frame != frame) return false;  // waited for when its slot was reused
  GLenum state = gl.ClientWaitSync(f.fence, wait ? GL_SYNC_FLUSH_COMMANDS_BIT : 0, wait ? ~0ull : 0);
  return state == GL_TIMEOUT_EXPIRED;
}

// Whether the device may still be reading the buffer; with wait, returns only once it is not.
bool BufferBusy(const DeviceVertexBuffer* buffer, bool wait) { return FrameBusy(buffer->lastDrawFrame, wait); }

// Gives the buffer new storage, mapped for good; the old storage lives on while the device reads it.
bool MakeStorage(DeviceVertexBuffer* buffer) {
  if (buffer->name != 0) gl.DeleteBuffers(1, &buffer->name);
  buffer->name = 0;
  buffer->mapped = nullptr;
  buffer->lastDrawFrame = 0;
  g_Attributes.valid = false;
  while (gl.GetError() != GL_NO_ERROR) {
  }
  gl.GenBuffers(1, &buffer->name);
  gl.BindBuffer(GL_ARRAY_BUFFER, buffer->name);
  // Dynamic buffers stay mapped; static ones (frozen vertex buffers, model recordings) are filled once and
  // kept where the device reads them best.
  if (g_Interface.persistentBuffers && buffer->dynamic) {
    const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    gl.BufferStorage(GL_ARRAY_BUFFER, buffer->bytes, nullptr, flags);
    if (gl.GetError() == GL_NO_ERROR)
      buffer->mapped = static_cast<uint8_t*>(gl.MapBufferRange(GL_ARRAY_BUFFER, 0, buffer->bytes, flags));
    return buffer->mapped != nullptr;
  }
  gl.BufferData(GL_ARRAY_BUFFER, buffer->bytes, nullptr, buffer->dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW);
  return gl.GetError() == GL_NO_ERROR;
}

GLenum PrimitiveMode(int32_t type) {
  switch (type) {
    case kPrimitiveLineList: return GL_LINES;
    case kPrimitiveLineStrip: return GL_LINE_STRIP;
    case kPrimitiveTriangleList: return GL_TRIANGLES;
    case kPrimitiveTriangleStrip: return GL_TRIANGLE_STRIP;
    case kPrimitiveTriangleFan: return GL_TRIANGLE_FAN;
    default: return GL_POINTS;
  }
}

uint32_t VertexCount(int32_t type, uint32_t primitives) {
  switch (type) {
    case kPrimitiveLineList: return primitives * 2;
    case kPrimitiveLineStrip: return primitives + 1;
    case kPrimitiveTriangleList: return primitives * 3;
    case kPrimitiveTriangleStrip:
    case kPrimitiveTriangleFan: return primitives + 2;
    default: return primitives;
  }
}

}  // namespace

bool Device_CreateInterface(SDL_Window* window) {
  if (g_Interface.context != nullptr) return true;
  if (window == nullptr) return false;
  // The newest core profile first; an older one will do when it offers clip control.
  static const int kVersions[][2] = {{4, 5}, {3, 3}};
  SDL_GLContext context = nullptr;
  int version = 0;
  // Making a context (and making it current) talks to the server: given up once the display is found lost
  // in it, as the window's own set-up is (Run_WindowM).
  for (const auto& request : kVersions) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, request[0]);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, request[1]);
    if (!VCL_SettingUpDisplay([&context, window] { context = SDL_GL_CreateContext(window); })) return false;
    if (context == nullptr) continue;
    const char* missing = nullptr;
    if (GLFunctions_Load(&missing)) {
      GLint major = 0, minor = 0;
      gl.GetIntegerv(GL_MAJOR_VERSION, &major);
      gl.GetIntegerv(GL_MINOR_VERSION, &minor);
      version = major * 10 + minor;
      if ((version >= 45 || HasExtension("GL_ARB_clip_control")) && gl.ClipControl != nullptr) break;
    }
    if (!VCL_SettingUpDisplay([context] { SDL_GL_DeleteContext(context); })) return false;
    context = nullptr;
  }
  if (context == nullptr) return false;
  g_Interface.window = window;
  g_Interface.context = context;
  const char* renderer = reinterpret_cast<const char*>(gl.GetString(GL_RENDERER));
  std::snprintf(g_Interface.renderer, sizeof g_Interface.renderer, "%s", renderer != nullptr ? renderer : "OpenGL");
  gl.GetIntegerv(GL_MAX_SAMPLES, &g_Interface.maxSamples);
  gl.GetIntegerv(GL_MAX_DRAW_BUFFERS, &g_Interface.maxDrawBuffers);
  gl.GetIntegerv(GL_MAX_VIEWPORT_DIMS, g_Interface.maxViewport);
  g_Interface.persistentBuffers = (version >= 44 || HasExtension("GL_ARB_buffer_storage")) &&
                                  gl.BufferStorage != nullptr && gl.FenceSync != nullptr &&
                                  gl.ClientWaitSync != nullptr && gl.DeleteSync != nullptr;
  g_Interface.windowKeepsPixels = ProbeWindowKeepsPixels(window);
  g_Interface.s3tc = HasExtension("GL_EXT_texture_compression_s3tc");
  ShadersGL_SetGLSLVersion(version >= 45 ? 450 : 330);
  return true;
}

void Device_ReleaseInterface() {
  Device_Release();
  if (g_Interface.context != nullptr) SDL_GL_DeleteContext(g_Interface.context);
  g_Interface = Interface{};
}

bool DeviceGL_HasContext() { return g_Interface.context != nullptr; }

void DeviceGL_SetLastError(uint32_t error) { g_LastError = error; }

void DeviceGL_RestoreWriteMasks() {
  ApplyColourMask();
  gl.DepthMask(g_RenderStates[DeviceState::ZWriteEnable] != 0);
  gl.StencilMask(g_RenderStates[DeviceState::StencilWriteMask]);
}

void DeviceGL_SetFlipped(bool flipped) {
  if (flipped == g_Flipped) return;
  g_Flipped = flipped;
  // Clip space keeps its sense (so do front faces, which follow it); only the rows are stored the other way.
  gl.ClipControl(flipped ? GL_LOWER_LEFT : GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  ApplyViewport();
}

bool DeviceGL_WindowKeepsBackBuffer() {
  if (!g_DeviceCreated || !g_WindowAliasAllowed || !g_Interface.windowKeepsPixels || g_BackBuffer.samples != 0 ||
      (SDL_GetWindowFlags(g_Interface.window) & SDL_WINDOW_RESIZABLE) != 0)
    return false;
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(g_Interface.window, &width, &height);
  return width == g_BackBuffer.width && height == g_BackBuffer.height;
}

bool DeviceGL_HasS3TC() { return g_Interface.s3tc; }

void DeviceGL_AllowWindowAlias(bool allowed) {
  Device_WindowChanging();
  g_WindowAliasAllowed = allowed;
}

void Device_WindowChanging() {
  if (!g_DeviceCreated) return;
  Targets_EndAlias();
  Targets_BringBackFromWindow();
}

void DeviceGL_ForgetTexture(const DeviceTexture* texture) {
  for (int stage = 0; stage < 8; ++stage) {
    if (g_Textures[stage] != texture) continue;
    g_Textures[stage] = nullptr;
    gl.ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(stage));
    gl.BindTexture(GL_TEXTURE_2D, 0);
    if (stage == 0) {
      g_Fixed.texture = false;
      Touch();
    }
  }
}

int32_t Device_GetAdapterCount() {
  if (g_Interface.context == nullptr) return 0;
  return std::max(SDL_GetNumVideoDisplays(), 0);
}

bool Device_GetAdapterIdentifier(int32_t adapter, DeviceAdapterIdentifier* out) {
  if (adapter < 0 || adapter >= Device_GetAdapterCount()) return false;
  const char* name = SDL_GetDisplayName(adapter);
  std::snprintf(out->description, sizeof out->description, "%s", g_Interface.renderer);
  std::snprintf(out->deviceName, sizeof out->deviceName, "%s", name != nullptr ? name : "");
  return true;
}

bool Device_GetDeviceCaps(int32_t adapter, DeviceCaps* out) {
  if (adapter < 0 || adapter >= Device_GetAdapterCount()) return false;
  out->hardwareDevice = true;
  out->rasterCaps = kRasterCapsFogTable;
  out->vertexShaderVersion = 0x300;
  out->pixelShaderVersion = 0x300;
  out->simultaneousRenderTargets = g_Interface.maxDrawBuffers;
  return true;
}

namespace {
void ToDisplayMode(const SDL_DisplayMode& mode, DeviceDisplayMode* out) {
  out->width = mode.w;
  out->height = mode.h;
  out->refreshRate = mode.refresh_rate;
  // Four bytes per pixel count as 32 bits, as the drawing code expects, whatever is unused.
  out->bitsPerPixel = SDL_BYTESPERPIXEL(mode.format) == 4 ? 32 : static_cast<int32_t>(SDL_BITSPERPIXEL(mode.format));
}
}  // namespace

bool Device_GetAdapterDisplayMode(int32_t adapter, DeviceDisplayMode* out) {
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(adapter, &mode) != 0) return false;
  ToDisplayMode(mode, out);
  return true;
}

int32_t Device_GetAdapterModeCount(int32_t adapter) { return std::max(SDL_GetNumDisplayModes(adapter), 0); }

bool Device_GetAdapterMode(int32_t adapter, int32_t index, DeviceDisplayMode* out) {
  SDL_DisplayMode mode;
  if (SDL_GetDisplayMode(adapter, index, &mode) != 0) return false;
  ToDisplayMode(mode, out);
  return true;
}

bool Device_CheckMultiSampleType(int32_t adapter, bool windowed, int32_t samples) {
  if (g_Interface.context == nullptr || adapter < 0 || adapter >= Device_GetAdapterCount()) return false;
  return samples == 0 || (samples >= 2 && samples <= 16 && samples <= g_Interface.maxSamples);
}

bool Device_Create(int32_t adapter, uint32_t behaviourFlags, const DevicePresentParams& params) {
  g_LastError = 0;
  if (g_Interface.context == nullptr || g_DeviceCreated) return false;
  if (adapter < 0 || adapter >= Device_GetAdapterCount()) return false;
  int32_t samples =
      Device_CheckMultiSampleType(adapter, params.windowed, params.multiSampleType) ? params.multiSampleType : 0;
  if (samples != params.multiSampleType) return false;
  gl.GenVertexArrays(1, &g_VertexArray);
  gl.BindVertexArray(g_VertexArray);
  gl.GenSamplers(8, g_Samplers);
  for (GLuint unit = 0; unit < 8; ++unit) gl.BindSampler(unit, g_Samplers[unit]);
  if (!MakeBackBuffer(params.backBufferWidth, params.backBufferHeight, samples, params.depthStencilFormat)) {
    gl.DeleteSamplers(8, g_Samplers);
    gl.DeleteVertexArrays(1, &g_VertexArray);
    g_VertexArray = 0;
    return false;
  }
  gl.ClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  gl.ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.PointSize(1.0f);
  for (int i = 0; i < 8; ++i) {
    g_Lights[i] = DeviceLight{};
    g_LightEnabled[i] = false;
  }
  g_Material = DeviceMaterial{};
  ApplyDefaults();
  Matrix_Identity(&g_View);
  Matrix_Identity(&g_Projection);
  Matrix_Identity(&g_World);
  UpdateCombinedTransform();
  g_Format = 0;
  g_Declaration = nullptr;
  g_Stream = Stream{};
  g_Attributes = AttributeSetup{};
  g_Params = params;
  // The swap interval is asked of the server too.
  VCL_SettingUpDisplay([&params] { ApplyPresentParams(params); });
  Device_GetDeviceCaps(adapter, &g_Caps);
  g_DeviceCreated = true;
  return true;
}

bool Device_Reset(const DevicePresentParams& params) {
  g_LastError = 0;
  if (!g_DeviceCreated) return false;
  if (!Device_CheckMultiSampleType(0, params.windowed, params.multiSampleType)) {
    g_LastError = GL_INVALID_VALUE;
    return false;
  }
  Device_WindowChanging();
  ApplyPresentParams(params);
  Targets_Reset();
  BackBuffer& b = g_BackBuffer;
  if (b.width != params.backBufferWidth || b.height != params.backBufferHeight || b.samples != params.multiSampleType ||
      b.depthFormat != params.depthStencilFormat) {
    if (!MakeBackBuffer(params.backBufferWidth, params.backBufferHeight, params.multiSampleType,
                        params.depthStencilFormat))
      return false;
  } else {
    g_Viewport[0] = g_Viewport[1] = 0;
    g_Viewport[2] = b.width;
    g_Viewport[3] = b.height;
    ApplyViewport();
    UpdatePixelShift();
  }
  // A reset device starts from the default states again; its transforms, lights and material stay, so they
  // keep matching what the drawing layer last set.
  ApplyDefaults();
  g_Params = params;
  return true;
}

void Device_Release() {
  if (!g_DeviceCreated) return;
  for (FrameFence& f : g_FrameFences) ReleaseFence(&f);
  Device_SetProgram(nullptr);
  Programs_Release();
  Targets_Release();
  DeleteBackBuffer();
  gl.DeleteSamplers(8, g_Samplers);
  gl.DeleteVertexArrays(1, &g_VertexArray);
  g_VertexArray = 0;
  g_DeviceCreated = false;
}

void* Device_GetRecord() { return g_DeviceCreated ? &g_Interface : nullptr; }

bool Device_Exists() { return g_DeviceCreated; }

uint32_t Device_GetLastError() { return g_LastError; }

const DevicePresentParams& Device_GetPresentParams() { return g_Params; }

bool Device_BeginScene() {
  if (!g_DeviceCreated) return false;
  Targets_Apply();
  return true;
}

bool Device_EndScene() {
  if (!g_DeviceCreated) return false;
  Targets_DisarmAlias();
  EndDeviceFrame();
  return true;
}

DeviceQuery* Device_CreateQuery() { return new DeviceQuery; }

void Device_IssueQuery(DeviceQuery* query) {
  if (query != nullptr) query->frame = g_DeviceFrame;
}

// Without fences nothing is known to be pending: buffers are then filled through mappings that never wait
// and never overwrite what the device reads.
bool Device_QueryDone(const DeviceQuery* query) {
  if (query == nullptr || !g_DeviceCreated || !g_Interface.persistentBuffers) return true;
  return !FrameBusy(query->frame, false);
}

bool Device_WaitForQuery(const DeviceQuery* query) {
  if (Device_QueryDone(query)) return true;
  if (query->frame == g_DeviceFrame) return false;  // the scene is still open
  FrameBusy(query->frame, true);
  return true;
}

void Device_ReleaseQuery(DeviceQuery* query) { delete query; }

void Device_Flush() {
  if (!g_DeviceCreated || !g_Interface.persistentBuffers || g_SceneVertices == 0) return;
  PlaceFence();
  g_FlushedInFrame = true;
}

bool Device_Present() {
  // A window another program destroyed shows nothing any more; what is drawn goes nowhere.
  if (!g_DeviceCreated || g_Interface.window == nullptr || VCL_GameWindowGone()) return false;
  BackBuffer& b = g_BackBuffer;
  if (Targets_BackBufferInWindow() && DeviceGL_WindowKeepsBackBuffer()) {
    // The window holds the back buffer already, and keeps it through the swap.
    SDL_GL_SwapWindow(g_Interface.window);
    Targets_Invalidate();
    return true;
  }
  // The copy below overwrites the window: a surface whose pixels live there takes them back first.
  Targets_LeaveWindow();
  GLuint source = ResolvedFrameBuffer();
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(g_Interface.window, &width, &height);
  gl.Disable(GL_SCISSOR_TEST);
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, source);
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // The window's rows run bottom to top.
  GLenum filter = width == b.width && height == b.height ? GL_NEAREST : GL_LINEAR;
  gl.BlitFramebuffer(0, 0, b.width, b.height, 0, height, width, 0, GL_COLOR_BUFFER_BIT, filter);
  SDL_GL_SwapWindow(g_Interface.window);
  Targets_Invalidate();
  ApplyColourMask();
  return true;
}

void Device_Clear(uint32_t flags, uint32_t colourARGB, float z, uint32_t stencil) {
  if (!g_DeviceCreated || flags == 0 || !Targets_ApplyForDrawing()) return;
  GLbitfield mask = 0;
  if (flags & kClearTarget) {
    mask |= GL_COLOR_BUFFER_BIT;
    gl.ClearColor(static_cast<float>((colourARGB >> 16) & 0xFF) / 255.0f,
                  static_cast<float>((colourARGB >> 8) & 0xFF) / 255.0f, static_cast<float>(colourARGB & 0xFF) / 255.0f,
                  static_cast<float>(colourARGB >> 24) / 255.0f);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  }
  if (flags & kClearZBuffer) {
    mask |= GL_DEPTH_BUFFER_BIT;
    gl.ClearDepth(z);
    gl.DepthMask(GL_TRUE);
  }
  if ((flags & kClearStencil) && Targets_HaveStencil()) {
    mask |= GL_STENCIL_BUFFER_BIT;
    gl.ClearStencil(static_cast<GLint>(stencil));
    gl.StencilMask(0xFFFFFFFF);
  }
  // Drawn into the window, the surface's depth and stencil are still its own.
  if (Targets_DrawingIntoWindow() && (mask & ~GL_COLOR_BUFFER_BIT) != 0) {
    Targets_ClearAliasDepth(mask & ~GL_COLOR_BUFFER_BIT, g_Viewport, z, static_cast<int32_t>(stencil));
    mask &= GL_COLOR_BUFFER_BIT;
  }
  // Only the viewport is cleared.
  gl.Enable(GL_SCISSOR_TEST);
  gl.Scissor(g_Viewport[0], TargetY(g_Viewport[1], g_Viewport[3]), g_Viewport[2], g_Viewport[3]);
  if (mask != 0) gl.Clear(mask);
  gl.Disable(GL_SCISSOR_TEST);
  DeviceGL_RestoreWriteMasks();
}

void Device_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height, float minZ, float maxZ) {
  if (!g_DeviceCreated) return;
  g_Viewport[0] = x;
  g_Viewport[1] = y;
  g_Viewport[2] = width;
  g_Viewport[3] = height;
  ApplyViewport();
  if (minZ != g_DepthRange[0] || maxZ != g_DepthRange[1]) {
    g_DepthRange[0] = minZ;
    g_DepthRange[1] = maxZ;
    gl.DepthRange(minZ, maxZ);
  }
  UpdatePixelShift();
}

DeviceViewport Device_GetViewport() {
  return {g_Viewport[0], g_Viewport[1], g_Viewport[2], g_Viewport[3], g_DepthRange[0], g_DepthRange[1]};
}

void Device_SetTransform(int32_t kind, const Matrix& matrix) {
  if (!g_DeviceCreated) return;
  if (kind == kTransformView)
    g_View = matrix;
  else if (kind == kTransformProjection)
    g_Projection = matrix;
  else
    g_World = matrix;
  UpdateCombinedTransform();
}

void Device_SetRenderState(int32_t state, uint32_t value) {
  if (!g_DeviceCreated || state < 0 || state >= DeviceState::Count) return;
  g_RenderStates[state] = value;
  ApplyRenderState(state, value);
}

void Device_SetSamplerState(int32_t stage, int32_t state, uint32_t value) {
  if (!g_DeviceCreated || stage < 0 || stage >= 8) return;
  GLuint sampler = g_Samplers[stage];
  switch (state) {
    case DeviceSampler::MagFilter:
      gl.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                           value == DeviceSampler::FilterPoint ? GL_NEAREST : GL_LINEAR);
      break;
    case DeviceSampler::MinFilter:
      gl.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                           value == DeviceSampler::FilterPoint ? GL_NEAREST : GL_LINEAR);
      break;
    case DeviceSampler::AddressU:
    case DeviceSampler::AddressV: {
      GLint wrap = value == 2   ? GL_MIRRORED_REPEAT
                   : value == 3 ? GL_CLAMP_TO_EDGE
                   : value == 4 ? GL_CLAMP_TO_BORDER
                                : GL_REPEAT;
      gl.SamplerParameteri(sampler, state == DeviceSampler::AddressU ? GL_TEXTURE_WRAP_S : GL_TEXTURE_WRAP_T, wrap);
      break;
    }
    default: break;
  }
}

void Device_SetTextureStageState(int32_t stage, int32_t state, uint32_t value) {
  if (!g_DeviceCreated || stage < 0 || stage >= 8 || state < 0 || state >= DeviceStage::Count) return;
  g_StageStates[stage][state] = value;
  ApplyStageState(stage);
}

void Device_SetTexture(int32_t stage, DeviceTexture* texture) {
  if (!g_DeviceCreated || stage < 0 || stage >= 8 || g_Textures[stage] == texture) return;
  g_Textures[stage] = texture;
  gl.ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(stage));
  gl.BindTexture(GL_TEXTURE_2D, texture != nullptr ? texture->name : 0);
  if (stage == 0) {
    g_Fixed.texture = texture != nullptr && texture->name != 0;
    Touch();
  }
}

DeviceVertexBuffer* Device_CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t format, int32_t pool) {
  if (!g_DeviceCreated || bytes == 0) return nullptr;
  auto* buffer = new DeviceVertexBuffer;
  buffer->bytes = bytes;
  buffer->format = format;
  buffer->dynamic = (usage & kUsageDynamic) != 0;
  if (!MakeStorage(buffer)) {
    Device_ReleaseVertexBuffer(buffer);
    return nullptr;
  }
  return buffer;
}

void* Device_LockVertexBuffer(DeviceVertexBuffer* buffer, uint32_t offset, uint32_t bytes, uint32_t flags) {
  if (!g_DeviceCreated || buffer == nullptr || buffer->locked || offset >= buffer->bytes) return nullptr;
  if (bytes == 0 || bytes > buffer->bytes - offset) bytes = buffer->bytes - offset;
  if (buffer->mapped != nullptr) {
    // Discard takes fresh storage when the device may still read the old; no-overwrite promises not to
    // touch what it reads; a plain lock waits until the device is done with the buffer.
    if (flags & kLockDiscard) {
      if (BufferBusy(buffer, false) && !MakeStorage(buffer)) return nullptr;
    } else if (!(flags & kLockNoOverwrite)) {
      BufferBusy(buffer, true);
    }
    buffer->locked = true;
    return buffer->mapped + offset;
  }
  GLbitfield access = GL_MAP_WRITE_BIT;
  if (flags & kLockDiscard)
    access |= GL_MAP_INVALIDATE_BUFFER_BIT;
  else if (flags & kLockNoOverwrite)
    access |= GL_MAP_UNSYNCHRONIZED_BIT;
  gl.BindBuffer(GL_ARRAY_BUFFER, buffer->name);
  g_Attributes.valid = false;
  void* pointer = gl.MapBufferRange(GL_ARRAY_BUFFER, offset, bytes, access);
  buffer->locked = pointer != nullptr;
  return pointer;
}

bool Device_UnlockVertexBuffer(DeviceVertexBuffer* buffer) {
  if (!g_DeviceCreated || buffer == nullptr || !buffer->locked) return false;
  buffer->locked = false;
  if (buffer->mapped != nullptr) return true;  // coherent: what was written is what the device reads
  gl.BindBuffer(GL_ARRAY_BUFFER, buffer->name);
  g_Attributes.valid = false;
  return gl.UnmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE;
}

void Device_ReleaseVertexBuffer(DeviceVertexBuffer* buffer) {
  if (buffer == nullptr) return;
  if (g_Interface.context != nullptr && buffer->name != 0) {
    if (buffer->locked && buffer->mapped == nullptr) {
      gl.BindBuffer(GL_ARRAY_BUFFER, buffer->name);
      gl.UnmapBuffer(GL_ARRAY_BUFFER);
    }
    gl.DeleteBuffers(1, &buffer->name);  // unmaps a buffer kept mapped
  }
  if (g_Stream.buffer == buffer) g_Stream = Stream{};
  g_Attributes.valid = false;
  delete buffer;
}

void Device_SetFVF(uint32_t format) {
  g_Format = format;
  if (format != 0) g_Declaration = nullptr;
}

DeviceVertexDeclaration* Device_CreateVertexDeclaration(const DeviceVertexElement* elements) {
  auto* declaration = new DeviceVertexDeclaration;
  for (const DeviceVertexElement* e = elements; e != nullptr && e->stream != 0xFF; ++e) {
    int32_t location = Programs_AttributeLocation(e->usage, e->usageIndex);
    if (location < 0) continue;
    DeviceVertexDeclaration::Attribute attribute{static_cast<GLuint>(location), 4, GL_UNSIGNED_BYTE, GL_FALSE, e->offset};
    switch (e->type) {
      case DeviceDeclType::Float1:
      case DeviceDeclType::Float2:
      case DeviceDeclType::Float3:
      case DeviceDeclType::Float4:
        attribute.size = e->type - DeviceDeclType::Float1 + 1;
        attribute.type = GL_FLOAT;
        break;
      case DeviceDeclType::Colour: attribute.normalised = GL_TRUE; break;
      case DeviceDeclType::UByte4: break;
      default: continue;
    }
    int32_t slot = 0;
    while (slot < declaration->count && declaration->attributes[slot].location != attribute.location) ++slot;
    declaration->attributes[slot] = attribute;
    if (slot == declaration->count) ++declaration->count;
    declaration->fed |= 1u << attribute.location;
  }
  return declaration;
}

void Device_SetVertexDeclaration(DeviceVertexDeclaration* declaration) { g_Declaration = declaration; }

void Device_ReleaseVertexDeclaration(DeviceVertexDeclaration* declaration) {
  if (declaration == nullptr) return;
  if (g_Declaration == declaration) g_Declaration = nullptr;
  if (g_Attributes.declaration == declaration) g_Attributes.valid = false;
  delete declaration;
}

void Device_SetLight(int32_t index, const DeviceLight& light) {
  if (index < 0 || index >= 8) return;
  g_Lights[index] = light;
  UpdateLighting();
  Touch();
}

void Device_LightEnable(int32_t index, bool enable) {
  if (index < 0 || index >= 8) return;
  g_LightEnabled[index] = enable;
  UpdateLighting();
  Touch();
}

void Device_SetMaterial(const DeviceMaterial& material) {
  g_Material = material;
  UpdateLighting();
  Touch();
}

void Device_SetStreamSource(DeviceVertexBuffer* buffer, uint32_t offsetBytes, uint32_t stride) {
  g_Stream = {buffer, offsetBytes, stride};
}

void Device_DrawPrimitive(int32_t type, uint32_t startVertex, uint32_t primitiveCount) {
  if (!g_DeviceCreated || primitiveCount == 0) return;
  DeviceVertexBuffer* buffer = g_Stream.buffer;
  const DeviceVertexDeclaration* declaration = g_Format == 0 ? g_Declaration : nullptr;
  uint32_t stride = g_Stream.stride != 0 ? g_Stream.stride : StrideOf(g_Format);
  bool positioned = declaration != nullptr ? (declaration->fed & (1u << kAttribPosition)) != 0
                                           : (g_Format & kFormatPosition) != 0;
  if (buffer == nullptr || buffer->locked || stride == 0 || !positioned) return;
  uint32_t count = VertexCount(type, primitiveCount);
  uint32_t first = g_Stream.offset / stride + startVertex;
  uint32_t base = g_Stream.offset % stride;
  if (static_cast<uint64_t>(first + count) * stride + base > buffer->bytes) return;
  if (!Targets_ApplyForDrawing()) return;
  // The window has no depth or stencil of its own: a draw that tests them goes into the surface itself.
  if (Targets_DrawingIntoWindow() &&
      (g_RenderStates[DeviceState::ZEnable] != 0 || g_RenderStates[DeviceState::StencilEnable] != 0)) {
    Targets_LeaveWindowForDepth();
    if (!Targets_ApplyForDrawing()) return;
  }
  UseGuardBand();
  bool texCoords = declaration != nullptr ? (declaration->fed & (1u << kAttribTexCoord)) != 0
                                          : (g_Format & kFormatTex1) != 0;
  bool normals = declaration != nullptr ? (declaration->fed & (1u << kAttribNormal)) != 0
                                        : (g_Format & kFormatNormal) != 0;
  if (DeviceProgram* program = ShadersGL_Current()) {
    if (!ShadersGL_Use(program, g_Fixed)) return;
  } else if (!Programs_Use(texCoords, normals, g_Fixed)) {
    return;
  }
  buffer->lastDrawFrame = g_DeviceFrame;
  g_SceneVertices += count;
  SetAttributes(buffer->name, g_Format, declaration, stride, base);
  // A software rasteriser's vertex stage costs more than linearly in the vertices of one draw: long lists
  // of separate points, lines or triangles go in pieces, which give the same pixels in the same order.
  const uint32_t piece = type == kPrimitivePointList || type == kPrimitiveLineList || type == kPrimitiveTriangleList
                             ? kDrawPiece
                             : count;
  for (uint32_t done = 0; done < count; done += piece)
    gl.DrawArrays(PrimitiveMode(type), static_cast<GLint>(first + done), static_cast<GLsizei>(std::min(piece, count - done)));

  // Lines also light their last pixel, which the rasteriser leaves out: the end of every segment is drawn
  // again as a point.
  if (g_RenderStates[DeviceState::LastPixel] != 0 && g_RenderStates[DeviceState::FillMode] != 1) {
    if (type == kPrimitiveLineStrip) {
      gl.DrawArrays(GL_POINTS, static_cast<GLint>(first + 1), static_cast<GLsizei>(count - 1));
    } else if (type == kPrimitiveLineList) {
      SetAttributes(buffer->name, g_Format, declaration, stride * 2, base + (first + 1) * stride);
      gl.DrawArrays(GL_POINTS, 0, static_cast<GLsizei>(count / 2));
    }
  }
}

bool Device_ReadBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out) {
  if (!g_DeviceCreated || out == nullptr || width <= 0 || height <= 0) return false;
  const BackBuffer& b = g_BackBuffer;
  if (x < 0 || y < 0 || x + width > b.width || y + height > b.height) return false;
  GLuint source = ResolvedFrameBuffer();
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, source);
  gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
  gl.ReadPixels(x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, out);
  Targets_Invalidate();
  return true;
}
