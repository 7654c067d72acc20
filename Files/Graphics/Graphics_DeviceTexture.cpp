// Device texture records over the device layer: creation, the CPU copy and uploads from it, binding with
// the swap count, resolving render targets, and the render-target stack.
#include "Files/Graphics/Graphics_DeviceTexture.h"

#include <algorithm>
#include <cstring>

#include "Files/Base/VCL.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Image.h"
#include "Files/Graphics_API/GraphicsAPI_Device.h"
#include "Platform/MemoryManager.h"

// Keeps every texture as a record that pairs a device texture with a CPU copy of its pixels, so
// creation and uploads go through the same two steps: pixels are copied into the CPU copy, then
// that copy is written to the device. Image data takes a path by its kind (raw block, DDS or other
// image) and ends in a record on one linked list. Binding a record to a stage first resolves it if
// it was a render target since its last resolve. The bound targets, the target stack and the last
// bound texture hold plain pointers to records and surfaces, so freeing a record must clear them
// first.
int32_t g_BaseTextureStage = 0;
int32_t g_TextureSwaps = 0;
// The device only knows surfaces, so the record behind each bound slot is remembered here; pushing
// saves it and popping puts it back.
CDeviceTexture* g_BoundRenderTargets[4];
RenderTargetEntry g_RenderTargetStack[8];
int32_t g_RenderTargetTop = 0;
// Compared by address when a texture is bound, and shared by all stages, so it tells whether the
// texture changed, not which stage holds it.
DeviceTexture* g_LastBoundTexture = nullptr;

namespace {

constexpr int32_t kMaxTextureSize = 4096;
// The packed size word holds 13 bits a side.
constexpr int32_t kLargestRecordSide = 8192;
constexpr uint32_t kRawMagic = 0x20574152;  // "RAW "
// The resource type the information reports for images, and the number of each file kind.
constexpr int32_t kResourceTexture = 3;

int32_t FileFormat(ImageKind kind) {
  switch (kind) {
    case ImageKind::Bmp:
      return 0;
    case ImageKind::Jpeg:
      return 1;
    case ImageKind::Tga:
      return 2;
    case ImageKind::Png:
      return 3;
    case ImageKind::Dds:
      return 4;
    case ImageKind::Pnm:
      return 5;
    case ImageKind::Dib:
      return 6;
    case ImageKind::Hdr:
      return 7;
    case ImageKind::Pfm:
      return 8;
    default:
      return 9;  // GIF, and data of no kind
  }
}

// Head of the list linked through each record's next. A new record goes in at the front and leaves
// when it is freed.
CDeviceTexture* g_TextureList = nullptr;

// Every value from 0 to 11 is one of the record's own types, so a device format can be given by
// its own number only when that number is 12 or more; 1, for example, means DXT1 here.
int32_t DeviceFormat(uint32_t type) {
  switch (type) {
    case kTextureFormatNone:
      return -1;
    case 1:
      return kFormatDXT1;
    case 2:
      return kFormatDXT2;
    case 3:
      return kFormatDXT3;
    case 4:
      return kFormatDXT4;
    case 5:
      return kFormatDXT5;
    case kTextureFormatARGB8:
      return kFormatARGB8;
    case kTextureFormatD32:
      return kFormatD32;
    case kTextureFormatD24S8:
      return kFormatD24S8;
    case kTextureFormatR16F:
      return kFormatR16F;
    case kTextureFormatR32F:
      return kFormatR32F;
    case kTextureFormatARGB4:
      return kFormatARGB4;
    default:
      return static_cast<int32_t>(type);
  }
}

// Bytes per pixel of the CPU copy's rows: packed 16-bit pixels for type 11, four bytes for every other.
int32_t CpuBytes(const CDeviceTexture* record) { return record->formatType == kTextureFormatARGB4 ? 2 : 4; }

// Each side is stored less one so that 8192 fits 13 bits, and a level count of 0 is stored like 1.
// A 256 x 128 texture with one level packs to 255 | 127 << 13 = 1040639. Sides below 1 or above
// 8192 would spill into the neighbouring fields, so they must be ruled out before this is called.
uint32_t PackSize(int32_t width, int32_t height, int32_t levels) {
  return static_cast<uint32_t>(width - 1) | static_cast<uint32_t>(height - 1) << 13 |
         static_cast<uint32_t>(std::max(levels, 1) - 1) << 26;
}

CDeviceTexture* NewRecord(int32_t width, int32_t height, int32_t levels) {
  // Only size and next are set here. The rest must start zeroed, because a null pixels pointer is
  // what tells CopyIntoCpu that there is no CPU copy yet.
  auto* record = static_cast<CDeviceTexture*>(MEM_ALLOC(sizeof(CDeviceTexture), true));
  record->size = PackSize(width, height, levels);
  record->next = g_TextureList;
  g_TextureList = record;
  return record;
}

void MakeCpuCopy(CDeviceTexture* record) {
  // Four bytes a pixel are reserved even for 16-bit types, which then use half of it. The 16 extra
  // bytes leave room to move the start up to an aligned address. At the largest record, 8192 x
  // 8192, the sum is still far below the 32-bit limit.
  uint32_t bytes =
      static_cast<uint32_t>(GR_D3D_TextureWidth(record)) * static_cast<uint32_t>(GR_D3D_TextureHeight(record)) * 4 + 16;
  record->pixelBlock = static_cast<uint8_t*>(MEM_ALLOC(bytes, true));
  // Rounds up to the next multiple of 16: a block at an address ending in 0x08 gives pixels at one
  // ending in 0x10. Only pixelBlock may be handed to the memory manager for freeing, as pixels can
  // point inside the block.
  record->pixels = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(record->pixelBlock) + 15) & ~uintptr_t{15});
}

void Failed(uint32_t code) { g_Console->Output("CreateTexture failed - %08x\n", code); }

// How a source row becomes a row of the CPU copy.
enum class Conversion { None, SwapRedBlue, ReverseNibbles };

// Copies width x height source pixels (rows width x bytes apart) into the CPU copy, only as much as fits it.
void CopyIntoCpu(CDeviceTexture* record, int32_t width, int32_t height, const uint8_t* source, Conversion conversion) {
  // Records made around an existing device texture, and render targets, start without a CPU copy
  // and get it on their first copy.
  if (record->pixels == nullptr) MakeCpuCopy(record);
  int32_t bytes = CpuBytes(record);
  int32_t recordWidth = GR_D3D_TextureWidth(record);
  // Taking the smaller of both sizes cuts off what lies beyond the record. Where the source is
  // smaller, the rest of the record keeps what it held.
  int32_t columns = std::min(width, recordWidth), rows = std::min(height, GR_D3D_TextureHeight(record));
  if (columns <= 0 || rows <= 0 || source == nullptr) return;
  for (int32_t y = 0; y < rows; ++y) {
    // Source rows are spaced by the source's full width and target rows by the record's, even when
    // columns are cut. For a 100-pixel-wide image in a 128-pixel-wide record with 4 bytes a pixel,
    // row 1 is read at byte 400 and written at byte 512.
    const uint8_t* from = source + static_cast<size_t>(y) * static_cast<size_t>(width) * bytes;
    uint8_t* to = record->pixels + static_cast<size_t>(y) * static_cast<size_t>(recordWidth) * bytes;
    if (conversion == Conversion::None) {
      std::memcpy(to, from, static_cast<size_t>(columns) * bytes);
    } else if (conversion == Conversion::SwapRedBlue) {
      for (int32_t x = 0; x < columns; ++x, from += 4, to += 4) {
        // R, G, B, A bytes become B, G, R, A, which is how a 32-bit ARGB pixel lies in
        // little-endian memory.
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
        to[3] = from[3];
      }
    } else {
      for (int32_t x = 0; x < columns; ++x, from += 2, to += 2) {
        uint16_t v = static_cast<uint16_t>(from[0] | from[1] << 8);
        // Reverses the order of the four channels: 0x1234 becomes 0x4321, so R, G, B, A from the
        // lowest nibble up turns into the order with alpha lowest moved to the other end.
        uint16_t r = static_cast<uint16_t>((v & 0xF) << 12 | (v >> 4 & 0xF) << 8 | (v >> 8 & 0xF) << 4 | v >> 12);
        to[0] = static_cast<uint8_t>(r);
        to[1] = static_cast<uint8_t>(r >> 8);
      }
    }
  }
}

// Writes the whole CPU copy to the device texture.
bool WriteDevice(CDeviceTexture* record) {
  // Records for unreadable data have no device texture and compressed ones have no CPU copy; both
  // give false here.
  if (record->texture == nullptr || record->pixels == nullptr) return false;
  int32_t width = GR_D3D_TextureWidth(record), height = GR_D3D_TextureHeight(record);
  return Device_UpdateTexture(record->texture, 0, 0, width, height, record->pixels, width * CpuBytes(record));
}

// Puts the value together byte by byte, lowest first, so the data needs no alignment and the
// host's byte order does not matter.
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The header is four 32-bit words: the magic, width, height and pixel type, with the pixels from
// byte 16. A 2 x 2 block of type 1 therefore needs 16 + 2 * 2 * 2 = 24 bytes. The size test
// multiplies in 64 bits so that large sides cannot wrap round and pass. Width and height are put
// in the information before the type is checked, so they can be filled in even when the result is
// null.
CDeviceTexture* FromRaw(const uint8_t* data, uint32_t length, TextureInformation* info) {
  if (length < 16) return nullptr;
  uint32_t width = ReadU32(data + 4), height = ReadU32(data + 8), type = ReadU32(data + 12);
  info->width = static_cast<int32_t>(width);
  info->height = static_cast<int32_t>(height);
  info->mipLevels = 0;
  info->resourceType = -1;
  if (type > 1) return nullptr;
  uint32_t bytes = type == 0 ? 4 : 2;
  info->bits = type == 0 ? 32 : 16;
  info->formatType = info->fileFormat = static_cast<int32_t>(type == 0 ? kTextureFormatARGB8 : kTextureFormatARGB4);
  // The pixels must lie inside the data.
  if (width < 1 || height < 1 || width > kImageMaxSide || height > kImageMaxSide ||
      16 + static_cast<uint64_t>(width) * height * bytes > length)
    return nullptr;
  // The record's sides are rounded to powers of two while the information keeps the block's own
  // size, so the two can differ: a 100 x 50 block lies in the top left of a 128 x 64 texture.
  CDeviceTexture* record = GR_D3D_CreateTexture(static_cast<int32_t>(width), static_cast<int32_t>(height), 0, false,
                                                static_cast<uint32_t>(info->formatType));
  if (record == nullptr) return nullptr;
  CopyIntoCpu(record, static_cast<int32_t>(width), static_cast<int32_t>(height), data + 16,
              type == 0 ? Conversion::SwapRedBlue : Conversion::ReverseNibbles);
  WriteDevice(record);
  return record;
}

// A texture of the decoded image at its own size (at most the largest side: what lies beyond is cut off) with
// a full chain of levels, level 0 written and the pixels kept as its CPU copy (the block is taken over).
// The levels below are left for the caller to fill.
CDeviceTexture* FromPixels(uint32_t* pixels, int32_t width, int32_t height, TextureInformation* info) {
  // Unlike textures made through GR_D3D_CreateTexture, the size is not rounded to a power of two,
  // only limited: 5000 x 100 becomes 4096 x 100.
  int32_t w = std::min(width, kMaxTextureSize), h = std::min(height, kMaxTextureSize);
  info->width = w;
  info->height = h;
  int32_t levels = Image_FullChainLevels(w, h);
  DeviceTexture* texture = Device_CreateTexture(w, h, kFormatARGB8, levels);
  // A failure is reported but a record is still made, so the result is never null. Callers have to
  // test its texture field before they fill further levels.
  if (texture == nullptr) Failed(Device_GetLastError());
  CDeviceTexture* record = GR_D3D_TextureRecordInitFrom(texture, w, h, levels, kTextureFormatARGB8);
  // The block can be taken over only if its rows are exactly as wide as the record's and it
  // already has the alignment pixels needs. In any other case it is copied and freed, so the
  // caller must not use it again either way.
  if (w == width && h == height && (reinterpret_cast<uintptr_t>(pixels) & 15) == 0) {
    // The decoded block becomes the CPU copy as it is.
    record->pixelBlock = reinterpret_cast<uint8_t*>(pixels);
    record->pixels = record->pixelBlock;
  } else {
    CopyIntoCpu(record, width, height, reinterpret_cast<uint8_t*>(pixels), Conversion::None);
    MemoryManager_Free(pixels);
  }
  WriteDevice(record);
  return record;
}

// The format type of a block layout the device can sample as it is, else 0 (the blocks are decoded).
uint32_t CompressedType(const DdsImage& dds) {
  uint32_t type = dds.layout == DdsLayout::Dxt1   ? 1
                  : dds.layout == DdsLayout::Dxt3 ? 3
                  : dds.layout == DdsLayout::Dxt5 ? 5
                                                  : 0;
  // An image above the size limit has to be cut down, which is done on decoded pixels, so its
  // blocks are not used as they are.
  if (type == 0 || dds.width > kMaxTextureSize || dds.height > kMaxTextureSize) return 0;
  return Device_CanSampleCompressed(DeviceFormat(type)) ? type : 0;
}

// A DDS image keeps the levels it holds; the rest of the chain is made from its last one. Its blocks stay
// compressed where the device samples them (and no CPU copy is kept); otherwise every level is decoded,
// written and freed in turn, level 0 staying as the CPU copy.
CDeviceTexture* FromDds(const DdsImage& dds, TextureInformation* info) {
  info->mipLevels = dds.levels;
  int32_t fileLevels = dds.levels;
  CDeviceTexture* record;
  if (uint32_t type = CompressedType(dds)) {
    info->width = dds.width;
    info->height = dds.height;
    // Bits a pixel of the blocks: DXT1 stores 4 x 4 pixels in 8 bytes, which is 4 bits each, while
    // DXT3 and DXT5 use 16 bytes, which is 8.
    info->bits = type == 1 ? 4 : 8;
    int32_t levels = Image_FullChainLevels(dds.width, dds.height);
    DeviceTexture* texture = Device_CreateCompressedTexture(dds.width, dds.height, DeviceFormat(type), levels);
    if (texture == nullptr) Failed(Device_GetLastError());
    for (int32_t i = 0; texture != nullptr && i < fileLevels; ++i)
      Device_UpdateCompressedLevel(texture, i, dds.level[i], dds.levelBytes[i]);
    record = GR_D3D_TextureRecordInitFrom(texture, dds.width, dds.height, levels, type);
  } else {
    int32_t w = 0, h = 0;
    uint32_t* pixels = DDS_DecodeLevel(dds, 0, &w, &h);
    record = FromPixels(pixels, w, h, info);
    // A cut-down image makes levels of its own.
    if (info->width != dds.width || info->height != dds.height) fileLevels = 1;
    // Level 0 was written by FromPixels, so this starts at 1. Each decoded level is freed straight
    // after its upload, since only level 0 is kept.
    for (int32_t i = 1; record->texture != nullptr && i < fileLevels; ++i) {
      uint32_t* level = DDS_DecodeLevel(dds, i, &w, &h);
      Device_UpdateTextureLevel(record->texture, i, level);
      MemoryManager_Free(level);
    }
  }
  // The second argument is the last level already filled. A file with 3 levels gives 2, so the
  // smaller ones are made from level 2.
  if (record->texture != nullptr) Device_GenerateLevels(record->texture, fileLevels - 1);
  return record;
}

// Always gives a record: data that cannot be used yields a 1 x 1 one with no device texture. The
// requested format type goes into the information and that fallback record, while decoded images
// become ARGB8 and compressed ones take the type of their blocks.
CDeviceTexture* FromImage(const uint8_t* data, uint32_t length, TextureInformation* info, uint32_t formatType) {
  ImageKind kind = Image_Sniff(data, length);
  *info = {0, 0, 32, 1, static_cast<int32_t>(formatType), kResourceTexture, FileFormat(kind)};
  if (kind == ImageKind::Dds) {
    DdsImage dds;
    if (DDS_Read(data, length, &dds)) return FromDds(dds, info);
    // A readable DDS header with a layout that is not handled names that layout here. Other DDS
    // failures go on to the general message about damaged data below.
    if (dds.unsupported[0] != '\0') {
      g_Console->Output("Texture data of %u bytes: the DDS layout %s is not supported\n", length, dds.unsupported);
      return GR_D3D_TextureRecordInitFrom(nullptr, 1, 1, 1, formatType);
    }
  } else {
    int32_t width = 0, height = 0;
    if (uint32_t* pixels = Image_DecodeAny(data, length, &width, &height)) {
      CDeviceTexture* record = FromPixels(pixels, width, height, info);
      if (record->texture != nullptr) Device_GenerateLevels(record->texture, 0);
      return record;
    }
  }
  if (kind == ImageKind::Unknown)
    g_Console->Output("Texture data of %u bytes is not an image in a format the runner reads\n", length);
  else
    g_Console->Output("Texture data of %u bytes: the %s image is damaged, cut short or too large\n", length,
                      Image_KindName(kind));
  return GR_D3D_TextureRecordInitFrom(nullptr, 1, 1, 1, formatType);
}

}  // namespace

int32_t GR_Texture_GetMaxSize() { return kMaxTextureSize; }

int32_t GR_D3D_RoundTextureSize(int32_t size) {
  // Doubling ends at the limit as well, so 100 gives 128 but 5000 gives 4096; the later copy then
  // cuts the image to fit.
  int32_t rounded = 1;
  while (rounded < size && rounded < kMaxTextureSize) rounded <<= 1;
  return rounded;
}

int32_t GR_D3D_TextureWidth(const CDeviceTexture* record) { return static_cast<int32_t>(record->size & 0x1FFF) + 1; }
int32_t GR_D3D_TextureHeight(const CDeviceTexture* record) {
  return static_cast<int32_t>(record->size >> 13 & 0x1FFF) + 1;
}

// The record has no device texture, so GR_D3D_UploadTexture fills its CPU copy but returns false.
CDeviceTexture* GR_D3D_TextureRecordInit(int32_t width, int32_t height, int32_t levels) {
  CDeviceTexture* record = NewRecord(width, height, levels);
  MakeCpuCopy(record);
  return record;
}

CDeviceTexture* GR_D3D_TextureRecordInitFrom(DeviceTexture* texture, int32_t width, int32_t height, int32_t levels,
                                             uint32_t formatType) {
  CDeviceTexture* record = NewRecord(width, height, levels);
  record->formatType = formatType;
  record->texture = texture;
  if (texture != nullptr) {
    record->renderSurface = Device_GetTextureSurface(texture);
    record->flags = g_ResourcePool == kPoolManaged ? kTexturePoolManaged : kTexturePoolDefault;
  }
  return record;
}

// The levels argument only goes into the record's size word and is not passed on to the device.
// Render targets get three objects: the texture that is sampled, a surface with g_AntialiasLevel
// that is drawn to, and a depth-stencil surface of the same size and level.
CDeviceTexture* GR_D3D_CreateTexture(int32_t width, int32_t height, int32_t levels, bool renderTarget,
                                     uint32_t formatType) {
  int32_t w = renderTarget ? width : GR_D3D_RoundTextureSize(width);
  int32_t h = renderTarget ? height : GR_D3D_RoundTextureSize(height);
  if (w < 1 || h < 1 || w > kLargestRecordSide || h > kLargestRecordSide) {
    Failed(kErrorInvalidCall);
    return nullptr;
  }
  int32_t format = DeviceFormat(formatType);
  DeviceTexture* texture = Device_CreateTexture(w, h, format);
  DeviceSurface* render = nullptr;
  DeviceSurface* depth = nullptr;
  if (texture != nullptr && renderTarget) {
    render = Device_CreateRenderTarget(w, h, format, g_AntialiasLevel);
    if (render != nullptr) depth = Device_CreateDepthStencilSurface(w, h, kFormatD24S8, g_AntialiasLevel);
  }
  if (texture == nullptr || (renderTarget && (render == nullptr || depth == nullptr))) {
    Failed(Device_GetLastError());
    // The depth surface needs no release: it is made last, so whenever this branch is reached it
    // is null.
    Device_ReleaseSurface(render);
    Device_ReleaseTexture(texture);
    return nullptr;
  }
  CDeviceTexture* record = NewRecord(w, h, levels);
  if (!renderTarget) MakeCpuCopy(record);  // a render target is written by drawing; an upload makes it one
  record->formatType = formatType;
  record->texture = texture;
  // An ordinary texture points at its own level 0 here. GR_D3D_ResolveRenderTarget relies on that
  // to see that there is nothing to copy.
  record->renderSurface = render != nullptr ? render : Device_GetTextureSurface(texture);
  record->depthSurface = depth;
  record->flags = renderTarget || g_ResourcePool != kPoolManaged ? kTexturePoolDefault : kTexturePoolManaged;
  return record;
}

CDeviceTexture* GR_D3D_CreateTextureFromPixels(const uint32_t* pixels, int32_t width, int32_t height,
                                               TextureInformation* info) {
  *info = {GR_D3D_RoundTextureSize(width), GR_D3D_RoundTextureSize(height), 32, 0, 6, -1, 6};
  CDeviceTexture* record = GR_D3D_CreateTexture(info->width, info->height, 0, false, kTextureFormatARGB8);
  if (record != nullptr) GR_D3D_UploadTexture(record, 0, width, height, pixels);
  return record;
}

CDeviceTexture* GR_D3D_CreateTextureFromData(const uint8_t* data, uint32_t length, TextureInformation* info,
                                             uint32_t formatType) {
  // The two paths fail differently: a bad raw block gives null, other unusable data gives a record
  // without a device texture. Callers must be ready for both. Null or very short data goes to the
  // image path.
  if (data != nullptr && length >= 4 && ReadU32(data) == kRawMagic) return FromRaw(data, length, info);
  return FromImage(data, length, info, formatType);
}

CDeviceTexture* VCL_LoadResourceImage(int32_t index) {
  const uint8_t* data;
  uint32_t size;
  VCL_GetResourceImage(index, &data, &size);
  TextureInformation info;
  // Format 0: the image keeps its own format.
  return GR_D3D_CreateTextureFromData(data, size, &info, kTextureFormatNone);
}

// Works in a fixed order: draw what is batched, clear each remembered pointer to the record or its
// surfaces, release the device objects, then unlink and free the record. Releasing earlier would
// leave the stack or the bound slots naming freed memory.
void GR_D3D_FreeTexture(CDeviceTexture* record) {
  if (record == nullptr) return;
  // What was batched with the texture is drawn while it still exists: dropping the batch's texture instead
  // would draw those quads untextured.
  if (g_BatchState.texture == record) GR_Batch_Flush();
  // Only entries below the top count, since a push clears its entry before filling it.
  for (int32_t i = 0; i < g_RenderTargetTop; ++i) {
    RenderTargetEntry& entry = g_RenderTargetStack[i];
    for (int32_t slot = 0; slot < 4; ++slot) {
      if (entry.records[slot] == record) entry.records[slot] = nullptr;
      // A restore must not name a surface that is gone: drawing then goes to the back buffer instead.
      if (record->renderSurface != nullptr && entry.targets[slot] == record->renderSurface) {
        entry.targets[slot] = slot == 0 ? Device_GetBackBuffer() : nullptr;
        // The saved depth surface went with the target that is gone, so it is not paired with the
        // back buffer.
        if (slot == 0) entry.depthSurface = nullptr;
      }
    }
    if (record->depthSurface != nullptr && entry.depthSurface == record->depthSurface) entry.depthSurface = nullptr;
  }
  for (CDeviceTexture*& bound : g_BoundRenderTargets)
    if (bound == record) bound = nullptr;
  // A later texture could be given the same address, and binding it would then look like no change
  // and be missed in the swap count.
  if (g_LastBoundTexture == record->texture) g_LastBoundTexture = nullptr;
  Device_ReleaseSurface(record->renderSurface);  // a texture's level 0 goes with the texture
  Device_ReleaseSurface(record->depthSurface);
  Device_ReleaseTexture(record->texture);
  MemoryManager_Free(record->pixelBlock);
  // Walks the links rather than the records, so taking out the first one needs no case of its own:
  // link then points at the list head itself.
  for (CDeviceTexture** link = &g_TextureList; *link != nullptr; link = &(*link)->next) {
    if (*link == record) {
      *link = record->next;
      break;
    }
  }
  MemoryManager_Free(record);
}

bool GR_D3D_UploadTexture(CDeviceTexture* record, int32_t level, int32_t width, int32_t height, const void* pixels) {
  if (record == nullptr) return false;
  // With null pixels nothing is copied, but the existing CPU copy is still written to the device.
  CopyIntoCpu(record, width, height, static_cast<const uint8_t*>(pixels), Conversion::None);
  (void)level;  // one level: every caller gives 0
  return WriteDevice(record);
}

bool GR_D3D_UploadTextureRect(CDeviceTexture* record, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (record == nullptr || record->pixels == nullptr) return false;
  if (record->texture == nullptr) return true;
  int32_t recordWidth = GR_D3D_TextureWidth(record), recordHeight = GR_D3D_TextureHeight(record);
  // Added in 64 bits so that a large x plus a large width cannot overflow before it is limited to
  // the record.
  int64_t right = static_cast<int64_t>(x) + width, bottom = static_cast<int64_t>(y) + height;
  int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
  // With x = -10 and width = 30, right is 20, x0 is 0 and x1 is 20, so 20 columns are written. A
  // right edge far below zero could turn positive when narrowed, which is why right and bottom are
  // also tested for being negative.
  int32_t x1 = static_cast<int32_t>(std::min<int64_t>(right, recordWidth));
  int32_t y1 = static_cast<int32_t>(std::min<int64_t>(bottom, recordHeight));
  if (x0 >= recordWidth || y0 >= recordHeight || right < 0 || bottom < 0 || x1 <= x0 || y1 <= y0) return true;
  int32_t bytes = CpuBytes(record);
  // Address of the rectangle's first pixel; rows stay a full record width apart. In a 256-wide
  // record of 4-byte pixels, x0 = 3 and y0 = 2 start at byte (2 * 256 + 3) * 4 = 2060.
  const uint8_t* first = record->pixels + (static_cast<size_t>(y0) * recordWidth + x0) * bytes;
  return Device_UpdateTexture(record->texture, x0, y0, x1 - x0, y1 - y0, first, recordWidth * bytes);
}

void GR_D3D_SetTexture(int32_t stage, CDeviceTexture* record) {
  if (stage < 0 || stage > 8 || !Device_Exists()) return;
  if (record == nullptr) {
    Device_SetTexture(stage, nullptr);
    return;
  }
  // Must come before binding: drawing went to a separate surface, and the texture would otherwise
  // be sampled with its older contents.
  if (record->flags & kTextureNeedsResolve) GR_D3D_ResolveRenderTarget(record);
  Device_SetTexture(stage, record->texture);
  // Counts changes of texture, not calls: from a null start, binding A, A, B adds 2. Unbinding
  // leaves the last texture remembered, so A, null, A adds only 1.
  if (record->texture != g_LastBoundTexture) {
    ++g_TextureSwaps;
    g_LastBoundTexture = record->texture;
  }
}

void GR_D3D_ResolveRenderTarget(CDeviceTexture* record) {
  // Cleared even when no copy follows, so a texture drawn to directly is not examined again until
  // it is next set as a target.
  record->flags &= ~kTextureNeedsResolve;
  DeviceSurface* level = Device_GetTextureSurface(record->texture);
  if (level == nullptr || record->renderSurface == nullptr || record->renderSurface == level) return;
  // One rectangle serves for both sides because a render target's surface and its texture are made
  // with the same size.
  int32_t whole[4] = {0, 0, Device_GetSurfaceWidth(level), Device_GetSurfaceHeight(level)};
  Device_StretchRect(record->renderSurface, whole, level, whole, true);
}

bool GR_D3D_SetRenderTarget(int32_t slot, CDeviceTexture* record) {
  if (!Device_Exists()) return false;
  // Quads still in the batch belong to the target bound until now, so they are drawn before it
  // changes.
  GR_Batch_Flush();
  if (slot < 0 || slot >= g_MaxRenderTargets) return false;
  bool ok = Device_SetRenderTarget(slot, record != nullptr ? record->renderSurface : nullptr);
  if (slot == 0) ok = Device_SetDepthStencilSurface(record != nullptr ? record->depthSurface : nullptr);
  g_BoundRenderTargets[slot] = record;
  // Set on binding, not on drawing, so the next sampling resolves the record even if nothing was
  // drawn.
  if (record != nullptr) record->flags |= kTextureNeedsResolve;
  return ok;
}

bool GR_D3D_PushRenderTarget() {
  // A refused push stores nothing, so a pop made for it would restore the entry of an earlier push
  // instead.
  if (g_RenderTargetTop >= 8) return false;
  RenderTargetEntry& entry = g_RenderTargetStack[g_RenderTargetTop];
  // Cleared first because slots from g_MaxRenderTargets up are not filled below and would keep
  // pointers from an earlier use.
  entry = {};
  for (int32_t slot = 0; slot < g_MaxRenderTargets && slot < 4; ++slot) {
    entry.targets[slot] = Device_GetRenderTarget(slot);
    entry.records[slot] = g_BoundRenderTargets[slot];
  }
  entry.depthSurface = Device_GetDepthStencilSurface();
  ++g_RenderTargetTop;
  return true;
}

bool GR_D3D_PopRenderTarget() {
  if (!Device_Exists() || g_RenderTargetTop == 0) return false;
  GR_Batch_Flush();
  // Lowered before anything is restored, so the entry is used up even if the device refuses a
  // target. That also lets GR_D3D_PopAllRenderTargets come to an end.
  --g_RenderTargetTop;
  const RenderTargetEntry& entry = g_RenderTargetStack[g_RenderTargetTop];
  for (int32_t slot = 0; slot < g_MaxRenderTargets && slot < 4; ++slot) {
    if (!Device_SetRenderTarget(slot, entry.targets[slot])) return false;
    g_BoundRenderTargets[slot] = entry.records[slot];
    // Drawing into this record can go on from here, so it must be resolved again even if it was
    // sampled while another target was bound.
    if (entry.records[slot] != nullptr) entry.records[slot]->flags |= kTextureNeedsResolve;
  }
  return Device_SetDepthStencilSurface(entry.depthSurface);
}

void GR_D3D_PopAllRenderTargets() {
  // Without a device a pop returns before lowering the top, and the loop below would never finish,
  // so the stack is just emptied.
  if (!Device_Exists()) {
    g_RenderTargetTop = 0;
    return;
  }
  while (g_RenderTargetTop > 0) GR_D3D_PopRenderTarget();
}

void GR_D3D_DropRenderTargets() { g_RenderTargetTop = 0; }
