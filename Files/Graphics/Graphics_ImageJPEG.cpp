// JPEG decoding through libjpeg from a block in memory: a source manager of our own over the block, an
// error manager that turns every fatal error, and every warning that means damaged or cut data, into a
// refusal instead of an exit, and a progress monitor that ends the decode past the scan limit or at the
// shut-down signal.
#include <csetjmp>
#include <cstdio>
#include <cstring>

// libjpeg's header needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "Files/Graphics/Graphics_Image.h"
#include "Files/Run/Run_Main.h"
#include "Platform/MemoryManager.h"

namespace {

struct ErrorManager {
  jpeg_error_mgr base;
  jmp_buf jump;
  bool damaged;
};

void ErrorExit(j_common_ptr info) { longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }

void EmitMessage(j_common_ptr info, int level) {
  if (level >= 0) return;  // trace messages
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  switch (errors->base.msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_MUST_RESYNC:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_TOO_MUCH_DATA:
      errors->damaged = true;
      break;
    default:
      break;  // warnings about data that still decodes whole
  }
  ++errors->base.num_warnings;
}

void OutputMessage(j_common_ptr) {}

// When the block is used up the decoder is given an end-of-image marker, so cut data ends the decode
// (and is reported as damaged) instead of asking for more forever.
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr info) {
  WARNMS(info, JWRN_JPEG_EOF);
  info->src->next_input_byte = kEndOfImage;
  info->src->bytes_in_buffer = sizeof kEndOfImage;
  return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* source = info->src;
  if (static_cast<size_t>(count) > source->bytes_in_buffer) {
    source->next_input_byte += source->bytes_in_buffer;
    source->bytes_in_buffer = 0;
    return;
  }
  source->next_input_byte += count;
  source->bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

void UseMemorySource(j_decompress_ptr info, const uint8_t* data, size_t length) {
  auto* source = static_cast<jpeg_source_mgr*>(
      info->mem->alloc_small(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(jpeg_source_mgr)));
  source->init_source = InitSource;
  source->fill_input_buffer = FillInputBuffer;
  source->skip_input_data = SkipInputData;
  source->resync_to_restart = jpeg_resync_to_restart;
  source->term_source = TermSource;
  source->next_input_byte = data;
  source->bytes_in_buffer = length;
  info->src = source;
}

// A size the decoders take. No length of the data is asked for: a flat image packs millions of pixels in a
// few bytes, and a progressive or arithmetic-coded one fewer still.
bool SizeAllowed(uint32_t width, uint32_t height) {
  return width > 0 && height > 0 && width <= kImageMaxSide && height <= kImageMaxSide &&
         static_cast<uint64_t>(width) * height <= static_cast<uint64_t>(kImageMaxPixels);
}

// Called by libjpeg before each band of rows it reads or writes out: the decode ends past the scan limit
// (each scan goes over the whole image again, whatever few bytes it takes) and at the shut-down signal.
void MonitorProgress(j_common_ptr info) {
  auto* decompressor = reinterpret_cast<j_decompress_ptr>(info);
  if (decompressor->input_scan_number > kJpegMaxScans || Run_StopForTermination()) ErrorExit(info);
}

struct Decode {
  jpeg_decompress_struct info;
  ErrorManager errors;
  jpeg_progress_mgr progress;
  uint8_t* row;
  uint8_t* pixels;
};

// One ink of a CMYK pixel (libjpeg turns YCCK into CMYK) with the black: what the two leave of white. Image
// tools store the samples inverted (255 for no ink) and say so with the Adobe marker.
uint8_t LeftByInks(uint32_t ink, uint32_t black, bool inverted) {
  if (!inverted) {
    ink = 255 - ink;
    black = 255 - black;
  }
  return static_cast<uint8_t>((ink * black + 127) / 255);
}

// Nothing here may need a destructor: errors leave through longjmp.
bool Run(Decode* d, const uint8_t* data, int32_t length, int32_t* width, int32_t* height) {
  jpeg_decompress_struct* info = &d->info;
  if (setjmp(d->errors.jump)) return false;
  jpeg_create_decompress(info);
  d->progress.progress_monitor = MonitorProgress;
  info->progress = &d->progress;
  UseMemorySource(info, data, static_cast<size_t>(length));
  int header = jpeg_read_header(info, FALSE);
  if (header == JPEG_HEADER_TABLES_ONLY) header = jpeg_read_header(info, FALSE);
  if (header != JPEG_HEADER_OK || !SizeAllowed(info->image_width, info->image_height)) return false;
  // Grey, colour and four inks are pictures; any other count of components is none, and each would still
  // cost the decoder a plane of the whole image.
  if (info->num_components != 1 && info->num_components != 3 && info->num_components != 4) return false;
  jpeg_start_decompress(info);
  uint32_t w = info->output_width, h = info->output_height;
  int components = info->output_components;
  bool inverted = info->saw_Adobe_marker != 0;
  d->row = static_cast<uint8_t*>(MEM_ALLOC(w * static_cast<uint32_t>(components), false));
  d->pixels = static_cast<uint8_t*>(MEM_ALLOC(w * h * 4, true));
  while (info->output_scanline < h) {
    uint32_t y = info->output_scanline;
    JSAMPROW rows[1] = {d->row};
    if (jpeg_read_scanlines(info, rows, 1) != 1) return false;
    uint8_t* out = d->pixels + static_cast<size_t>(y) * w * 4;
    const uint8_t* in = d->row;
    for (uint32_t x = 0; x < w; ++x, out += 4, in += components) {
      // Bytes B, G, R, A of each pixel.
      if (components == 1) {
        out[0] = out[1] = out[2] = in[0];
        out[3] = 0xFF;
      } else if (components == 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = 0xFF;
      } else if (components == 4) {
        out[0] = LeftByInks(in[2], in[3], inverted);
        out[1] = LeftByInks(in[1], in[3], inverted);
        out[2] = LeftByInks(in[0], in[3], inverted);
        out[3] = 0xFF;
      }
    }
  }
  jpeg_finish_decompress(info);
  if (d->errors.damaged) return false;
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  return true;
}

}  // namespace

uint8_t* JPEG_DecodeFromMemory(const uint8_t* data, int32_t length, int32_t* width, int32_t* height) {
  if (data == nullptr || length <= 0) return nullptr;
  Decode d = {};
  d.info.err = jpeg_std_error(&d.errors.base);
  d.errors.base.error_exit = ErrorExit;
  d.errors.base.emit_message = EmitMessage;
  d.errors.base.output_message = OutputMessage;
  bool ok = Run(&d, data, length, width, height);
  jpeg_destroy_decompress(&d.info);
  MemoryManager_Free(d.row);
  if (ok) return d.pixels;
  MemoryManager_Free(d.pixels);
  return nullptr;
}
