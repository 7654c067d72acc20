// Stands in for the Direct3D 9 device's textures, surfaces and render targets over OpenGL: a texture is a
// GL texture of one level or a chain of them, stored top row first, 32-bit or block-compressed (S3TC); a render target
// or depth-stencil surface of its own is a renderbuffer (multisampled when asked); the targets drawing goes to are
// attached to one framebuffer of the device's, or are the back buffer's own; copies between surfaces are framebuffer
// blits.
#include "Files/Graphics_API/Linux/GraphicsAPI_TexturesGL.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "Files/Graphics_API/GraphicsAPI_Device.h"

// The texture unit that creation and uploads bind to, so the stages' bindings stay as the device left them.
constexpr GLenum kWorkUnit = GL_TEXTURE0 + 15;

// The S3TC formats (GL_EXT_texture_compression_s3tc), which the core header does not name.
constexpr GLenum kGLCompressedDXT1 = 0x83F1, kGLCompressedDXT3 = 0x83F2, kGLCompressedDXT5 = 0x83F3;

namespace {

bool g_CompressedAllowed = true;

bool IsBlockFormat(int32_t format) {
  return format == kFormatDXT1 || format == kFormatDXT2 || format == kFormatDXT3 || format == kFormatDXT4 ||
         format == kFormatDXT5;
}

GLenum CompressedInternal(int32_t format) {
  return format == kFormatDXT1 ? kGLCompressedDXT1 : format == kFormatDXT3 ? kGLCompressedDXT3 : kGLCompressedDXT5;
}

int32_t LevelSide(int32_t side, int32_t level) { return std::max(side >> level, 1); }

int32_t FullChain(int32_t width, int32_t height) {
  int32_t levels = 1;
  while ((std::max(width, height) >> levels) > 0) ++levels;
  return levels;
}

// Level 0 of a block-compressed texture as rows of B, G, R, A bytes (the device decodes it).
bool ReadCompressed(const DeviceSurface* s, std::vector<uint8_t>* pixels) {
  // Mesa decodes the blocks of a texture whose chain is not yet whole with other rounding than sampling
  // uses; with the chain made, a read gives the texels a draw shows.
  if (s->texture != nullptr && !DeviceGL_MakeOwedLevels(s->texture)) return false;
  pixels->resize(static_cast<size_t>(s->width) * static_cast<size_t>(s->height) * 4);
  gl.ActiveTexture(kWorkUnit);
  gl.BindTexture(GL_TEXTURE_2D, s->name);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.GetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels->data());
  gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
  gl.BindTexture(GL_TEXTURE_2D, 0);
  return gl.GetError() == GL_NO_ERROR;
}

struct FormatInfo {
  GLenum internal, external, type;
  int32_t bytes;  // per pixel in memory
  bool depth, stencil;
};

bool LookUpFormat(int32_t format, FormatInfo* out) {
  switch (format) {
    case kFormatARGB8:
    case kFormatDXT1:
    case kFormatDXT2:
    case kFormatDXT3:
    case kFormatDXT4:
    case kFormatDXT5:
      *out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, false, false};
      return true;
    case kFormatARGB4:
      *out = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, false, false};
      return true;
    case kFormatD32:
      *out = {GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4, true, false};
      return true;
    case kFormatD24S8:
      *out = {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, true, true};
      return true;
    case kFormatD16:
      *out = {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2, true, false};
      return true;
    case kFormatR16F:
      *out = {GL_R16F, GL_RED, GL_HALF_FLOAT, 2, false, false};
      return true;
    case kFormatR32F:
      *out = {GL_R32F, GL_RED, GL_FLOAT, 4, false, false};
      return true;
    default:
      return false;
  }
}

struct TargetState {
  DeviceSurface backColour, backDepth;
  GLuint backFrameBuffer = 0;
  DeviceSurface* colour[4] = {};
  DeviceSurface* depth = nullptr;
  GLuint frameBuffer = 0;  // holds the targets when they are not the back buffer's
  DeviceSurface* attached[4] = {};
  DeviceSurface* attachedDepth = nullptr;
  bool applied = false;
  bool complete = false;
  bool boundBack = false;    // the back buffer's framebuffer is bound as the back buffer
  bool boundAlias = false;   // the alias's home is bound standing in for its surfaces
  bool backInWindow = false;  // the back buffer's pixels are the window's (rows turned over), its own are old
  const DeviceSurface* drawnWithDepth = nullptr;  // an alias of it in the window ended for depth or stencil
  GLuint readCopy = 0, drawCopy = 0;  // framebuffers of copies and read-backs
};

// A colour surface whose pixels the back buffer holds (after a whole copy of it onto the back buffer), so
// that the copy need not be made again: while armed, drawing aimed at the surface and its depth surface goes
// into the back buffer itself. Stale: the surface's own images are behind the back buffer's and are brought
// up to date before anything reads, copies or draws into them. Where the window keeps its pixels, the
// alias lives in the window instead (rows turned over, no depth): the surface is drawn straight into the
// window, and present only swaps; the surface's depth surface is then its own, and drawing that tests
// depth or stencil ends the alias.
struct Alias {
  DeviceSurface* colour = nullptr;
  DeviceSurface* depth = nullptr;  // set once armed
  bool armed = false;
  bool stale = false;
  bool window = false;
  // A clear of the depth surface asked for while the alias lived in the window, made when the depth
  // surface is next used (a later clear that covers it takes its place).
  GLbitfield depthClear = 0;
  int32_t depthClearRect[4] = {};
  float depthClearZ = 1.0f;
  GLint depthClearStencil = 0;
};

TargetState g_Targets;
Alias g_Alias;

void ClearErrors() {
  while (gl.GetError() != GL_NO_ERROR) {
  }
}

// The error of the calls since ClearErrors as the device reports it, 0 for none.
uint32_t TakeError() {
  GLenum error = gl.GetError();
  ClearErrors();
  if (error == GL_NO_ERROR) return 0;
  return error == GL_OUT_OF_MEMORY ? kErrorOutOfVideoMemory : kErrorInvalidCall;
}

bool InsideSurface(const DeviceSurface* s, int32_t x, int32_t y, int32_t w, int32_t h) {
  return s != nullptr && w > 0 && h > 0 && x >= 0 && y >= 0 && x <= s->width - w && y <= s->height - h;
}

void Attach(GLenum target, GLenum attachment, const DeviceSurface* s) {
  if (s != nullptr && target != GL_READ_FRAMEBUFFER) {
    s->drawn = true;
    if (s->texture != nullptr) DeviceGL_MakeOwedLevels(s->texture);
  }
  if (s == nullptr)
    gl.FramebufferRenderbuffer(target, attachment, GL_RENDERBUFFER, 0);
  else if (s->renderbuffer)
    gl.FramebufferRenderbuffer(target, attachment, GL_RENDERBUFFER, s->name);
  else
    gl.FramebufferTexture2D(target, attachment, GL_TEXTURE_2D, s->name, 0);
}

void AttachDepth(GLenum target, const DeviceSurface* s) {
  gl.FramebufferRenderbuffer(target, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  if (s != nullptr) Attach(target, s->stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, s);
}

// A framebuffer of the copies with one colour surface attached, bound to target.
void BindCopy(GLenum target, GLuint* frameBuffer, const DeviceSurface* s) {
  if (*frameBuffer == 0) gl.GenFramebuffers(1, frameBuffer);
  gl.BindFramebuffer(target, *frameBuffer);
  Attach(target, GL_COLOR_ATTACHMENT0, s);
}

// The copies let go of their surfaces (so none outlives its owner attached), and drawing binds its
// targets again.
void EndCopy() {
  TargetState& t = g_Targets;
  for (GLuint frameBuffer : {t.readCopy, t.drawCopy}) {
    if (frameBuffer == 0) continue;
    gl.BindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
    Attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, nullptr);
  }
  Targets_Invalidate();
}

// One blit of the mask between the back buffer's framebuffer and one holding colour (and depth), every
// write mask open for it.
// The copy framebuffer holding a colour surface and a depth surface; ReleaseCopyWithDepth lets go of both.
void BindCopyWithDepth(const DeviceSurface* colour, const DeviceSurface* depth) {
  BindCopy(GL_FRAMEBUFFER, &g_Targets.drawCopy, colour);
  AttachDepth(GL_FRAMEBUFFER, depth);
}

void ReleaseCopyWithDepth() {
  gl.BindFramebuffer(GL_FRAMEBUFFER, g_Targets.drawCopy);
  Attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, nullptr);
  AttachDepth(GL_FRAMEBUFFER, nullptr);
  DeviceGL_RestoreWriteMasks();
  Targets_Invalidate();
}

void BlitWithBackBuffer(bool toBackBuffer, DeviceSurface* colour, DeviceSurface* depth, GLbitfield mask) {
  TargetState& t = g_Targets;
  BindCopyWithDepth(colour, depth);
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, toBackBuffer ? t.drawCopy : t.backFrameBuffer);
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, toBackBuffer ? t.backFrameBuffer : t.drawCopy);
  gl.Disable(GL_SCISSOR_TEST);
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.DepthMask(GL_TRUE);
  gl.StencilMask(0xFFFFFFFF);
  gl.BlitFramebuffer(0, 0, colour->width, colour->height, 0, 0, colour->width, colour->height, mask, GL_NEAREST);
  ReleaseCopyWithDepth();
}

// A whole-size colour copy between the window's framebuffer and another, rows turned over.
void FlipBlit(GLuint read, GLuint draw, int32_t width, int32_t height) {
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, read);
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
  gl.Disable(GL_SCISSOR_TEST);
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.BlitFramebuffer(0, 0, width, height, 0, height, width, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  DeviceGL_RestoreWriteMasks();
  Targets_Invalidate();
}

GLbitfield DepthBits(const DeviceSurface* depth) {
  return GL_DEPTH_BUFFER_BIT | (depth->stencil ? GL_STENCIL_BUFFER_BIT : 0);
}

// The alias's surfaces get the back buffer's pixels when they are behind it.
void Refresh() {
  Alias& a = g_Alias;
  if (a.colour == nullptr || !a.stale) return;
  a.stale = false;
  if (!a.window) {
    BlitWithBackBuffer(false, a.colour, a.depth, GL_COLOR_BUFFER_BIT | (a.depth != nullptr ? DepthBits(a.depth) : 0));
    return;
  }
  TargetState& t = g_Targets;
  BindCopy(GL_FRAMEBUFFER, &t.drawCopy, a.colour);
  FlipBlit(0, t.drawCopy, a.colour->width, a.colour->height);
  EndCopy();
}

// The back buffer takes its pixels back from the window.
void BringBack() {
  TargetState& t = g_Targets;
  if (!t.backInWindow) return;
  t.backInWindow = false;
  FlipBlit(0, t.backFrameBuffer, t.backColour.width, t.backColour.height);
}

void ClearDepthNow() {
  Alias& a = g_Alias;
  if (a.depthClear == 0 || a.depth == nullptr) return;
  BindCopyWithDepth(a.colour, a.depth);
  gl.ClearDepth(a.depthClearZ);
  gl.ClearStencil(a.depthClearStencil);
  gl.DepthMask(GL_TRUE);
  gl.StencilMask(0xFFFFFFFF);
  gl.Enable(GL_SCISSOR_TEST);
  gl.Scissor(a.depthClearRect[0], a.depthClearRect[1], a.depthClearRect[2], a.depthClearRect[3]);
  gl.Clear(a.depthClear);
  gl.Disable(GL_SCISSOR_TEST);
  a.depthClear = 0;
  ReleaseCopyWithDepth();
}

// The surfaces have their pixels back and the back buffer is on its own again.
void EndAlias() {
  ClearDepthNow();
  Refresh();
  g_Alias = Alias{};
  g_Targets.applied = false;
}

// Whether the back buffer can hold the colour surface's pixels (and, with depth, the depth surface's).
bool FitsBackBuffer(const DeviceSurface* colour, const DeviceSurface* depth) {
  const TargetState& t = g_Targets;
  if (colour == nullptr || colour->depth || colour->samples != 0 || colour->format != kFormatARGB8 ||
      t.backFrameBuffer == 0 || t.backColour.samples != 0 || colour->width != t.backColour.width ||
      colour->height != t.backColour.height)
    return false;
  return depth == nullptr || (depth->depth && depth->samples == 0 && depth->format == t.backDepth.format &&
                              depth->width == colour->width && depth->height == colour->height);
}

DeviceSurface* CreateSurface(int32_t width, int32_t height, int32_t format, int32_t samples, bool depth) {
  DeviceGL_SetLastError(kErrorInvalidCall);
  FormatInfo f;
  if (!DeviceGL_HasContext() || !LookUpFormat(format, &f) || f.depth != depth) return nullptr;
  GLint maxSamples = 0, maxSize = 0;
  gl.GetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  gl.GetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
  if (samples < 0 || samples == 1 || samples > maxSamples) return nullptr;
  if (width < 1 || height < 1 || width > maxSize || height > maxSize) return nullptr;
  ClearErrors();
  auto* s = new DeviceSurface;
  s->renderbuffer = true;
  s->depth = depth;
  s->stencil = f.stencil;
  s->owned = true;
  s->name = DeviceGL_MakeRenderbuffer(f.internal, samples, width, height);
  s->width = width;
  s->height = height;
  s->samples = samples;
  s->format = format;
  uint32_t error = TakeError();
  DeviceGL_SetLastError(error);
  if (error != 0) {
    gl.DeleteRenderbuffers(1, &s->name);
    delete s;
    return nullptr;
  }
  return s;
}

// Takes a surface out of every binding before it goes.
void Unbind(const DeviceSurface* s) {
  TargetState& t = g_Targets;
  if (g_Alias.colour == s || g_Alias.depth == s) {
    g_Alias = Alias{};
    t.applied = false;
  }
  if (t.drawnWithDepth == s) t.drawnWithDepth = nullptr;
  for (int i = 0; i < 4; ++i) {
    if (t.colour[i] == s) {
      t.colour[i] = i == 0 ? &t.backColour : nullptr;
      t.applied = false;
    }
    if (t.attached[i] == s && t.frameBuffer != 0) {
      gl.BindFramebuffer(GL_FRAMEBUFFER, t.frameBuffer);
      Attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i), nullptr);
      t.attached[i] = nullptr;
      t.applied = false;
    }
  }
  if (t.depth == s) {
    t.depth = nullptr;
    t.applied = false;
  }
  if (t.attachedDepth == s && t.frameBuffer != 0) {
    gl.BindFramebuffer(GL_FRAMEBUFFER, t.frameBuffer);
    AttachDepth(GL_FRAMEBUFFER, nullptr);
    t.attachedDepth = nullptr;
    t.applied = false;
  }
}

}  // namespace

GLuint DeviceGL_MakeRenderbuffer(GLenum internal, int32_t samples, int32_t width, int32_t height) {
  GLuint name = 0;
  gl.GenRenderbuffers(1, &name);
  gl.BindRenderbuffer(GL_RENDERBUFFER, name);
  if (samples > 0)
    gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internal, width, height);
  else
    gl.RenderbufferStorage(GL_RENDERBUFFER, internal, width, height);
  return name;
}

void Targets_SetBackBuffer(GLuint frameBuffer, GLuint colour, GLuint depth, int32_t width, int32_t height,
                           int32_t samples, int32_t depthFormat) {
  TargetState& t = g_Targets;
  g_Alias = Alias{};
  t.backInWindow = false;
  t.backFrameBuffer = frameBuffer;
  t.backColour = {true, false, false, false, colour, width, height, samples, kFormatARGB8};
  t.backDepth = {true, true, depthFormat == kFormatD24S8, false, depth, width, height, samples, depthFormat};
  // The names behind the back buffer's surfaces changed: whatever held them attaches them again.
  for (DeviceSurface*& a : t.attached)
    if (a == &t.backColour) a = nullptr;
  if (t.attachedDepth == &t.backDepth) t.attachedDepth = nullptr;
  if (t.colour[0] == nullptr) Targets_Reset();
  t.applied = false;
}

void Targets_Reset() {
  TargetState& t = g_Targets;
  t.colour[0] = &t.backColour;
  for (int i = 1; i < 4; ++i) t.colour[i] = nullptr;
  t.depth = &t.backDepth;
  t.applied = false;
}

bool Targets_Apply() {
  TargetState& t = g_Targets;
  if (t.applied) return t.complete;
  const Alias& a = g_Alias;
  const bool single = t.colour[1] == nullptr && t.colour[2] == nullptr && t.colour[3] == nullptr;
  const bool aliased = a.armed && single && t.colour[0] == a.colour && t.depth == a.depth;
  // The alias's own surfaces are about to be drawn into: they take their pixels back first.
  if (a.colour != nullptr && !aliased &&
      (std::find(std::begin(t.colour), std::end(t.colour), a.colour) != std::end(t.colour) ||
       (a.depth != nullptr && t.depth == a.depth)))
    EndAlias();
  t.applied = true;
  t.boundAlias = aliased;
  t.boundBack = !aliased && single && t.colour[0] == &t.backColour && t.depth == &t.backDepth;
  DeviceGL_SetFlipped(aliased && a.window);
  if (aliased && a.window) {
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    t.complete = true;
    return true;
  }
  if (t.boundAlias || t.boundBack) {
    gl.BindFramebuffer(GL_FRAMEBUFFER, t.backFrameBuffer);
    t.complete = t.backFrameBuffer != 0;
    return t.complete;
  }
  if (t.frameBuffer == 0) gl.GenFramebuffers(1, &t.frameBuffer);
  gl.BindFramebuffer(GL_FRAMEBUFFER, t.frameBuffer);
  GLenum buffers[4];
  GLsizei count = 0;
  for (int i = 0; i < 4; ++i) {
    if (t.attached[i] != t.colour[i]) {
      Attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i), t.colour[i]);
      t.attached[i] = t.colour[i];
    }
    buffers[i] = t.colour[i] != nullptr ? GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i) : GL_NONE;
    if (t.colour[i] != nullptr) count = i + 1;
  }
  if (t.attachedDepth != t.depth) {
    AttachDepth(GL_FRAMEBUFFER, t.depth);
    t.attachedDepth = t.depth;
  }
  gl.DrawBuffers(std::max<GLsizei>(count, 1), buffers);
  t.complete = t.colour[0] != nullptr && gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  return t.complete;
}

void Targets_Invalidate() { g_Targets.applied = false; }

bool Targets_ApplyForDrawing() {
  if (!Targets_Apply()) return false;
  TargetState& t = g_Targets;
  if (g_Alias.colour == nullptr && !t.backInWindow) return true;
  if (t.boundAlias) {
    g_Alias.stale = true;
    return true;
  }
  // Drawn into as itself, the back buffer no longer holds the surface's pixels.
  if (t.boundBack) {
    if (g_Alias.colour != nullptr) EndAlias();
    BringBack();
    return Targets_Apply();
  }
  return true;
}

bool Targets_DrawingIntoWindow() { return g_Targets.boundAlias && g_Alias.window; }

void Targets_DisarmAlias() { g_Alias.armed = false; }

void Targets_EndAlias() {
  if (g_Alias.colour != nullptr) EndAlias();
}

void Targets_BringBackFromWindow() { BringBack(); }

void Targets_LeaveWindow() {
  if (g_Alias.window) EndAlias();
}

void Targets_LeaveWindowForDepth() {
  g_Targets.drawnWithDepth = g_Alias.colour;
  Targets_LeaveWindow();
}

bool Targets_BackBufferInWindow() { return g_Targets.backInWindow; }

void Targets_ClearAliasDepth(GLbitfield mask, const int32_t rect[4], float z, int32_t stencil) {
  Alias& a = g_Alias;
  if (a.depth == nullptr || mask == 0) return;
  const int32_t* r = a.depthClearRect;
  const bool covers = (mask & a.depthClear) == a.depthClear && rect[0] <= r[0] && rect[1] <= r[1] &&
                      rect[0] + rect[2] >= r[0] + r[2] && rect[1] + rect[3] >= r[1] + r[3];
  if (!covers) ClearDepthNow();
  a.depthClear = mask;
  std::copy(rect, rect + 4, a.depthClearRect);
  a.depthClearZ = z;
  a.depthClearStencil = stencil;
}

bool Targets_HaveStencil() { return g_Targets.depth != nullptr && g_Targets.depth->stencil; }

void Targets_Release() {
  g_Alias = Alias{};
  DeviceGL_SetFlipped(false);
  TargetState& t = g_Targets;
  for (GLuint* name : {&t.frameBuffer, &t.readCopy, &t.drawCopy})
    if (*name != 0) gl.DeleteFramebuffers(1, name);
  t = TargetState{};
}

namespace {

// Gives the texture (bound on the work unit) storage for its levels up to `count`, and lets the GL reach
// them: a level without storage would leave the texture incomplete.
void StoreLevels(DeviceTexture* texture, int32_t count) {
  FormatInfo f;
  if (count <= texture->storedLevels || !LookUpFormat(texture->format, &f)) return;
  const GLint internal =
      static_cast<GLint>(IsBlockFormat(texture->format) ? CompressedInternal(texture->format) : f.internal);
  for (int32_t level = texture->storedLevels; level < count; ++level)
    gl.TexImage2D(GL_TEXTURE_2D, level, internal, LevelSide(texture->width, level),
                  LevelSide(texture->height, level), 0, f.external, f.type, nullptr);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, count - 1);
  texture->storedLevels = count;
}

// A texture of `levels` levels (clamped to a full chain) whose storage the device allocates level by
// level, level 0 at once and the others as they are written or made: 32-bit for the formats of
// LookUpFormat, the S3TC format for block-compressed ones when compressed.
DeviceTexture* MakeTexture(int32_t width, int32_t height, int32_t format, int32_t levels, bool compressed) {
  DeviceGL_SetLastError(kErrorInvalidCall);
  FormatInfo f;
  if (!DeviceGL_HasContext() || !LookUpFormat(format, &f)) return nullptr;
  if (width < 1 || height < 1 || width > Device_GetMaxTextureSize() || height > Device_GetMaxTextureSize())
    return nullptr;
  levels = std::clamp(levels, 1, FullChain(width, height));
  ClearErrors();
  auto* texture = new DeviceTexture;
  gl.GenTextures(1, &texture->name);
  gl.ActiveTexture(kWorkUnit);
  gl.BindTexture(GL_TEXTURE_2D, texture->name);
  const GLint internal = static_cast<GLint>(compressed ? CompressedInternal(format) : f.internal);
  gl.TexImage2D(GL_TEXTURE_2D, 0, internal, width, height, 0, f.external, f.type, nullptr);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  gl.BindTexture(GL_TEXTURE_2D, 0);
  uint32_t error = TakeError();
  DeviceGL_SetLastError(error);
  if (error != 0) {
    gl.DeleteTextures(1, &texture->name);
    delete texture;
    return nullptr;
  }
  texture->width = width;
  texture->height = height;
  texture->format = compressed ? format : f.internal == GL_RGBA8 ? kFormatARGB8 : format;
  texture->levels = levels;
  texture->level = {false, f.depth, f.stencil, false, texture->name, width, height, 0, texture->format};
  texture->level.texture = texture;
  return texture;
}

}  // namespace

void DeviceGL_AllowCompressedTextures(bool allowed) { g_CompressedAllowed = allowed; }

DeviceTexture* Device_CreateTexture(int32_t width, int32_t height, int32_t format, int32_t levels) {
  return MakeTexture(width, height, format, levels, false);
}

bool Device_CanSampleCompressed(int32_t format) {
  return DeviceGL_HasContext() && DeviceGL_HasS3TC() && g_CompressedAllowed &&
         (format == kFormatDXT1 || format == kFormatDXT3 || format == kFormatDXT5);
}

DeviceTexture* Device_CreateCompressedTexture(int32_t width, int32_t height, int32_t format, int32_t levels) {
  if (!Device_CanSampleCompressed(format)) {
    DeviceGL_SetLastError(kErrorInvalidCall);
    return nullptr;
  }
  return MakeTexture(width, height, format, levels, true);
}

int32_t Device_GetTextureLevels(const DeviceTexture* texture) { return texture != nullptr ? texture->levels : 0; }

bool Device_UpdateCompressedLevel(DeviceTexture* texture, int32_t level, const void* data, uint32_t bytes) {
  if (!DeviceGL_HasContext() || texture == nullptr || data == nullptr || !IsBlockFormat(texture->format) || level < 0 ||
      level >= texture->levels)
    return false;
  const int32_t w = LevelSide(texture->width, level), h = LevelSide(texture->height, level);
  const uint32_t blocks = static_cast<uint32_t>((w + 3) / 4) * static_cast<uint32_t>((h + 3) / 4);
  if (bytes != blocks * (texture->format == kFormatDXT1 ? 8u : 16u)) return false;
  if (!DeviceGL_MakeOwedLevels(texture)) return false;
  ClearErrors();
  gl.ActiveTexture(kWorkUnit);
  gl.BindTexture(GL_TEXTURE_2D, texture->name);
  StoreLevels(texture, level + 1);
  gl.CompressedTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, w, h, CompressedInternal(texture->format),
                             static_cast<GLsizei>(bytes), data);
  gl.BindTexture(GL_TEXTURE_2D, 0);
  return TakeError() == 0;
}

bool Device_UpdateTextureLevel(DeviceTexture* texture, int32_t level, const void* pixels) {
  FormatInfo f;
  if (!DeviceGL_HasContext() || texture == nullptr || pixels == nullptr || IsBlockFormat(texture->format) ||
      !LookUpFormat(texture->format, &f) || level < 0 || level >= texture->levels)
    return false;
  if (!DeviceGL_MakeOwedLevels(texture)) return false;
  ClearErrors();
  gl.ActiveTexture(kWorkUnit);
  gl.BindTexture(GL_TEXTURE_2D, texture->name);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  StoreLevels(texture, level + 1);
  gl.TexSubImage2D(GL_TEXTURE_2D, level, 0, 0, LevelSide(texture->width, level), LevelSide(texture->height, level),
                   f.external, f.type, pixels);
  gl.BindTexture(GL_TEXTURE_2D, 0);
  return TakeError() == 0;
}

bool Device_GenerateLevels(DeviceTexture* texture, int32_t from) {
  if (!DeviceGL_HasContext() || texture == nullptr || from < 0 || from >= texture->levels) return false;
  // Drawing samples level 0 alone (the filters are point or linear, never between levels), so the levels
  // are made when something first needs them rather than for every page at load.
  if (!DeviceGL_MakeOwedLevels(texture)) return false;
  if (from < texture->levels - 1) texture->levelsOwedFrom = from;
  return true;
}

bool DeviceGL_MakeOwedLevels(DeviceTexture* texture) {
  if (texture == nullptr || texture->levelsOwedFrom < 0) return true;
  const int32_t from = texture->levelsOwedFrom;
  texture->levelsOwedFrom = -1;
  if (!DeviceGL_HasContext()) return false;
  ClearErrors();
  gl.ActiveTexture(kWorkUnit);
  gl.BindTexture(GL_TEXTURE_2D, texture->name);
  // Generation gives the levels below the base level storage and fills them from it.
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, texture->levels - 1);
  texture->storedLevels = texture->levels;
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, from);
  gl.GenerateMipmap(GL_TEXTURE_2D);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  gl.BindTexture(GL_TEXTURE_2D, 0);
  return TakeError() == 0;
}

void Device_ReleaseTexture(DeviceTexture* texture) {
  if (texture == nullptr) return;
  if (DeviceGL_HasContext()) {
    Unbind(&texture->level);
    DeviceGL_ForgetTexture(texture);
    gl.DeleteTextures(1, &texture->name);
  }
  delete texture;
}

bool Device_UpdateTexture(DeviceTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                          const void* pixels, int32_t pitch) {
  FormatInfo f;
  if (!DeviceGL_HasContext() || texture == nullptr || pixels == nullptr || IsBlockFormat(texture->format) ||
      !LookUpFormat(texture->format, &f))
    return false;
  if (!InsideSurface(&texture->level, x, y, width, height) || pitch < width * f.bytes || pitch % f.bytes != 0)
    return false;
  if (!DeviceGL_MakeOwedLevels(texture)) return false;
  ClearErrors();
  gl.ActiveTexture(kWorkUnit);
  gl.BindTexture(GL_TEXTURE_2D, texture->name);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.PixelStorei(GL_UNPACK_ROW_LENGTH, pitch / f.bytes);
  gl.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, f.external, f.type, pixels);
  gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  gl.BindTexture(GL_TEXTURE_2D, 0);
  return TakeError() == 0;
}

DeviceSurface* Device_GetTextureSurface(DeviceTexture* texture) {
  return texture != nullptr ? &texture->level : nullptr;
}

DeviceSurface* Device_CreateRenderTarget(int32_t width, int32_t height, int32_t format, int32_t samples) {
  return CreateSurface(width, height, format, samples, false);
}

DeviceSurface* Device_CreateDepthStencilSurface(int32_t width, int32_t height, int32_t format, int32_t samples) {
  return CreateSurface(width, height, format, samples, true);
}

void Device_ReleaseSurface(DeviceSurface* surface) {
  if (surface == nullptr || !surface->owned) return;
  if (DeviceGL_HasContext()) {
    Unbind(surface);
    gl.DeleteRenderbuffers(1, &surface->name);
  }
  delete surface;
}

int32_t Device_GetSurfaceWidth(const DeviceSurface* surface) { return surface != nullptr ? surface->width : 0; }
int32_t Device_GetSurfaceHeight(const DeviceSurface* surface) { return surface != nullptr ? surface->height : 0; }

bool Device_SetRenderTarget(int32_t slot, DeviceSurface* surface) {
  if (!Device_Exists() || slot < 0 || slot > 3 || (slot == 0 && surface == nullptr)) return false;
  if (surface != nullptr && (surface->depth || IsBlockFormat(surface->format))) return false;
  TargetState& t = g_Targets;
  t.colour[slot] = surface;
  t.applied = false;
  if (slot == 0) Device_SetViewport(0, 0, surface->width, surface->height, 0.0f, 1.0f);
  return true;
}

DeviceSurface* Device_GetRenderTarget(int32_t slot) {
  return slot >= 0 && slot < 4 && Device_Exists() ? g_Targets.colour[slot] : nullptr;
}

bool Device_SetDepthStencilSurface(DeviceSurface* surface) {
  if (!Device_Exists() || (surface != nullptr && !surface->depth)) return false;
  g_Targets.depth = surface;
  g_Targets.applied = false;
  return true;
}

DeviceSurface* Device_GetDepthStencilSurface() { return Device_Exists() ? g_Targets.depth : nullptr; }

DeviceSurface* Device_GetBackBuffer() { return Device_Exists() ? &g_Targets.backColour : nullptr; }

bool Device_StretchRect(DeviceSurface* source, const int32_t sourceRect[4], DeviceSurface* dest,
                        const int32_t destRect[4], bool linear) {
  if (!Device_Exists() || source == nullptr || dest == nullptr || source->depth || dest->depth) return false;
  const int32_t* s = sourceRect;
  const int32_t* d = destRect;
  if (!InsideSurface(source, s[0], s[1], s[2], s[3]) || !InsideSurface(dest, d[0], d[1], d[2], d[3])) return false;
  bool sameSize = s[2] == d[2] && s[3] == d[3];
  // Multisampled images copy only at their own size; a scaled copy from one resolves it first.
  if (dest->samples > 0 && (!sameSize || source->samples != dest->samples)) return false;
  TargetState& t = g_Targets;
  const bool whole = sameSize && s[0] == 0 && s[1] == 0 && d[0] == 0 && d[1] == 0 && s[2] == source->width &&
                     s[3] == source->height;
  if (g_Alias.colour != nullptr) {
    if (dest == &t.backColour && source == g_Alias.colour && whole) {
      // The back buffer holds these pixels already (in the window, when that is the alias's home). The copy
      // ends what the alias was armed for.
      g_Alias.armed = false;
      if (g_Alias.window) t.backInWindow = true;
      return true;
    }
    if (dest == &t.backColour || dest == g_Alias.colour)
      EndAlias();
    else if (source == g_Alias.colour)
      Refresh();
  }
  if (source == &t.backColour || dest == &t.backColour) BringBack();
  if (IsBlockFormat(dest->format)) return false;
  ClearErrors();
  // Blocks cannot be copied by a blit: a block-compressed source is copied from a 32-bit copy of itself.
  DeviceSurface decoded;
  if (IsBlockFormat(source->format)) {
    std::vector<uint8_t> pixels;
    if (!ReadCompressed(source, &pixels)) return false;
    decoded = {false, false, false, false, 0, source->width, source->height, 0, kFormatARGB8};
    gl.GenTextures(1, &decoded.name);
    gl.BindTexture(GL_TEXTURE_2D, decoded.name);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, decoded.width, decoded.height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                  pixels.data());
    gl.BindTexture(GL_TEXTURE_2D, 0);
    source = &decoded;
  }
  gl.Disable(GL_SCISSOR_TEST);
  GLuint resolvedName = 0;
  if (source->samples > 0 && !sameSize) {
    DeviceSurface resolved = {true, false, false, false, 0, s[2], s[3], 0, source->format};
    FormatInfo f;
    LookUpFormat(source->format, &f);
    resolved.name = resolvedName = DeviceGL_MakeRenderbuffer(f.internal, 0, s[2], s[3]);
    BindCopy(GL_READ_FRAMEBUFFER, &t.readCopy, source);
    BindCopy(GL_DRAW_FRAMEBUFFER, &t.drawCopy, &resolved);
    gl.BlitFramebuffer(s[0], s[1], s[0] + s[2], s[1] + s[3], 0, 0, s[2], s[3], GL_COLOR_BUFFER_BIT, GL_NEAREST);
    BindCopy(GL_READ_FRAMEBUFFER, &t.readCopy, &resolved);
    BindCopy(GL_DRAW_FRAMEBUFFER, &t.drawCopy, dest);
    gl.BlitFramebuffer(0, 0, s[2], s[3], d[0], d[1], d[0] + d[2], d[1] + d[3], GL_COLOR_BUFFER_BIT,
                       linear ? GL_LINEAR : GL_NEAREST);
  } else {
    BindCopy(GL_READ_FRAMEBUFFER, &t.readCopy, source);
    BindCopy(GL_DRAW_FRAMEBUFFER, &t.drawCopy, dest);
    gl.BlitFramebuffer(s[0], s[1], s[0] + s[2], s[1] + s[3], d[0], d[1], d[0] + d[2], d[1] + d[3], GL_COLOR_BUFFER_BIT,
                       linear && !sameSize ? GL_LINEAR : GL_NEAREST);
  }
  bool ok = TakeError() == 0;
  EndCopy();
  if (resolvedName != 0) gl.DeleteRenderbuffers(1, &resolvedName);
  if (source == &decoded) gl.DeleteTextures(1, &decoded.name);
  if (ok && dest == &t.backColour && whole && FitsBackBuffer(source, nullptr)) g_Alias.colour = source;
  return ok;
}

bool Device_AliasBackBuffer(DeviceSurface* colour, DeviceSurface* depth) {
  Alias& a = g_Alias;
  if (!Device_Exists() || colour == nullptr || depth == nullptr || !FitsBackBuffer(colour, depth)) return false;
  // With no surface aliased, a window that keeps its pixels takes them from the surface itself, so that a
  // surface's first frame too is drawn straight into the window (not into the surface, then copied onto
  // the back buffer and from there into the window). The back buffer's own pixels come back out of the
  // window first.
  if (a.colour == nullptr && g_Targets.drawnWithDepth != colour && DeviceGL_WindowKeepsBackBuffer()) {
    TargetState& t = g_Targets;
    BringBack();
    if (colour->renderbuffer && !colour->drawn) {
      // Nothing has been drawn into the surface yet: the window takes its blank pixels from a clear, not from
      // a copy a software rasteriser would first build a program for.
      gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
      gl.Disable(GL_SCISSOR_TEST);
      gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
      gl.Clear(GL_COLOR_BUFFER_BIT);
      DeviceGL_RestoreWriteMasks();
      Targets_Invalidate();
    } else {
      BindCopy(GL_READ_FRAMEBUFFER, &t.readCopy, colour);
      FlipBlit(t.readCopy, 0, colour->width, colour->height);
      EndCopy();
    }
    a.colour = colour;
    a.window = true;
  }
  if (a.colour != colour) return false;
  if (a.armed) return a.depth == depth;
  // A surface drawn with depth or stencil is aliased in the back buffer, which has them.
  if (a.window || (a.depth == nullptr && g_Targets.drawnWithDepth != colour && DeviceGL_WindowKeepsBackBuffer())) {
    // The window takes the surface's pixels once (the back buffer holds them); its depth stays its own.
    if (!a.window) {
      FlipBlit(g_Targets.backFrameBuffer, 0, colour->width, colour->height);
      a.window = true;
    }
    a.depth = depth;
    a.armed = true;
    g_Targets.applied = false;
    return true;
  }
  if (a.depth != depth) {
    // The back buffer's depth and stencil take the surface's (its colour already matches); a stale alias
    // of another depth surface gives that one its pixels first.
    if (a.depth != nullptr) Refresh();
    BlitWithBackBuffer(true, colour, depth, DepthBits(depth));
    a.depth = depth;
  }
  a.armed = true;
  g_Targets.applied = false;
  return true;
}

void Device_EndAlias() { Targets_EndAlias(); }

bool Device_BackBufferAliased() { return g_Alias.colour != nullptr; }

bool Device_ReadSurface(DeviceSurface* surface, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out) {
  if (!Device_Exists() || surface == nullptr || surface->depth || out == nullptr) return false;
  if (!InsideSurface(surface, x, y, width, height)) return false;
  if (surface == g_Alias.colour) Refresh();
  TargetState& t = g_Targets;
  ClearErrors();
  if (IsBlockFormat(surface->format)) {
    std::vector<uint8_t> pixels;
    if (!ReadCompressed(surface, &pixels)) return false;
    for (int32_t row = 0; row < height; ++row)
      std::copy_n(pixels.data() + (static_cast<size_t>(y + row) * surface->width + x) * 4,
                  static_cast<size_t>(width) * 4, out + static_cast<size_t>(row) * width * 4);
    return true;
  }
  DeviceSurface resolved;
  DeviceSurface* from = surface;
  if (surface->samples > 0) {
    // Multisampled pixels are read from a single-sample copy of the rectangle.
    resolved = {true, false, false, false, 0, width, height, 0, kFormatARGB8};
    resolved.name = DeviceGL_MakeRenderbuffer(GL_RGBA8, 0, width, height);
    gl.Disable(GL_SCISSOR_TEST);
    BindCopy(GL_READ_FRAMEBUFFER, &t.readCopy, surface);
    BindCopy(GL_DRAW_FRAMEBUFFER, &t.drawCopy, &resolved);
    gl.BlitFramebuffer(x, y, x + width, y + height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    from = &resolved;
    x = y = 0;
  }
  BindCopy(GL_READ_FRAMEBUFFER, &t.readCopy, from);
  gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
  gl.ReadPixels(x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, out);
  bool ok = TakeError() == 0;
  EndCopy();
  if (from == &resolved) gl.DeleteRenderbuffers(1, &resolved.name);
  return ok;
}

int32_t Device_GetMaxTextureSize() {
  if (!DeviceGL_HasContext()) return 0;
  GLint size = 0;
  gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  return size;
}
