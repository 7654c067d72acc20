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

// libjpeg's header needs FILE and size_t declared first.
#include <jpeglib.h>

namespace test {

namespace {

void AppendBytes(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void NoFlush(png_structp) {}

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

int AppendToVector(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

ColorMapObject* MakeMap(const std::vector<Rgb>& colours) {
  if (colours.empty()) return nullptr;
  std::vector<GifColorType> entries;
  for (const Rgb& c : colours) entries.push_back({c[0], c[1], c[2]});
  return GifMakeMapObject(static_cast<int>(entries.size()), entries.data());
}

void Put16(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>* out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

std::vector<uint8_t> PngFile(const PngImage& image) {
  int channels = Channels(image.colourType);
  size_t rowBytes = (static_cast<size_t>(image.width) * channels * image.bitDepth + 7) / 8;
  std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(image.height), std::vector<uint8_t>(rowBytes, 0));
  for (int y = 0; y < image.height; ++y) {
    for (int i = 0; i < image.width * channels; ++i) {
      uint16_t v = image.samples.at(static_cast<size_t>(y) * image.width * channels + i);
      std::vector<uint8_t>& row = rows[static_cast<size_t>(y)];
      if (image.bitDepth == 16) {
        row[2 * i] = static_cast<uint8_t>(v >> 8);
        row[2 * i + 1] = static_cast<uint8_t>(v);
      } else if (image.bitDepth == 8) {
        row[i] = static_cast<uint8_t>(v);
      } else {
        // Samples below 8 bits are packed from the most significant bit.
        int perByte = 8 / image.bitDepth;
        row[i / perByte] |= static_cast<uint8_t>(v << ((perByte - 1 - i % perByte) * image.bitDepth));
      }
    }
  }
  std::vector<uint8_t> file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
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
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!image.alphas.empty())
    png_set_tRNS(png, info, const_cast<png_bytep>(image.alphas.data()), static_cast<int>(image.alphas.size()), nullptr);
  png_write_info(png, info);
  std::vector<png_bytep> pointers;
  for (std::vector<uint8_t>& row : rows) pointers.push_back(row.data());
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return file;
}

std::vector<uint8_t> JpegFile(int width, int height, int components, const std::vector<uint8_t>& samples, int quality,
                              std::vector<uint8_t>* tables) {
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
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  // No chroma subsampling, so small flat images come back as given.
  for (int c = 0; c < info.num_components; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  if (tables != nullptr) {
    jpeg_write_tables(&info);  // marks the tables written, so the image's stream leaves them out
    tables->assign(buffer, buffer + size);
    std::free(buffer);
    buffer = nullptr;
    size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
  }
  jpeg_start_compress(&info, tables == nullptr ? TRUE : FALSE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&samples[static_cast<size_t>(info.next_scanline) * width * components]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  std::vector<uint8_t> file(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return file;
}

std::vector<uint8_t> GifFile(const GifImage& image) {
  std::vector<uint8_t> file;
  int error = 0;
  GifFileType* gif = EGifOpen(&file, AppendToVector, &error);
  if (gif == nullptr) throw std::runtime_error("GifFile: giflib failed to open");
  EGifSetGifVersion(gif, true);
  ColorMapObject* global = MakeMap(image.globalMap);
  ColorMapObject* local = MakeMap(image.localMap);
  EGifPutScreenDesc(gif, image.screenWidth, image.screenHeight, 8, 0, global);
  if (image.transparent >= 0) {
    GifByteType control[4] = {1, 0, 0, static_cast<GifByteType>(image.transparent)};
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
  }
  EGifPutImageDesc(gif, image.left, image.top, image.width, image.height, image.interlaced, local);
  std::vector<int> order;
  if (image.interlaced) {
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int row = start[pass]; row < image.height; row += step[pass]) order.push_back(row);
  } else {
    for (int row = 0; row < image.height; ++row) order.push_back(row);
  }
  for (int row : order) {
    std::vector<GifPixelType> line(image.raster.begin() + static_cast<ptrdiff_t>(row) * image.width,
                                   image.raster.begin() + static_cast<ptrdiff_t>(row + 1) * image.width);
    EGifPutLine(gif, line.data(), image.width);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(global);
  GifFreeMapObject(local);
  return file;
}

std::vector<uint8_t> BmpFile(int width, int height, int bits, const std::vector<std::vector<uint8_t>>& rows,
                             const std::vector<Rgb>& palette, bool topDown) {
  uint32_t stride = ((static_cast<uint32_t>(width) * bits + 31) / 32) * 4;
  uint32_t pixelsAt = 14 + 40 + 4 * static_cast<uint32_t>(palette.size());
  std::vector<uint8_t> file = {'B', 'M'};
  Put32(&file, pixelsAt + stride * static_cast<uint32_t>(height));
  Put32(&file, 0);
  Put32(&file, pixelsAt);
  Put32(&file, 40);
  Put32(&file, static_cast<uint32_t>(width));
  Put32(&file, static_cast<uint32_t>(topDown ? -height : height));
  Put16(&file, 1);
  Put16(&file, static_cast<uint32_t>(bits));
  for (int i = 0; i < 6; ++i) Put32(&file, i == 4 ? static_cast<uint32_t>(palette.size()) : 0);
  for (const Rgb& c : palette) {
    file.insert(file.end(), {c[0], c[1], c[2], 0});
  }
  for (int i = 0; i < height; ++i) {
    const std::vector<uint8_t>& row = rows.at(static_cast<size_t>(topDown ? i : height - 1 - i));
    std::vector<uint8_t> padded(stride, 0);
    std::memcpy(padded.data(), row.data(), std::min<size_t>(row.size(), stride));
    file.insert(file.end(), padded.begin(), padded.end());
  }
  return file;
}

bool ReadPngFile(const std::string& path, uint32_t format, int* width, int* height, std::vector<uint32_t>* pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = format;
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  pixels->assign(static_cast<size_t>(image.width) * image.height, 0);
  bool ok = png_image_finish_read(&image, nullptr, pixels->data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

}  // namespace test
