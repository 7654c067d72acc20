// Decoding images held in memory: PNG, JPEG and the first frame of a GIF, each into 32-bit pixels
// 0xAARRGGBB (bytes B, G, R, A), rows top to bottom without padding, the layout of CBitmap32 and of the
// device's A8R8G8B8 textures; and telling the kinds apart by their first bytes.
//
// Every decoder reads only the length it is given, whatever the data claims, and refuses (null, never
// exiting) damaged or cut data, images wider or taller than kImageMaxSide or of more than kImageMaxPixels,
// and sizes the data is too short to hold.
#pragma once

#include <cstdint>

constexpr int32_t kImageMaxSide = 16384;
constexpr int64_t kImageMaxPixels = 8192 * 8192;

enum class ImageKind { Unknown, Raw, Png, Jpeg, Gif };
// "RAW " blocks (the texture layer's own 32- or 16-bit pixels), PNG, JPEG and GIF by their first bytes.
ImageKind Image_Sniff(const uint8_t* data, uint32_t length);

// PNG, JPEG or GIF into a new memory-manager block of width x height pixels that the caller frees; null,
// with width and height untouched, for other or damaged data.
uint32_t* Image_Decode(const uint8_t* data, uint32_t length, int32_t* width, int32_t* height);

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

// JPEG (grey, RGB or four components) into a memory-manager block the caller frees; null for damaged or
// cut data.
uint8_t* JPEG_DecodeFromMemory(const uint8_t* data, int32_t length, int32_t* width, int32_t* height);

// The first image of a GIF on its logical screen, into a memory-manager block the caller frees: the frame
// clipped to the screen at its place, its local colour map or else the global one, the transparent index of
// the graphics-control extension before it as alpha 0 (its colour kept); outside the frame, and for indexes
// the map does not hold, transparent black. Null for damaged or cut data.
uint8_t* GIF_DecodeFromMemory(const uint8_t* data, int32_t length, int32_t* width, int32_t* height);
