// Decoding images held in memory into 32-bit pixels 0xAARRGGBB (bytes B, G, R, A), rows top to bottom
// without padding, the layout of CBitmap32 and of the device's A8R8G8B8 textures; and telling the kinds apart
// by their first bytes. Sprites and backgrounds read PNG, JPEG and the first frame of a GIF; texture pages
// read those and every other kind the texture loader takes: BMP (also as a packed DIB), TGA, DDS, PPM and
// PGM, HDR and PFM.
//
// Every decoder reads only the length it is given, whatever the data claims, and refuses (null, never
// exiting) damaged or cut data, images wider or taller than kImageMaxSide or of more than kImageMaxPixels,
// and sizes the data is too short to hold.
#pragma once

#include <cstdint>

constexpr int32_t kImageMaxSide = 16384;
constexpr int64_t kImageMaxPixels = 8192 * 8192;
// The most scans a JPEG may have. Each scan of a progressive file goes over the whole image again, so many
// scans of a few bytes each would cost far more than the image's pixels; image tools write a few dozen at
// most (libjpeg's progressions: 6 for grey, 10 for colour, 18 for CMYK).
constexpr int32_t kJpegMaxScans = 100;

enum class ImageKind { Unknown, Raw, Png, Jpeg, Gif, Bmp, Dib, Tga, Dds, Pnm, Hdr, Pfm };
// "RAW " blocks (the texture layer's own 32- or 16-bit pixels), PNG, JPEG, GIF, BMP ("BM"), DDS ("DDS "),
// binary PPM and PGM ("P6", "P5"), HDR ("#?", as in "#?RADIANCE") and PFM ("PF", "Pf") by their first bytes;
// a packed DIB (a BMP without its file header) and TGA, which have no signature, by a header whose fields
// all hold values such a file can have.
ImageKind Image_Sniff(const uint8_t* data, uint32_t length);
// The kind's name for messages ("BMP", "TGA" ...).
const char* Image_KindName(ImageKind kind);

// PNG, JPEG or GIF into a new memory-manager block of width x height pixels that the caller frees; null,
// with width and height untouched, for other or damaged data.
uint32_t* Image_Decode(const uint8_t* data, uint32_t length, int32_t* width, int32_t* height);
// The same for every kind but "RAW ": what Image_Decode reads, and BMP, packed DIB, TGA, DDS (its first
// level), PPM, PGM, HDR and PFM. High dynamic range pixels (HDR, PFM) are clamped to 0..1 and rounded to 8 bits.
uint32_t* Image_DecodeAny(const uint8_t* data, uint32_t length, int32_t* width, int32_t* height);

// BMP files and packed DIBs: 1, 4, 8, 16, 24 and 32 bits, either row order, the 12-byte core header (its
// palette entries of three bytes) or an info header of 40 bytes or more, bit-field masks after the 40-byte
// info header or in a header of 56 bytes or more, and run-length 8- and 4-bit pixels (RLE8, RLE4). A file's
// pixels start where its file header says, whatever lies before them. An index past the palette is opaque
// black.
uint8_t* BMP_DecodeFromMemory(const uint8_t* data, uint32_t length, int32_t* width, int32_t* height);
// Whether data begins as a packed DIB: an info header of a known size, one plane, a known bit count and
// compression, and a size.
bool BMP_LooksLikeDib(const uint8_t* data, uint32_t length);
// TGA: true-colour, colour-mapped and grey, raw or run-length, rows top or bottom first and left or right
// first; 16-bit true-colour pixels and 16-bit map entries whose header declares one attribute bit have it
// as alpha. A map whose first entry is index f holds entries f .. f + length - 1; an index it does not hold
// takes its first entry.
uint8_t* TGA_DecodeFromMemory(const uint8_t* data, uint32_t length, int32_t* width, int32_t* height);
// BMP files ("BM", 1 to 32 bits without run-length pixels, bit-field masks, a header of 12, 40, 108 or 124
// bytes) and TGA (rows as stored left to right, 16-bit pixels opaque) through stb_image; null for other
// kinds, for damaged data, and for data the decoder would have to read past its end to fill the image.
uint8_t* STB_DecodeFromMemory(const uint8_t* data, uint32_t length, ImageKind kind, int32_t* width, int32_t* height);
// Binary PGM ("P5") and PPM ("P6"): width, height and the largest sample value (1 to 65535) as text, "#"
// comments between them, then samples of one byte, or of two (most significant first) above 255.
uint8_t* PNM_DecodeFromMemory(const uint8_t* data, uint32_t length, int32_t* width, int32_t* height);
// Radiance HDR: "#?" header lines up to an empty one (FORMAT, when given, 32-bit_rle_rgbe), the resolution
// "-Y height +X width", then scanlines of R, G, B, E pixels, flat or run-length encoded; each channel is
// its byte times 2 ^ (E - 136).
uint8_t* HDR_DecodeFromMemory(const uint8_t* data, uint32_t length, int32_t* width, int32_t* height);
// PFM: "PF" (colour) or "Pf" (grey), width, height and scale as text (a negative scale: little-endian
// floats), then the rows bottom to top.
uint8_t* PFM_DecodeFromMemory(const uint8_t* data, uint32_t length, int32_t* width, int32_t* height);
// A float sample (linear, 1 the brightest) as an 8-bit channel: clamped to 0..1 and rounded; not-a-number is 0.
uint8_t Image_FloatToByte(float value);

// PNG through the one held decoder: the pixels belong to it until PNG_FreeDecoder. While a decoder is
// held, PNG_Decode returns its image again whatever data it is given. On failure the console gets
// "Not a PNG" (a wrong signature) and "ReadPNG :: a PNG error occured", width and height are -1 and the
// result is null. Grey, grey with alpha, palette (with tRNS as alpha), RGB and RGBA images of every bit
// depth and interlaced ones all give 8-bit B, G, R, A; a tRNS colour key of grey or RGB images is not used.
uint8_t* PNG_Decode(const uint8_t* data, int32_t length, int32_t* width, int32_t* height);
void PNG_FreeDecoder();
// The same decode (and messages) without the held decoder: the pixels are a memory-manager block the caller
// frees; width and height are untouched on failure.
uint8_t* PNG_DecodeToBlock(const uint8_t* data, uint32_t length, int32_t* width, int32_t* height);

// JPEG (grey, RGB, or CMYK and YCCK as opaque RGB: samples inverted when the file has the Adobe marker) into
// a memory-manager block the caller frees; null for damaged or cut data, for more than kJpegMaxScans scans,
// and when the shut-down signal cuts the decode (counted as a cut).
uint8_t* JPEG_DecodeFromMemory(const uint8_t* data, int32_t length, int32_t* width, int32_t* height);

// The first image of a GIF on its logical screen, into a memory-manager block the caller frees: the frame
// clipped to the screen at its place, its local colour map or else the global one, the transparent index of
// the graphics-control extension before it as alpha 0 (its colour kept); outside the frame, and for indexes
// the map does not hold, transparent black. Null for damaged or cut data, for a screen of more than
// 4096 x 4096 pixels that the first image does not cover, for a first image whose rows up to the last one the
// screen shows, in the order the file sends them, hold more than kImageMaxPixels pixels, and when the shut-down
// signal cuts the decode (counted as a cut). The rows after that one are skipped undecoded: damage in their
// codes goes unseen.
uint8_t* GIF_DecodeFromMemory(const uint8_t* data, int32_t length, int32_t* width, int32_t* height);

// DDS: the header, and where the data of each level lies; the pixels stay in the file's layout until a
// level is decoded. Block-compressed DXT1 to DXT5 (DXT2 and DXT4 with colour premultiplied by alpha);
// uncompressed pixels of 8, 16, 24 or 32 bits described by channel masks (RGB with or without alpha,
// luminance with or without alpha, alpha alone), also when the header names them by their device format
// number; 16- and 32-bit float channels (R, RG or RGBA, by their device format number), clamped to 0..1,
// a channel the layout lacks read as 1; fixed-point channels by their device format number (the 16-bit
// G16R16, also given by RGB masks, and A16B16G16R16, and the signed bump-map layouts, also given by masks
// with a bump-map flag), signed ones clamped to 0..1, a channel the layout lacks read as 1; pixel pairs by
// their four-letter code (YUY2 and UYVY, converted from video levels, and the RGBG and GRGB pairs); and 8-bit
// indexes into the palette of R, G, B, A entries after the header. A cube map gives its first face; a volume
// its first slice, without the levels below it.
enum class DdsLayout { Dxt1, Dxt2, Dxt3, Dxt4, Dxt5, Masks, Float16, Float32, Palette8, Fixed, Pairs };
constexpr int32_t kDdsMaxLevels = 15;  // a full chain of a side of kImageMaxSide
struct DdsImage {
  int32_t width, height;
  int32_t levels;  // the levels the file holds, each whole, 1..kDdsMaxLevels
  DdsLayout layout;
  int32_t bitCount;        // Masks: 8, 16, 24 or 32
  uint32_t masks[4];       // Masks: red (the grey level with luminance), green, blue, alpha; 0 for none
  bool luminance;          // Masks: the red mask gives all three colours
  int32_t channels;        // Float16, Float32: 1 (R), 2 (R, G) or 4 (R, G, B, A)
  const uint8_t* palette;  // Palette8: 256 entries of R, G, B, A
  uint32_t format;         // Fixed: the device format number; Pairs: the four-letter code
  // After a whole header whose layout the reader does not take, that layout's name for messages ("\"DX10\"",
  // "70", "with pixel-format flags 0x00000200"); else empty.
  char unsupported[40];
  const uint8_t* level[kDdsMaxLevels];
  uint32_t levelBytes[kDdsMaxLevels];
};
// False for data that is not a whole DDS file of a layout above or whose sizes are out of bounds; the
// image's unsupported names the layout when that is what stops it.
bool DDS_Read(const uint8_t* data, uint32_t length, DdsImage* image);
// Level 0 .. levels - 1 as pixels in a new memory-manager block, with its size.
uint32_t* DDS_DecodeLevel(const DdsImage& image, int32_t level, int32_t* width, int32_t* height);
// One 4 x 4 block (8 bytes of DXT1, 16 of the others) as 16 pixels, rows top first, with the arithmetic of
// Mesa's software rasteriser: a colour or alpha step/steps of the way from a to b is a + ((b - a) x w >> 8)
// with w = 255 x step / steps; a DXT1 block whose first colour is not above its second has the halfway
// colour (a + b + 1) / 2 and transparent black for index 3.
void DXT_DecodeBlock(const uint8_t* block, DdsLayout layout, uint32_t pixels[16]);
// Bytes of one level of a block-compressed layout.
uint32_t DXT_LevelBytes(DdsLayout layout, int32_t width, int32_t height);
// The levels of a full chain down to 1 x 1 for an image of that size.
int32_t Image_FullChainLevels(int32_t width, int32_t height);
