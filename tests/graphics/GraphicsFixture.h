// A window and device made once per test program (again after a test shut them down), each test starting
// from a cleared 640 x 480 screen with the default drawing settings, and pixels read back to compare.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "Files/Code/Code_Value.h"

namespace gfx {

constexpr int kWidth = 640, kHeight = 480;

// Opaque colours as the read-back gives them: 0xAARRGGBB.
constexpr uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;
// Script colours: 0x00BBGGRR.
constexpr uint32_t kScriptRed = 0x0000FF, kScriptGreen = 0x00FF00, kScriptBlue = 0xFF0000, kScriptWhite = 0xFFFFFF;

struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, top row first
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  // The pixels of a colour, as "x,y" in row order, for messages that show which ones differ.
  std::vector<std::pair<int, int>> Where(uint32_t colour) const;
};

// Makes the window and device when there are none.
void EnsureDevice();
// Reads the whole back buffer (flushing first).
Image ReadScreen();
bool WritePng(const std::string& path, const Image& image);
bool ReadPng(const std::string& path, Image* image);
// Writes the image as graphics_<name>.png into the build folder and compares it pixel for pixel with
// tests/fixtures/graphics/<name>.png, naming the first pixels that differ.
void ExpectMatchesFixture(const Image& image, const std::string& name);

// Calls a registered built-in as compiled code does; the result value (the real 0 unless the built-in set
// it), which the caller frees.
ScriptValue CallBuiltIn(const char* name, std::vector<ScriptValue> args);
// Real arguments.
std::vector<ScriptValue> Reals(std::initializer_list<double> values);

class Screen : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace gfx
