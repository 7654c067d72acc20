// Image files for the tests, written with the same libraries the runner reads them with, and PNG files the
// runner wrote read back.
#include "support/ImageFiles.h"

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

// libjpeg's header needs FILE and size_t declared first.
#include <jpeglib.h>

namespace test {

namespace {

// Builds image files of many formats in memory and hands each back as a byte vector. PNG, JPEG and
// GIF go through libpng, libjpeg and giflib, whose output is caught by write callbacks or a memory
// buffer; the BMP, TGA, DDS, PNM, HDR and PFM builders lay out their own headers and pixels.
// Binary header words are written low byte first through Put16 and Put32, so the order of those
// calls is the file layout. Rows are turned over on the way out where a format stores the bottom
// one first. ReadPngFile goes the other way, from a file on disk to 32-bit pixels.
void AppendBytes(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void NoFlush(png_structp) {}

// Samples per pixel by PNG colour type: 2 is RGB, 4 grey with alpha, 6 RGB with alpha; grey (0)
// and palette (3) fall to the default of one.
int Channels(int colourType) {
  switch (colourType) {
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 1;
  }
}

// giflib compares the returned count with the one it asked for, so returning length reports a
// complete write.
int AppendToVector(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// An empty list gives null, which giflib reads as no map. GifMakeMapObject copies the entries, so
// the local vector may go, and the caller frees the map. It makes maps only for sizes that are
// powers of two from 2 up; another size gives null.
ColorMapObject* MakeMap(const std::vector<Rgb>& colours) {
  if (colours.empty()) return nullptr;
  std::vector<GifColorType> entries;
  for (const Rgb& c : colours) entries.push_back({c[0], c[1], c[2]});
  return GifMakeMapObject(static_cast<int>(entries.size()), entries.data());
}

// Low byte first: 0x1234 goes out as 34 12. Bits above the lowest 16 are dropped.
void Put16(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>* out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// A BMP file up to its bit count: the file header and the start of an info header of infoSize bytes.
std::vector<uint8_t> BmpStart(int width, int height, int bits, uint32_t infoSize, uint32_t pixelsAt, uint32_t stride,
                              bool topDown) {
  std::vector<uint8_t> file = {'B', 'M'};
  // pixelsAt already counts the headers and palette, so adding the rows gives the whole file's
  // size. BmpFileRunLength passes a stride of 0 and sets this word itself later.
  Put32(&file, pixelsAt + stride * static_cast<uint32_t>(height));
  Put32(&file, 0);
  Put32(&file, pixelsAt);
  Put32(&file, infoSize);
  Put32(&file, static_cast<uint32_t>(width));
  // A negative height marks a file whose top row comes first: height 3 is then stored as
  // 0xFFFFFFFD.
  Put32(&file, static_cast<uint32_t>(topDown ? -height : height));
  Put16(&file, 1);
  Put16(&file, static_cast<uint32_t>(bits));
  return file;
}

// The rows, each padded to the stride, in the file's order.
void PutBmpRows(std::vector<uint8_t>* file, const std::vector<std::vector<uint8_t>>& rows, int height, uint32_t stride,
                bool topDown) {
  for (int i = 0; i < height; ++i) {
    // rows is given top row first, so a bottom-up file of height 3 takes rows 2, 1, 0. at() throws
    // when there are fewer rows than the height.
    const std::vector<uint8_t>& row = rows.at(static_cast<size_t>(topDown ? i : height - 1 - i));
    std::vector<uint8_t> padded(stride, 0);
    // A short row keeps zeros up to the stride, and a longer one is cut there, so the offsets of
    // later rows hold.
    std::memcpy(padded.data(), row.data(), std::min<size_t>(row.size(), stride));
    file->insert(file->end(), padded.begin(), padded.end());
  }
}

}  // namespace

// Packs the samples, one per element and top row first, into PNG row bytes, then lets libpng write
// them into the vector. Throws when libpng reports an error or when samples runs short.
std::vector<uint8_t> PngFile(const PngImage& image) {
  int channels = Channels(image.colourType);
  // Rounded up to whole bytes: 5 one-channel pixels of 2 bits make 10 bits, so 2 bytes.
  size_t rowBytes = (static_cast<size_t>(image.width) * channels * image.bitDepth + 7) / 8;
  std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(image.height), std::vector<uint8_t>(rowBytes, 0));
  for (int y = 0; y < image.height; ++y) {
    for (int i = 0; i < image.width * channels; ++i) {
      uint16_t v = image.samples.at(static_cast<size_t>(y) * image.width * channels + i);
      std::vector<uint8_t>& row = rows[static_cast<size_t>(y)];
      if (image.bitDepth == 16) {
        // PNG stores 16-bit samples high byte first.
        row[2 * i] = static_cast<uint8_t>(v >> 8);
        row[2 * i + 1] = static_cast<uint8_t>(v);
      } else if (image.bitDepth == 8) {
        row[i] = static_cast<uint8_t>(v);
      } else {
        // Samples below 8 bits are packed from the most significant bit.
        int perByte = 8 / image.bitDepth;
        // At 2 bits four samples share a byte: sample 5 goes to byte 1, shifted left by (4 - 1 -
        // 1) * 2 = 4. The sample is ORed into a zeroed byte and must fit its bit depth, or it
        // would spill into its neighbour.
        row[i / perByte] |= static_cast<uint8_t>(v << ((perByte - 1 - i % perByte) * image.bitDepth));
      }
    }
  }
  std::vector<uint8_t> file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, where it is turned into an exception once its
  // structs are freed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("PngFile: libpng failed");
  }
  png_set_write_fn(png, &file, AppendBytes, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), image.bitDepth,
               image.colourType, image.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  for (const Rgb& c : image.palette) palette.push_back({c[0], c[1], c[2]});
  // Palette and transparency have to be set before png_write_info, which writes the chunks that
  // stand ahead of the pixels.
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!image.alphas.empty())
    png_set_tRNS(png, info, const_cast<png_bytep>(image.alphas.data()), static_cast<int>(image.alphas.size()), nullptr);
  png_write_info(png, info);
  std::vector<png_bytep> pointers;
  for (std::vector<uint8_t>& row : rows) pointers.push_back(row.data());
  // Takes the rows of the whole image at once, and so makes the passes of an interlaced file by
  // itself.
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return file;
}

// Compresses into a buffer that libjpeg allocates and enlarges. With tables given, the result is a
// pair: the quantisation and Huffman tables go to tables, and the returned image leaves them out,
// so a reader needs both.
std::vector<uint8_t> JpegFile(int width, int height, int components, const std::vector<uint8_t>& samples, int quality,
                              std::vector<uint8_t>* tables, const JpegCoding& coding) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = components == 1   ? JCS_GRAYSCALE
                        : components == 3 ? JCS_RGB
                        : components == 4 ? JCS_CMYK
                                          : JCS_UNKNOWN;
  // The defaults, the file's colour space among them, are derived from the input colour space, so
  // that is set first and the adjustments below come after.
  jpeg_set_defaults(&info);
  // CMYK input is by default stored as CMYK; this makes libjpeg convert it to YCCK.
  if (coding.ycck) jpeg_set_colorspace(&info, JCS_YCCK);
  jpeg_set_quality(&info, quality, TRUE);
  // No chroma subsampling unless asked for, so small flat images come back as given.
  for (int c = 0; c < info.num_components; ++c)
    if (!coding.halvedChroma) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  // Builds its scans from the component count and colour space, so both must be settled by now.
  // Scans given in coding.scans replace these below.
  if (coding.progressive) jpeg_simple_progression(&info);
  info.arith_code = coding.arithmetic ? TRUE : FALSE;
  std::vector<jpeg_scan_info> script;
  for (const std::array<int, 5>& scan : coding.scans) {
    // An entry holds the component, the first and last coefficient, then the high and low bit
    // positions of successive approximation. {0, 1, 63, 0, 0} is a scan of the first component's
    // AC coefficients; {-1, 0, 0, 0, 0} is one of all components' DC values.
    jpeg_scan_info s = {1, {scan[0]}, scan[1], scan[2], scan[3], scan[4]};
    if (scan[0] < 0) {
      s.comps_in_scan = info.num_components;
      for (int c = 0; c < info.num_components; ++c) s.component_index[c] = c;
    }
    script.push_back(s);
  }
  if (!script.empty()) {
    // libjpeg keeps the pointer and not a copy, so script has to live until compression ends.
    info.scan_info = script.data();
    info.num_scans = static_cast<int>(script.size());
  }
  if (tables != nullptr) {
    jpeg_write_tables(&info);  // marks the tables written, so the image's stream leaves them out
    // jpeg_write_tables completes its own stream, so buffer and size are final at this point.
    tables->assign(buffer, buffer + size);
    std::free(buffer);
    // Null and zero make jpeg_mem_dest allocate a new buffer for the image in place of the one
    // just freed.
    buffer = nullptr;
    size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
  }
  // TRUE marks the tables as unsent, which gives a file complete in itself; FALSE keeps the marks
  // jpeg_write_tables left.
  jpeg_start_compress(&info, tables == nullptr ? TRUE : FALSE);
  while (info.next_scanline < info.image_height) {
    // jpeg_write_scanlines advances next_scanline, so the loop needs no counter. samples must hold
    // width * height * components bytes, top row first.
    JSAMPROW row = const_cast<JSAMPROW>(&samples[static_cast<size_t>(info.next_scanline) * width * components]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  // buffer and size get their final values in jpeg_finish_compress, so the copy cannot come
  // earlier.
  std::vector<uint8_t> file(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  // The memory destination's buffer is the caller's: jpeg_destroy_compress leaves it alone.
  std::free(buffer);
  return file;
}

// Writes the same raster in each frame, with one local map or none. Any later frames add a loop
// extension and a control block for each frame.
std::vector<uint8_t> GifFile(const GifImage& image) {
  std::vector<uint8_t> file;
  int error = 0;
  GifFileType* gif = EGifOpen(&file, AppendToVector, &error);
  if (gif == nullptr) throw std::runtime_error("GifFile: giflib failed to open");
  // Asks for GIF89a, the version that has the extension blocks used below.
  EGifSetGifVersion(gif, true);
  ColorMapObject* global = MakeMap(image.globalMap);
  ColorMapObject* local = MakeMap(image.localMap);
  EGifPutScreenDesc(gif, image.screenWidth, image.screenHeight, 8, 0, global);
  bool animated = image.laterFrames > 0;
  if (animated) {
    // A sub-block id of 1, then the loop count low byte first, where 0 means without end.
    const GifByteType loopForever[3] = {1, 0, 0};
    EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
    EGifPutExtensionBlock(gif, 3, loopForever);
    EGifPutExtensionTrailer(gif);
  }
  if (image.commentBytes > 0) EGifPutComment(gif, std::string(image.commentBytes, 'c').c_str());
  std::vector<int> order;
  if (image.interlaced) {
    // giflib writes lines in the order it gets them, so the interlaced order is made here. Height
    // 8 gives rows 0, then 4, then 2 and 6, then 1, 3, 5 and 7.
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int row = start[pass]; row < image.height; row += step[pass]) order.push_back(row);
  } else {
    for (int row = 0; row < image.height; ++row) order.push_back(row);
  }
  // The bound is inclusive: with no later frames the first is still written.
  for (int frame = 0; frame <= image.laterFrames; ++frame) {
    if (image.transparent >= 0 || animated) {
      // Flags: the transparent index is used; frames of an animation are left in place (disposal 1) and
      // shown for a tenth of a second.
      GifByteType flags = static_cast<GifByteType>((image.transparent >= 0 ? 1 : 0) | (animated ? 1 << 2 : 0));
      // The delay is in hundredths of a second, low byte first. The last byte is the transparent
      // index; its 0 means nothing while the flag bit is clear.
      GifByteType control[4] = {flags, static_cast<GifByteType>(animated ? 10 : 0), 0,
                                static_cast<GifByteType>(image.transparent >= 0 ? image.transparent : 0)};
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
    }
    // Frames stand side by side: with a width of 4, frame 2 starts 8 pixels right of the first.
    EGifPutImageDesc(gif, image.left + frame * image.width, image.top, image.width, image.height, image.interlaced,
                     local);
    for (int row : order) {
      // A copy, because EGifPutLine takes a writable line and may mask its pixels in place.
      std::vector<GifPixelType> line(image.raster.begin() + static_cast<ptrdiff_t>(row) * image.width,
                                     image.raster.begin() + static_cast<ptrdiff_t>(row + 1) * image.width);
      EGifPutLine(gif, line.data(), image.width);
    }
  }
  EGifCloseFile(gif, &error);
  // giflib made its own copies of the maps, so these are still to be freed here; both calls accept
  // null.
  GifFreeMapObject(global);
  GifFreeMapObject(local);
  return file;
}

// Fills an image with one colour index through LZW codes whose runs grow by a pixel each, so few
// bytes stand for many pixels. A negative pixels means just as many as the image has; another
// count makes the data shorter or longer than the size declared.
std::vector<uint8_t> GifFileOfLongRuns(const GifImage& image, uint8_t index, int64_t pixels) {
  std::vector<uint8_t> file;
  int error = 0;
  GifFileType* gif = EGifOpen(&file, AppendToVector, &error);
  if (gif == nullptr) throw std::runtime_error("GifFileOfLongRuns: giflib failed to open");
  ColorMapObject* global = MakeMap(image.globalMap);
  EGifPutScreenDesc(gif, image.screenWidth, image.screenHeight, 8, 0, global);
  EGifPutImageDesc(gif, image.left, image.top, image.width, image.height, image.interlaced, nullptr);
  // giflib has just written the LZW code size; the codes are made here.
  const int minimum = file.back(), clear = 1 << minimum, first = clear + 2, last = 4095;
  // With a minimum of 8, clear is 256, the end code 257 and first 258, and codes start 9 bits
  // wide.
  std::vector<uint8_t> lzw;
  // Codes are packed from the low bit up; held keeps the bits that do not yet fill a byte.
  uint32_t held = 0;
  int heldBits = 0, codeBits = minimum + 1, next = first;
  // Each code is as wide as the reader then takes it: one bit wider once the code it would make next passes
  // the widest it can read, up to 12 bits.
  auto put = [&](int code) {
    // At most 7 bits wait from earlier codes and a code adds at most 12, so 32 bits are enough.
    held |= static_cast<uint32_t>(code) << heldBits;
    for (heldBits += codeBits; heldBits >= 8; heldBits -= 8, held >>= 8) lzw.push_back(static_cast<uint8_t>(held));
    // With a minimum of 8, next goes from 258 to 513 at the 255th code after the clear, so the
    // 256th is the first of 10 bits. Counting stops once the table is full.
    if (next <= last + 1 && ++next > 1 << codeBits && codeBits < 12) ++codeBits;
  };
  put(clear);
  // put counted the clear code as a table step, so the width and next go back to where a reader
  // stands after a clear.
  codeBits = minimum + 1;
  next = first;
  // The k-th code after the clear makes the run of k (code first + k - 2) and may already stand for it; once
  // the table is full the longest run stays the last code.
  int64_t left = pixels >= 0 ? pixels : static_cast<int64_t>(image.width) * image.height, run = 1;
  while (left > 0) {
    int64_t n = std::min(run, left);
    // A single pixel is the index itself, a run of 2 is code first, a run of 3 first + 1. Ten
    // pixels take four codes, for runs of 1, 2, 3 and 4; five pixels take runs of 1, 2 and again
    // 2.
    put(n == 1 ? index : static_cast<int>(first + n - 2));
    left -= n;
    // With first at 258 the run stops growing at 3839, whose code is 4095, the last one 12 bits
    // can hold.
    if (first + run - 1 <= last) ++run;
  }
  // The end code; the bits still held after it go out as one last byte, zero at the top.
  put(clear + 1);
  if (heldBits > 0) lzw.push_back(static_cast<uint8_t>(held));
  GifByteType block[256];
  // GIF data comes in blocks of a length byte and up to 255 bytes: 600 bytes make blocks of 255,
  // 255 and 90.
  for (size_t at = 0; at < lzw.size(); at += 255) {
    size_t n = std::min<size_t>(255, lzw.size() - at);
    block[0] = static_cast<GifByteType>(n);
    std::memcpy(block + 1, lzw.data() + at, n);
    EGifPutCodeNext(gif, block);
  }
  // Null writes the empty block that ends the data and tells giflib the image is complete,
  // although no line went through it.
  EGifPutCodeNext(gif, nullptr);
  EGifCloseFile(gif, &error);
  GifFreeMapObject(global);
  return file;
}

std::vector<uint8_t> BmpFile(int width, int height, int bits, const std::vector<std::vector<uint8_t>>& rows,
                             const std::vector<Rgb>& palette, bool topDown) {
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, so (120 + 31) / 32
  // = 4 words, 16 bytes.
  uint32_t stride = ((static_cast<uint32_t>(width) * bits + 31) / 32) * 4;
  // The file header, the info header, then 4 bytes for each palette entry.
  uint32_t pixelsAt = 14 + 40 + 4 * static_cast<uint32_t>(palette.size());
  std::vector<uint8_t> file = BmpStart(width, height, bits, 40, pixelsAt, stride, topDown);
  // Compression, image size (0 is allowed when uncompressed), two resolutions, the colours used
  // and the important ones. Only the fifth is set.
  for (int i = 0; i < 6; ++i) Put32(&file, i == 4 ? static_cast<uint32_t>(palette.size()) : 0);
  for (const Rgb& c : palette) {
    // The bytes go out in the order given; a BMP reader takes them as blue, green, red and a
    // reserved byte.
    file.insert(file.end(), {c[0], c[1], c[2], 0});
  }
  PutBmpRows(&file, rows, height, stride, topDown);
  return file;
}

std::vector<uint8_t> BmpFileCore(int width, int height, int bits, const std::vector<std::vector<uint8_t>>& rows,
                                 const std::vector<Rgb>& palette) {
  // The 12-byte header has 16-bit sizes, no compression word and palette entries of 3 bytes, so
  // BmpStart does not fit it.
  uint32_t stride = ((static_cast<uint32_t>(width) * bits + 31) / 32) * 4;
  uint32_t pixelsAt = 14 + 12 + 3 * static_cast<uint32_t>(palette.size());
  std::vector<uint8_t> file = {'B', 'M'};
  Put32(&file, pixelsAt + stride * static_cast<uint32_t>(height));
  Put32(&file, 0);
  Put32(&file, pixelsAt);
  Put32(&file, 12);
  Put16(&file, static_cast<uint32_t>(width));
  Put16(&file, static_cast<uint32_t>(height));
  Put16(&file, 1);
  Put16(&file, static_cast<uint32_t>(bits));
  for (const Rgb& c : palette) file.insert(file.end(), c.begin(), c.end());
  // Written bottom-up, since this header has no negative height to mark another order.
  PutBmpRows(&file, rows, height, stride, false);
  return file;
}

// When the header cannot be read, the outputs are left untouched. When the pixels cannot, the
// sizes are already set and pixels has been resized, so its content counts only on true.
bool ReadPngFile(const std::string& path, uint32_t format, int* width, int* height, std::vector<uint32_t>* pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // libpng converts to the format asked for, which has to be set between the begin and finish
  // calls.
  image.format = format;
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  // One word for each pixel and a stride of 0, which means packed rows, so format must take no
  // more than 4 bytes a pixel.
  pixels->assign(static_cast<size_t>(image.width) * image.height, 0);
  bool ok = png_image_finish_read(&image, nullptr, pixels->data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

}  // namespace test

namespace test {

namespace {

void PutText(std::vector<uint8_t>* out, const std::string& text) { out->insert(out->end(), text.begin(), text.end()); }

// One row of a run-length TGA: runs of two or more equal pixels as run packets, the rest as raw packets.
void PutTgaRow(std::vector<uint8_t>* out, const uint8_t* row, int width, int bytes) {
  auto same = [&](int a, int b) { return std::memcmp(row + a * bytes, row + b * bytes, bytes) == 0; };
  int x = 0;
  while (x < width) {
    int run = 1;
    while (x + run < width && run < 128 && same(x, x + run)) ++run;
    if (run > 1) {
      // The top bit marks a run and the low seven hold its length less one, hence the limit of
      // 128: five equal pixels become 0x84 and the pixel once.
      out->push_back(static_cast<uint8_t>(0x80 | (run - 1)));
      out->insert(out->end(), row + x * bytes, row + (x + 1) * bytes);
      x += run;
      continue;
    }
    int raw = 1;
    while (x + raw < width && raw < 128 && !(x + raw + 1 < width && same(x + raw, x + raw + 1))) ++raw;
    // A raw packet stops before a pixel that equals its successor, leaving it to the next run: A B
    // B gives a raw packet of A, then a run of two B.
    out->push_back(static_cast<uint8_t>(raw - 1));
    out->insert(out->end(), row + x * bytes, row + (x + raw) * bytes);
    x += raw;
  }
}

}  // namespace

// headerBytes must be 56 or 108: 40 bytes of plain info header and 16 of masks make 56, and the
// colour space part adds 52. pixelsAt relies on this sum.
std::vector<uint8_t> BmpFileWithMasks(int width, int height, int bits, const std::vector<std::vector<uint8_t>>& rows,
                                      const std::array<uint32_t, 4>& masks, bool topDown, uint32_t headerBytes) {
  uint32_t stride = ((static_cast<uint32_t>(width) * bits + 31) / 32) * 4;
  const uint32_t pixelsAt = 14 + headerBytes;
  std::vector<uint8_t> file = BmpStart(width, height, bits, headerBytes, pixelsAt, stride, topDown);
  Put32(&file, 3);  // bit fields
  Put32(&file, stride * static_cast<uint32_t>(height));
  for (int i = 0; i < 4; ++i) Put32(&file, 0);  // resolution, colours used and important
  for (uint32_t mask : masks) Put32(&file, mask);
  if (headerBytes == 108) {
    Put32(&file, 0x73524742);                      // "sRGB"
    for (int i = 0; i < 12; ++i) Put32(&file, 0);  // end points and gammas
  }
  PutBmpRows(&file, rows, height, stride, topDown);
  return file;
}

std::vector<uint8_t> BmpFileRunLength(int width, int height, int bits, const std::vector<uint8_t>& codes,
                                      const std::vector<Rgb>& palette) {
  uint32_t pixelsAt = 14 + 40 + 4 * static_cast<uint32_t>(palette.size());
  // The coded length does not follow from the width, so the stride is 0 and the file size is set
  // at the end. The height stays positive, as run-length BMPs are bottom-up.
  std::vector<uint8_t> file = BmpStart(width, height, bits, 40, pixelsAt, 0, false);
  Put32(&file, bits == 8 ? 1 : 2);  // RLE8, RLE4
  Put32(&file, static_cast<uint32_t>(codes.size()));
  for (int i = 0; i < 4; ++i) Put32(&file, i == 2 ? static_cast<uint32_t>(palette.size()) : 0);
  for (const Rgb& c : palette) file.insert(file.end(), {c[0], c[1], c[2], 0});
  file.insert(file.end(), codes.begin(), codes.end());
  // Overwrites the size word at offset 2, low byte first, now that the whole file is there; its
  // length does not change.
  for (int i = 0; i < 4; ++i) file[2 + i] = static_cast<uint8_t>(file.size() >> (8 * i));
  return file;
}

// Drops the 14-byte file header, so the result starts at the info header. bmpFile must have at
// least those 14 bytes.
std::vector<uint8_t> PackedDib(const std::vector<uint8_t>& bmpFile) {
  return std::vector<uint8_t>(bmpFile.begin() + 14, bmpFile.end());
}

std::vector<uint8_t> TgaFile(const TgaImage& image) {
  // Types 1 and 9 are the colour-mapped ones, plain and run-length. Other types have the map
  // fields zeroed and no map written.
  const bool mapped = image.imageType == 1 || image.imageType == 9;
  // Rounded up to whole bytes, so 15-bit pixels or entries take 2.
  const int bytes = (image.pixelBits + 7) / 8, entryBytes = (image.entryBits + 7) / 8;
  std::vector<uint8_t> file = {0, static_cast<uint8_t>(mapped ? 1 : 0), static_cast<uint8_t>(image.imageType)};
  Put16(&file, mapped ? static_cast<uint32_t>(image.firstEntry) : 0);
  Put16(&file, mapped ? static_cast<uint32_t>(image.colourMap.size() / entryBytes) : 0);
  file.push_back(static_cast<uint8_t>(mapped ? image.entryBits : 0));
  Put16(&file, 0);
  Put16(&file, 0);
  Put16(&file, static_cast<uint32_t>(image.width));
  Put16(&file, static_cast<uint32_t>(image.height));
  file.push_back(static_cast<uint8_t>(image.pixelBits));
  // The low bits give the alpha depth, 0x20 says the top row is first and 0x10 that rows run from
  // right to left.
  file.push_back(static_cast<uint8_t>(image.alphaBits | (image.topDown ? 0x20 : 0) | (image.rightToLeft ? 0x10 : 0)));
  if (mapped) file.insert(file.end(), image.colourMap.begin(), image.colourMap.end());
  for (int i = 0; i < image.height; ++i) {
    // pixels holds the image as shown; the row order and the mirroring below undo what the
    // descriptor tells a reader to do.
    const int y = image.topDown ? i : image.height - 1 - i;
    const uint8_t* shown = image.pixels.data() + static_cast<size_t>(y) * image.width * bytes;
    std::vector<uint8_t> stored(shown, shown + static_cast<size_t>(image.width) * bytes);
    // Mirrors whole pixels, not bytes: at width 4, pixel 0 goes to slot 3.
    for (int x = 0; image.rightToLeft && x < image.width; ++x)
      std::copy(shown + x * bytes, shown + (x + 1) * bytes, stored.begin() + (image.width - 1 - x) * bytes);
    const uint8_t* row = stored.data();
    if (image.imageType >= 9)
      PutTgaRow(&file, row, image.width, bytes);
    else
      file.insert(file.end(), row, row + static_cast<size_t>(image.width) * bytes);
  }
  return file;
}

std::vector<uint8_t> DdsFile(const DdsFileImage& image) {
  std::vector<uint8_t> file = {'D', 'D', 'S', ' '};
  // The header's own size, without the four magic bytes; the fields up to the data must add up to
  // it.
  Put32(&file, 124);
  // Says which fields count: caps, height, width and pixel format, with the level count and depth
  // added when present.
  Put32(&file, 0x1007 | (image.levels > 1 ? 0x20000u : 0u) | (image.depth > 0 ? 0x800000u : 0u));
  Put32(&file, static_cast<uint32_t>(image.height));
  Put32(&file, static_cast<uint32_t>(image.width));
  Put32(&file, 0);
  Put32(&file, image.depth);
  Put32(&file, image.levels > 1 ? static_cast<uint32_t>(image.levels) : 0);
  for (int i = 0; i < 11; ++i) Put32(&file, 0);
  Put32(&file, 32);
  Put32(&file, image.pixelFormatFlags);
  Put32(&file, image.fourCC);
  Put32(&file, image.bitCount);
  for (uint32_t mask : image.masks) Put32(&file, mask);
  // Marks a texture; further levels add the mipmap and complex bits.
  Put32(&file, 0x1000 | (image.levels > 1 ? 0x400008u : 0u));
  Put32(&file, image.caps2);
  for (int i = 0; i < 3; ++i) Put32(&file, 0);
  file.insert(file.end(), image.data.begin(), image.data.end());
  return file;
}

std::vector<uint8_t> DxtColourBlock(uint16_t colour0, uint16_t colour1, const std::array<uint8_t, 16>& indexes) {
  std::vector<uint8_t> block;
  Put16(&block, colour0);
  Put16(&block, colour1);
  for (int row = 0; row < 4; ++row) {
    uint8_t bits = 0;
    // Two bits for each pixel, the leftmost lowest: a row of 0, 1, 2, 3 becomes 0xE4.
    for (int x = 0; x < 4; ++x) bits = static_cast<uint8_t>(bits | (indexes[row * 4 + x] & 3) << (2 * x));
    block.push_back(bits);
  }
  return block;
}

std::vector<uint8_t> Dxt5AlphaBlock(uint8_t alpha0, uint8_t alpha1, const std::array<uint8_t, 16>& indexes) {
  std::vector<uint8_t> block = {alpha0, alpha1};
  uint64_t bits = 0;
  // Sixteen 3-bit indexes make 48 bits, 6 bytes. Index 2 covers bits 6 to 8 and so crosses a byte,
  // which is why they are joined in one word first.
  for (int i = 0; i < 16; ++i) bits |= static_cast<uint64_t>(indexes[i] & 7) << (3 * i);
  for (int i = 0; i < 6; ++i) block.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  return block;
}

std::vector<uint8_t> PnmFile(int width, int height, int channels, int maxValue, const std::vector<uint16_t>& samples) {
  std::vector<uint8_t> file;
  PutText(&file, std::string(channels == 1 ? "P5" : "P6") + "\n" + std::to_string(width) + " " +
                     std::to_string(height) + "\n" + std::to_string(maxValue) + "\n");
  for (uint16_t v : samples) {
    // Samples take two bytes, high byte first, as soon as the maximum passes 255.
    if (maxValue > 255) file.push_back(static_cast<uint8_t>(v >> 8));
    file.push_back(static_cast<uint8_t>(v));
  }
  return file;
}

std::vector<uint8_t> HdrFile(int width, int height, const std::vector<std::array<uint8_t, 4>>& pixels, bool runLength) {
  std::vector<uint8_t> file;
  PutText(&file,
          "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " + std::to_string(width) + "\n");
  for (int y = 0; y < height; ++y) {
    const std::array<uint8_t, 4>* row = pixels.data() + static_cast<size_t>(y) * width;
    if (!runLength) {
      for (int x = 0; x < width; ++x) file.insert(file.end(), row[x].begin(), row[x].end());
      continue;
    }
    // Opens a run-length row with 2, 2 and the width high byte first: 300 gives 2, 2, 1, 44.
    // Readers take this form only for widths from 8 to 32767.
    file.insert(file.end(), {2, 2, static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width)});
    // Each channel in turn: runs of three or more as run packets (up to 127), the rest as literal ones.
    for (int c = 0; c < 4; ++c) {
      int x = 0;
      while (x < width) {
        int run = 1;
        while (x + run < width && run < 127 && row[x + run][c] == row[x][c]) ++run;
        if (run >= 3) {
          // Bytes above 128 mean a run: five equal values become 133 and the value.
          file.push_back(static_cast<uint8_t>(128 + run));
          file.push_back(row[x][c]);
          x += run;
          continue;
        }
        int count = 0;
        std::vector<uint8_t> literal;
        while (x + count < width && count < 128) {
          // Stops where three equal values begin, leaving them to a run packet. No such run starts
          // at x itself, so at least one value is taken and the loop moves on.
          if (x + count + 2 < width && row[x + count][c] == row[x + count + 1][c] &&
              row[x + count][c] == row[x + count + 2][c])
            break;
          literal.push_back(row[x + count][c]);
          ++count;
        }
        // A literal count is at most 128, which keeps it apart from a run's byte.
        file.push_back(static_cast<uint8_t>(count));
        file.insert(file.end(), literal.begin(), literal.end());
        x += count;
      }
    }
  }
  return file;
}

std::vector<uint8_t> PfmFile(int width, int height, int channels, const std::vector<float>& samples,
                             bool littleEndian) {
  std::vector<uint8_t> file;
  // The sign of the scale gives the byte order: negative is little-endian.
  PutText(&file, std::string(channels == 3 ? "PF" : "Pf") + "\n" + std::to_string(width) + " " +
                     std::to_string(height) + "\n" + (littleEndian ? "-1.0" : "1.0") + "\n");
  // PFM stores the bottom row first, while samples starts at the top.
  for (int y = height - 1; y >= 0; --y) {
    for (int i = 0; i < width * channels; ++i) {
      float v = samples.at(static_cast<size_t>(y) * width * channels + i);
      uint32_t bits;
      std::memcpy(&bits, &v, 4);
      // 1.0 has the bits 0x3F800000: little-endian writes 00 00 80 3F, big-endian 3F 80 00 00.
      for (int b = 0; b < 4; ++b) file.push_back(static_cast<uint8_t>(bits >> (8 * (littleEndian ? b : 3 - b))));
    }
  }
  return file;
}

}  // namespace test
