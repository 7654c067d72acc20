// Device textures: every texture of the system as a record around one device texture with the CPU copy of
// its pixels and, for render targets, the surfaces drawing goes to; making them (empty, from 32-bit pixels,
// from a "RAW " block or from an image file), uploading, binding to stages with the swap count the overlay
// shows, and the render-target stack that surfaces push and pop.
//
// Every texture is written from its CPU copy (the managed pool), but for DXT images kept compressed, which
// have none. A texture made from an image file has a full chain of levels (made by the device from the
// image's own, a DDS file's levels kept); the others have one. A texture made for drawing is rounded up to
// powers of two of at most 4096 a side; a render target keeps its exact size and is multisampled with
// g_AntialiasLevel, its samples resolved into the texture when it is next sampled.
#pragma once

#include <cstdint>

struct DeviceTexture;
struct DeviceSurface;

// Format types of the records (any other value is taken as the device's format number itself).
constexpr uint32_t kTextureFormatNone = 0, kTextureFormatARGB8 = 6, kTextureFormatD32 = 7, kTextureFormatD24S8 = 8,
                   kTextureFormatR16F = 9, kTextureFormatR32F = 10, kTextureFormatARGB4 = 11;
// Record flags.
constexpr uint32_t kTextureNeedsResolve = 1, kTexturePoolDefault = 8, kTexturePoolManaged = 0x10;

struct CDeviceTexture {
  uint32_t formatType;
  uint32_t size;                 // bits 0..12 width - 1, 13..25 height - 1, 26..31 levels - 1
  uint32_t flags;                // kTextureNeedsResolve, kTexturePoolDefault, kTexturePoolManaged
  DeviceTexture* texture;        // null for data that could not be read (binding it unbinds the stage)
  DeviceSurface* renderSurface;  // what drawing targets: a render target's own, else the texture's level 0
  DeviceSurface* depthSurface;   // a render target's own depth-stencil surface
  uint8_t* pixelBlock;           // tracked block
  uint8_t* pixels;               // the CPU copy inside it, 16-byte aligned; rows width x 4 bytes apart
  CDeviceTexture* next;          // every live record, newest first
};

// What the creation operations tell their caller about the image.
struct TextureInformation {
  int32_t width, height;
  int32_t bits;        // 32 or 16 for pixels and "RAW " blocks; the image's depth for decoded data
  int32_t mipLevels;   // 0 for pixels and "RAW " blocks
  int32_t formatType;  // the record's format type
  int32_t resourceType;
  int32_t fileFormat;
};

struct RenderTargetEntry {
  DeviceSurface* targets[4];
  DeviceSurface* depthSurface;
  CDeviceTexture* records[4];
};

extern CDeviceTexture* g_BoundRenderTargets[4];
extern RenderTargetEntry g_RenderTargetStack[8];
extern int32_t g_RenderTargetTop;
extern DeviceTexture* g_LastBoundTexture;
// The stage the batcher binds its texture to (shaders may move it).
extern int32_t g_BaseTextureStage;
// Texture changes this frame; the frame start zeroes it.
extern int32_t g_TextureSwaps;

int32_t GR_Texture_GetMaxSize();
// The smallest power of two at least size, 1 for sizes below 1 and at most GR_Texture_GetMaxSize().
int32_t GR_D3D_RoundTextureSize(int32_t size);
int32_t GR_D3D_TextureWidth(const CDeviceTexture* record);
int32_t GR_D3D_TextureHeight(const CDeviceTexture* record);

// Null when the device cannot make it: the console then has "CreateTexture failed - %08x\n". A render
// target exists only when its texture, its own render surface and its depth-stencil surface all do.
CDeviceTexture* GR_D3D_CreateTexture(int32_t width, int32_t height, int32_t levels, bool renderTarget,
                                     uint32_t formatType);
// A texture of the rounded size with the pixels (width x height, rows width x 4 bytes apart) uploaded.
CDeviceTexture* GR_D3D_CreateTextureFromPixels(const uint32_t* pixels, int32_t width, int32_t height,
                                               TextureInformation* info);
// A "RAW " block (32-bit R, G, B, A or 16-bit 4-bit-channel pixels; null for another type or a block
// shorter than its pixels) or an image file of any kind Image_DecodeAny reads: an exact-size A8R8G8B8
// texture of the image, or for DXT1, DXT3 and DXT5 files, where the device samples them, a texture of the
// file's own blocks (format type 1, 3 or 5) whatever format type is asked for. Data of another kind, or
// that does not decode, gives a record without a device texture and a console line. The information gets
// the image's size, the levels the file holds and its kind's number. The data is read, never changed, and
// never past length.
CDeviceTexture* GR_D3D_CreateTextureFromData(const uint8_t* data, uint32_t length, TextureInformation* info,
                                             uint32_t formatType);
// A texture made from image index of the runner's built-in image table (VCL_GetResourceImage; it keeps its
// own format); past the count the texture maker gets no data, which gives a record without a device texture.
CDeviceTexture* VCL_LoadResourceImage(int32_t index);
// Records: an empty one of that size with its CPU copy, and one around an existing device texture (which
// it then owns) with none.
CDeviceTexture* GR_D3D_TextureRecordInit(int32_t width, int32_t height, int32_t levels);
CDeviceTexture* GR_D3D_TextureRecordInitFrom(DeviceTexture* texture, int32_t width, int32_t height, int32_t levels,
                                             uint32_t formatType);
void GR_D3D_FreeTexture(CDeviceTexture* record);
// Copies width x height pixels (rows width x 4 bytes apart; 16-bit ones packed for type 11) into the CPU
// copy, as much as fits the record, and writes the whole CPU copy to the device texture.
bool GR_D3D_UploadTexture(CDeviceTexture* record, int32_t level, int32_t width, int32_t height, const void* pixels);
// Writes the part of the CPU copy inside the rectangle to the device texture (the glyph cache draws into
// the CPU copy first). True when there is nothing to do.
bool GR_D3D_UploadTextureRect(CDeviceTexture* record, int32_t x, int32_t y, int32_t width, int32_t height);
// Binds to stages 0..8 (null unbinds); a render target drawn into is resolved first.
void GR_D3D_SetTexture(int32_t stage, CDeviceTexture* record);
void GR_D3D_ResolveRenderTarget(CDeviceTexture* record);
// Slot 0..g_MaxRenderTargets - 1; slot 0 also takes the record's depth-stencil surface.
bool GR_D3D_SetRenderTarget(int32_t slot, CDeviceTexture* record);
// Remembers the current targets (at most 8 deep); pop restores them.
bool GR_D3D_PushRenderTarget();
bool GR_D3D_PopRenderTarget();
void GR_D3D_PopAllRenderTargets();
// Empties the stack without restoring anything.
void GR_D3D_DropRenderTargets();
