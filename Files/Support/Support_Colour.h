// Conversions between 0x00BBGGRR colours and hue, saturation and value bytes, and colour blending.
#pragma once

#include <cstdint>

// Three bytes: hue, saturation, value for the HSV routines (hue 255 stands for 360 degrees); blue, green,
// red for Colour_TripleToInt.
struct ColourTriple {
  uint8_t c[3];
};

void Colour_MakeTriple(ColourTriple* out, uint8_t a, uint8_t b, uint8_t c);
// (c, b, a): given red, green, blue it makes the blue, green, red triple.
void Colour_MakeTripleReversed(ColourTriple* out, uint8_t a, uint8_t b, uint8_t c);
int32_t Colour_TripleToInt(const ColourTriple* t);
ColourTriple Colour_ToHSV(int32_t colour);
int32_t Colour_FromHSV(const ColourTriple* hsv);
// Each channel rint(a * (1 - t) + b * t) (halves to even), kept to its low 8 bits.
int32_t Colour_Merge(int32_t a, int32_t b, float t);
