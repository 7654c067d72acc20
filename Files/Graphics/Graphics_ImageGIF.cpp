// GIF decoding through giflib from a block in memory: the first image, as far as its logical screen shows it,
// and the rest of the file read as far as its trailer without decoding.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "Files/Graphics/Graphics_Image.h"
#include "Files/Run/Run_Main.h"
#include "Platform/MemoryManager.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t length;
  size_t position;
};

// giflib asks for a count of bytes; it gets at most what is left of the block.
int ReadFromBlock(GifFileType* gif, GifByteType* out, int count) {
  auto* r = static_cast<Reader*>(gif->UserData);
  if (count <= 0) return 0;
  size_t n = std::min(static_cast<size_t>(count), r->length - r->position);
  std::memcpy(out, r->data + r->position, n);
  r->position += n;
  return static_cast<int>(n);
}

// The screen is allocated before any pixel is read. Any screen up to 4096 x 4096 pixels is, whatever the
// file's length, as image tools write small frames on large screens; a larger one only when the first image
// covers it, so that the file's data describes each of its pixels. None past the sizes every decoder keeps to.
constexpr int64_t kGifAnyScreenPixels = 4096 * 4096;

bool ScreenWithinLimits(const GifFileType* gif) {
  return gif->SWidth > 0 && gif->SHeight > 0 && gif->SWidth <= kImageMaxSide && gif->SHeight <= kImageMaxSide &&
         static_cast<int64_t>(gif->SWidth) * gif->SHeight <= kImageMaxPixels;
}

bool ScreenAllowed(const GifFileType* gif) {
  const GifImageDesc& image = gif->Image;
  bool covered = image.Left == 0 && image.Top == 0 && image.Width >= gif->SWidth && image.Height >= gif->SHeight;
  return static_cast<int64_t>(gif->SWidth) * gif->SHeight <= kGifAnyScreenPixels || covered;
}

// The graphics-control extensions before the first image: the transparent index of the last one that
// marks one, else -1.
bool ReadExtension(GifFileType* gif, int* transparent) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
  while (block != nullptr) {
    if (code == GRAPHICS_EXT_FUNC_CODE && block[0] >= 4 && (block[1] & 1) != 0) *transparent = block[4];
    code = 0;
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
  }
  return true;
}

// Interlaced rows arrive in four passes: every 8th from 0, every 8th from 4, every 4th from 2, every 2nd
// from 1.
constexpr int kPassStart[4] = {0, 4, 2, 1}, kPassStep[4] = {8, 8, 4, 2};

// How many rows the file sends up to and including the last of rows 0 .. shown - 1: those rows themselves,
// or, interlaced, every pass before the last one that holds such a row and that pass up to it.
int64_t RowsToRead(const GifImageDesc& image, int shown) {
  if (!image.Interlace) return shown;
  int64_t sent = 0, needed = 0;
  for (int pass = 0; pass < 4; ++pass) {
    auto rowsBelow = [pass](int end) {
      return end > kPassStart[pass] ? (end - kPassStart[pass] + kPassStep[pass] - 1) / kPassStep[pass] : 0;
    };
    if (rowsBelow(shown) > 0) needed = sent + rowsBelow(shown);
    sent += rowsBelow(image.Height);
  }
  return needed;
}

// Reads the rows of the image whose descriptor was just read onto the screen pixels. Only the rows up to the
// last one the screen shows are decoded: an image may be 65535 x 65535 pixels on a screen of one, and each row
// costs its whole width whatever little of it shows. The rest of its data is skipped block by block, undecoded,
// so that cut data is still refused. Refused as well: images whose rows to decode hold more pixels than any
// decoder takes (an interlaced image sends half its rows before its second), and any at the shut-down signal.
bool ReadImage(GifFileType* gif, int transparent, uint32_t* screen) {
  const GifImageDesc& image = gif->Image;
  if (image.Width <= 0 || image.Height <= 0 || image.Width > 65535 || image.Height > 65535 || image.Left < 0 ||
      image.Top < 0)
    return false;
  int shown = image.Left < gif->SWidth ? std::clamp(gif->SHeight - image.Top, 0, image.Height) : 0;
  int columns = std::min(image.Width, gif->SWidth - image.Left);
  int64_t toRead = RowsToRead(image, shown);
  if (static_cast<int64_t>(image.Width) * toRead > kImageMaxPixels) return false;
  const ColorMapObject* map = image.ColorMap != nullptr ? image.ColorMap : gif->SColorMap;
  int colours = map != nullptr ? map->ColorCount : 0;
  auto* line = static_cast<GifPixelType*>(MEM_ALLOC(static_cast<uint32_t>(image.Width), false));
  int passes = image.Interlace ? 4 : 1;
  int64_t read = 0;
  bool ok = true;
  for (int pass = 0; pass < passes && ok && read < toRead; ++pass) {
    int first = image.Interlace ? kPassStart[pass] : 0, step = image.Interlace ? kPassStep[pass] : 1;
    for (int row = first; row < image.Height && read < toRead; row += step) {
      if (Run_StopForTermination() || DGifGetLine(gif, line, image.Width) == GIF_ERROR) {
        ok = false;
        break;
      }
      ++read;
      if (row >= shown) continue;
      uint32_t* out = screen + static_cast<size_t>(image.Top + row) * static_cast<size_t>(gif->SWidth);
      for (int u = 0; u < columns; ++u) {
        int x = image.Left + u, index = line[u];
        if (index >= colours) {
          out[x] = 0;
          continue;
        }
        const GifColorType& c = map->Colors[index];
        uint32_t alpha = index == transparent ? 0u : 0xFF000000u;
        out[x] = alpha | static_cast<uint32_t>(c.Red) << 16 | static_cast<uint32_t>(c.Green) << 8 | c.Blue;
      }
    }
  }
  MemoryManager_Free(line);
  // giflib itself reads past the data of an image whose last row it gave.
  if (!ok || read == image.Height) return ok;
  GifByteType* block = nullptr;
  do {
    if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
  } while (block != nullptr);
  return true;
}

// Skips sub-blocks up to the empty one that ends them; false when the data ends first.
bool SkipSubBlocks(Reader* r) {
  while (r->position < r->length) {
    size_t size = r->data[r->position++];
    if (size == 0) return true;
    if (size > r->length - r->position) return false;
    r->position += size;
  }
  return false;
}

// Reads the records after the first image as far as the trailer, each skipped by its sizes: the frames after
// the first are never shown, so no pixel of theirs is decoded. Extensions are a label and sub-blocks; images
// their place, size and flags, a local colour map, an LZW code size and sub-blocks. Refused, as giflib refuses
// them: data that ends before the trailer, a record giflib does not know and a code size past 8. giflib's own
// calls do not serve here: it keeps each image descriptor it reads in an array grown by one each time, whose
// copies cost the square of the count of frames.
bool SkipToTrailer(Reader* r) {
  constexpr size_t kDescriptorBytes = 9;
  while (r->position < r->length) {
    uint8_t record = r->data[r->position++];
    if (record == ';') return true;
    if (record == '!') {
      if (r->position == r->length) return false;
      ++r->position;
    } else if (record == ',') {
      if (r->length - r->position < kDescriptorBytes) return false;
      uint8_t flags = r->data[r->position + kDescriptorBytes - 1];
      size_t skip = kDescriptorBytes + ((flags & 0x80) != 0 ? size_t{3} << ((flags & 7) + 1) : 0);
      if (r->length - r->position <= skip) return false;
      r->position += skip;
      if (r->data[r->position++] > 8) return false;
    } else {
      return false;
    }
    if (!SkipSubBlocks(r)) return false;
  }
  return false;
}

}  // namespace

uint8_t* GIF_DecodeFromMemory(const uint8_t* data, int32_t length, int32_t* width, int32_t* height) {
  if (data == nullptr || length <= 0) return nullptr;
  Reader reader = {data, static_cast<size_t>(length), 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, ReadFromBlock, &error);
  if (gif == nullptr) return nullptr;
  uint32_t* screen = nullptr;
  bool ok = ScreenWithinLimits(gif);
  int transparent = -1;
  bool done = false;
  while (ok && !done) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
      ok = false;
      break;
    }
    switch (type) {
      case EXTENSION_RECORD_TYPE:
        ok = ReadExtension(gif, &transparent);
        break;
      case IMAGE_DESC_RECORD_TYPE:
        done = true;
        if (DGifGetImageDesc(gif) == GIF_ERROR || !ScreenAllowed(gif)) {
          ok = false;
          break;
        }
        screen = static_cast<uint32_t*>(
            MEM_ALLOC(static_cast<uint32_t>(gif->SWidth) * static_cast<uint32_t>(gif->SHeight) * 4, true));
        ok = ReadImage(gif, transparent, screen) && SkipToTrailer(&reader);
        break;
      default:
        ok = false;
        break;  // the end of the file, or a record giflib does not know, before any image
    }
  }
  int sw = gif->SWidth, sh = gif->SHeight;
  DGifCloseFile(gif, &error);
  if (!ok) {
    MemoryManager_Free(screen);
    return nullptr;
  }
  *width = sw;
  *height = sh;
  return reinterpret_cast<uint8_t*>(screen);
}
