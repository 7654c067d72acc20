// What the OpenGL device's parts share about textures and drawing targets: the records behind the
// device's texture and surface handles, and the framebuffer that drawing and clears go to.
#pragma once

#include <cstdint>

#include "Files/Graphics_API/Linux/GraphicsAPI_GLFunctions.h"

struct DeviceTexture;

struct DeviceSurface {
  bool renderbuffer = false;  // a renderbuffer; else a texture's level 0
  bool depth = false;         // a depth or depth-stencil image
  bool stencil = false;       // it has stencil bits
  bool owned = false;         // made by Device_CreateRenderTarget or Device_CreateDepthStencilSurface
  GLuint name = 0;            // the renderbuffer or texture
  int32_t width = 0, height = 0, samples = 0, format = 0;
  mutable bool drawn = false;  // it has been where drawing, a clear or a copy could change it
  DeviceTexture* texture = nullptr;  // the texture whose level 0 this is, else none
};

struct DeviceTexture {
  GLuint name = 0;
  int32_t width = 0, height = 0, format = 0;  // a block-compressed texture keeps its DXT format
  int32_t levels = 1;
  // Levels below this one are still to be made from it (-1: none are owed). Device_GenerateLevels only
  // records the debt, so a texture that nothing samples below level 0 never pays for its chain.
  int32_t levelsOwedFrom = -1;
  int32_t storedLevels = 1;  // levels given storage: the others get it when written or made
  DeviceSurface level;  // level 0 as a surface
};

// Makes the levels a texture still owes from its own (nothing when it owes none): before anything changes
// one of its levels, so the chain stays the one made from the pixels it was given, and before anything reads
// a level below 0. False when the device fails.
bool DeviceGL_MakeOwedLevels(DeviceTexture* texture);

// A renderbuffer of the format and size, multisampled when samples is above 0.
GLuint DeviceGL_MakeRenderbuffer(GLenum internal, int32_t samples, int32_t width, int32_t height);

// Called by the back buffer's creation: the back buffer's framebuffer and its two renderbuffers. The
// targets that named the back buffer go on naming it.
void Targets_SetBackBuffer(GLuint frameBuffer, GLuint colour, GLuint depth, int32_t width, int32_t height,
                           int32_t samples, int32_t depthFormat);
// The device is reset: slot 0 is the back buffer with its depth surface again, the other slots empty.
void Targets_Reset();
// Binds the framebuffer of the current targets for drawing; false when they cannot be drawn into (the
// draw or clear is then skipped).
bool Targets_Apply();
// Something bound another framebuffer: the next Targets_Apply binds again.
void Targets_Invalidate();
// Targets_Apply before a draw or clear: the back buffer drawn into as itself no longer holds an aliased
// surface's pixels (the surface gets them back first); drawn into standing in for the surface, it holds
// newer ones than the surface's own images.
bool Targets_ApplyForDrawing();
// The frame's drawing aimed at the aliased surface is over: further drawing at it goes to its own images.
void Targets_DisarmAlias();
// The aliased surface gets its pixels back and the back buffer is on its own (before the back buffer goes).
void Targets_EndAlias();
// Whether drawing goes into the window standing in for an aliased surface (rows turned over, no depth).
bool Targets_DrawingIntoWindow();
// The back buffer's pixels may be the window's (after a present of an alias living there): they come back.
void Targets_BringBackFromWindow();
// An aliased surface whose pixels live in the window takes them back (before the window is drawn over).
void Targets_LeaveWindow();
// The same, for a draw that tests depth or stencil: that surface is aliased in the back buffer from now on.
void Targets_LeaveWindowForDepth();
bool Targets_BackBufferInWindow();
// Clears the depth and stencil bits of the mask in the depth surface of an alias living in the window,
// inside the rectangle (when that surface is next used).
void Targets_ClearAliasDepth(GLbitfield mask, const int32_t rect[4], float z, int32_t stencil);
// The depth surface drawn with now has stencil bits.
bool Targets_HaveStencil();
// Deletes the framebuffers of the targets and the copies (the device is released).
void Targets_Release();
// The device's side: whether a GL context exists to delete names in; the error Device_GetLastError reports;
// a texture about to go is taken off every stage it is bound to.
bool DeviceGL_HasContext();
void DeviceGL_SetLastError(uint32_t error);
void DeviceGL_ForgetTexture(const DeviceTexture* texture);
// The colour, depth and stencil write masks go back to the render states'.
void DeviceGL_RestoreWriteMasks();
// Drawing goes into the window's framebuffer (rows bottom to top): clip space, viewport and scissor
// rectangles and the front faces turn over; false puts them back.
void DeviceGL_SetFlipped(bool flipped);
// Whether the window can hold the back buffer between presents: it keeps its pixels through a swap, has
// 8 bits in each channel, is the back buffer's size and cannot be resized, and the back buffer is
// single-sampled.
bool DeviceGL_WindowKeepsBackBuffer();
// Tests turn the window's part off (and on again) to see the back buffer hold an alias as on a display.
void DeviceGL_AllowWindowAlias(bool allowed);
// Whether the context offers DXT textures; tests turn their use off (and on again) to see the textures made
// where it does not.
bool DeviceGL_HasS3TC();
void DeviceGL_AllowCompressedTextures(bool allowed);
