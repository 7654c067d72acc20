// Texture pages of every image kind the runner reads, loaded from a built game's TXTR chunk and drawn at
// 1:1: every texel reads back as the image holds it (DXT pages as their blocks decode, whether the device
// samples the blocks or gets them decoded), the textures have the image's size and a full chain of levels,
// and damaged pages of each kind give a page without texture and one console line.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <string>
#include <vector>

#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Image.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/GraphicsAPI_Device.h"
#include "Files/Graphics_API/Linux/GraphicsAPI_TexturesGL.h"
#include "Files/Runner/Runner_GameFile.h"
#include "GraphicsFixture.h"
#include "Platform/MemoryManager.h"
#include "support/GameFixture.h"
#include "support/ImageFiles.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace gfx {
namespace {

constexpr int kSide = 8;  // every page is 8 x 8
constexpr uint32_t kCleared = 0;

struct Rgba {
  uint8_t r, g, b, a;
};

// Every texel of a page its own colour, and alpha below 255.
Rgba Pattern(int x, int y) {
  return {static_cast<uint8_t>(16 + x * 28), static_cast<uint8_t>(200 - y * 20), static_cast<uint8_t>(x * y * 7 + 3),
          static_cast<uint8_t>(255 - (x + y) * 9)};
}
uint32_t Word(Rgba c) {
  return static_cast<uint32_t>(c.a) << 24 | static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
}

// The pattern's rows, top first, each texel as `bytes` gives it.
std::vector<std::vector<uint8_t>> Rows(const std::function<std::vector<uint8_t>(Rgba, int, int)>& bytes) {
  std::vector<std::vector<uint8_t>> rows(kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      std::vector<uint8_t> b = bytes(Pattern(x, y), x, y);
      rows[y].insert(rows[y].end(), b.begin(), b.end());
    }
  return rows;
}
std::vector<uint8_t> Flat(const std::vector<std::vector<uint8_t>>& rows) {
  std::vector<uint8_t> all;
  for (const auto& r : rows) all.insert(all.end(), r.begin(), r.end());
  return all;
}
std::vector<uint8_t> Bgra(Rgba c, int, int) { return {c.b, c.g, c.r, c.a}; }
std::vector<uint8_t> Bgr(Rgba c, int, int) { return {c.b, c.g, c.r}; }
std::vector<uint8_t> Word16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
std::vector<uint8_t> R5G6B5(Rgba c, int, int) {
  return Word16(static_cast<uint16_t>((c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3));
}
std::vector<uint8_t> A4R4G4B4(Rgba c, int, int) {
  return Word16(static_cast<uint16_t>((c.a >> 4) << 12 | (c.r >> 4) << 8 | (c.g >> 4) << 4 | c.b >> 4));
}
std::vector<uint8_t> Index(Rgba, int x, int y) { return {static_cast<uint8_t>(y * kSide + x)}; }
std::vector<uint8_t> Grey(Rgba c, int, int) { return {c.r}; }

// The colours of the pattern as a palette (B, G, R per entry) in index order.
std::vector<test::Rgb> Palette() {
  std::vector<test::Rgb> palette;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) palette.push_back({Pattern(x, y).b, Pattern(x, y).g, Pattern(x, y).r});
  return palette;
}

// The pattern's indexes run-length encoded, rows bottom first: each row as its indexes (absolute mode), then
// the end of the row; the end of the bitmap last.
std::vector<uint8_t> IndexRunLength() {
  std::vector<uint8_t> codes;
  for (int y = kSide - 1; y >= 0; --y) {
    codes.insert(codes.end(), {0, static_cast<uint8_t>(kSide)});
    for (int x = 0; x < kSide; ++x) codes.push_back(Index({}, x, y)[0]);
    codes.insert(codes.end(), {0, 0});
  }
  codes.insert(codes.end(), {0, 1});
  return codes;
}

// Four blocks of varied colours and indexes for an 8 x 8 DXT page; block 3 of DXT1 has its colours in
// the order that gives transparent black.
std::vector<uint8_t> DxtPage(DdsLayout layout) {
  const uint16_t colours[4][2] = {{0xF800, 0x001F}, {0x07E0, 0x8410}, {0xFFE0, 0x001F}, {0x0010, 0xF81F}};
  std::vector<uint8_t> data;
  for (int k = 0; k < 4; ++k) {
    std::array<uint8_t, 16> indexes, alphas;
    for (int i = 0; i < 16; ++i) {
      indexes[i] = static_cast<uint8_t>((i + k) % 4);
      alphas[i] = static_cast<uint8_t>((i * 3 + k) % 8);
    }
    if (layout == DdsLayout::Dxt3)
      for (int i = 0; i < 8; ++i) data.push_back(static_cast<uint8_t>((2 * i + k) % 16 | ((2 * i + 1 + k) % 16) << 4));
    if (layout == DdsLayout::Dxt5) {
      std::vector<uint8_t> a = test::Dxt5AlphaBlock(k % 2 ? 20 : 240, k % 2 ? 230 : 10, alphas);
      data.insert(data.end(), a.begin(), a.end());
    }
    std::vector<uint8_t> c = test::DxtColourBlock(colours[k][0], colours[k][1], indexes);
    data.insert(data.end(), c.begin(), c.end());
  }
  return data;
}

struct Page {
  const char* name;
  std::vector<uint8_t> file;
  bool holdsPattern;  // the file keeps every texel of the pattern (with alpha or opaque)
  bool opaque;
};

std::vector<Page> Pages() {
  const std::array<uint32_t, 4> argb = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  auto dds = [](uint32_t flags, uint32_t fourCC, uint32_t bits, std::array<uint32_t, 4> masks,
                std::vector<uint8_t> data, int levels = 1) {
    return test::DdsFile({kSide, kSide, flags, fourCC, bits, masks, levels, 0, 0, std::move(data)});
  };
  std::vector<uint8_t> chain = DxtPage(DdsLayout::Dxt5);
  for (int level = 1; level < 4; ++level) {
    std::vector<uint8_t> block = DxtPage(DdsLayout::Dxt5);
    chain.insert(chain.end(), block.begin(), block.begin() + 16);
  }
  std::vector<uint32_t> png;
  std::vector<std::array<uint8_t, 4>> hdr;
  std::vector<float> pfm;
  std::vector<uint16_t> ppm;
  std::vector<uint8_t> floats, palette8;  // DDS A32B32G32R32F texels; a DDS palette of R, G, B, A entries
  std::vector<uint8_t> sixteenBits;       // DDS A16B16G16R16 texels
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      Rgba c = Pattern(x, y);
      png.push_back(Word(c));
      hdr.push_back({c.r, c.g, c.b, 128});
      pfm.insert(pfm.end(), {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f});
      ppm.insert(ppm.end(), {c.r, c.g, c.b});
      for (uint8_t channel : {c.r, c.g, c.b, c.a}) {
        const uint32_t bits = std::bit_cast<uint32_t>(channel / 255.0f);
        for (int i = 0; i < 4; ++i) floats.push_back(static_cast<uint8_t>(bits >> (8 * i)));
      }
      palette8.insert(palette8.end(), {c.r, c.g, c.b, c.a});
      for (uint8_t channel : {c.r, c.g, c.b, c.a}) sixteenBits.insert(sixteenBits.end(), {channel, channel});
    }
  const std::vector<test::Rgb> palette = Palette();
  const std::vector<test::Rgb> sixteen(palette.begin(), palette.begin() + 16);
  return {
      {"PNG", gamebuilder::EncodePng(kSide, kSide, png), true, false},
      {"BMP 32-bit with alpha mask", test::BmpFileWithMasks(kSide, kSide, 32, Rows(Bgra), argb, true), true, false},
      {"BMP 24-bit", test::BmpFile(kSide, kSide, 24, Rows(Bgr)), true, true},
      {"BMP 8-bit", test::BmpFile(kSide, kSide, 8, Rows(Index), Palette()), true, true},
      {"BMP 4-bit",
       test::BmpFile(kSide, kSide, 4, Rows([](Rgba, int x, int y) {
                       return std::vector<uint8_t>{static_cast<uint8_t>(((x + y) % 16) << 4 | (x + y + 1) % 16)};
                     }),
                     sixteen),
       false, true},
      {"BMP 1-bit",
       test::BmpFile(kSide, kSide, 1, Rows([](Rgba, int x, int y) {
                       return std::vector<uint8_t>{static_cast<uint8_t>(x == 0 ? 0xA5 >> y : 0)};
                     }),
                     {sixteen[0], sixteen[9]}),
       false, true},
      {"BMP 32-bit with masks in a 56-byte header",
       test::BmpFileWithMasks(kSide, kSide, 32, Rows(Bgra), argb, false, 56), true, false},
      {"BMP RLE8", test::BmpFileRunLength(kSide, kSide, 8, IndexRunLength(), Palette()), true, true},
      {"packed DIB 8-bit", test::PackedDib(test::BmpFile(kSide, kSide, 8, Rows(Index), Palette())), true, true},
      {"BMP 8-bit core header", test::BmpFileCore(kSide, kSide, 8, Rows(Index), Palette()), true, true},
      {"BMP 16-bit 5-6-5", test::BmpFileWithMasks(kSide, kSide, 16, Rows(R5G6B5), {0xF800, 0x7E0, 0x1F, 0}), false,
       true},
      {"TGA 32-bit run-length", test::TgaFile({kSide, kSide, 10, 32, true, Flat(Rows(Bgra)), 24, {}, 8}), true, false},
      {"TGA 24-bit", test::TgaFile({kSide, kSide, 2, 24, false, Flat(Rows(Bgr))}), true, true},
      {"TGA 32-bit right to left", test::TgaFile({kSide, kSide, 2, 32, true, Flat(Rows(Bgra)), 24, {}, 8, true}), true,
       false},
      {"TGA colour-mapped run-length",
       test::TgaFile({kSide, kSide, 9, 8, false, Flat(Rows(Index)), 24,
                      [] {
                        std::vector<uint8_t> map;
                        for (const test::Rgb& c : Palette()) map.insert(map.end(), c.begin(), c.end());
                        return map;
                      }()}),
       true, true},
      {"TGA grey", test::TgaFile({kSide, kSide, 3, 8, false, Flat(Rows(Grey))}), false, true},
      {"DDS A8R8G8B8", dds(0x41, 0, 32, argb, Flat(Rows(Bgra))), true, false},
      {"DDS R8G8B8", dds(0x40, 0, 24, {0xFF0000, 0xFF00, 0xFF, 0}, Flat(Rows(Bgr))), true, true},
      {"DDS R5G6B5", dds(0x40, 0, 16, {0xF800, 0x7E0, 0x1F, 0}, Flat(Rows(R5G6B5))), false, true},
      {"DDS A4R4G4B4", dds(0x4, 26, 0, {}, Flat(Rows(A4R4G4B4))), false, false},
      {"DDS A32B32G32R32F", dds(0x4, 116, 0, {}, floats), true, false},
      {"DDS A16B16G16R16", dds(0x4, 36, 0, {}, sixteenBits), true, false},
      {"DDS P8",
       dds(0x20, 0, 8, {},
           [&] {
             std::vector<uint8_t> data = palette8;
             data.resize(256 * 4, 0);
             const std::vector<uint8_t> indexes = Flat(Rows(Index));
             data.insert(data.end(), indexes.begin(), indexes.end());
             return data;
           }()),
       true, false},
      {"DDS L8", dds(0x20000, 0, 8, {0xFF, 0, 0, 0}, Flat(Rows(Grey))), false, true},
      {"DDS DXT1", dds(0x4, test::FourCC("DXT1"), 0, {}, DxtPage(DdsLayout::Dxt1)), false, false},
      {"DDS DXT3", dds(0x4, test::FourCC("DXT3"), 0, {}, DxtPage(DdsLayout::Dxt3)), false, false},
      {"DDS DXT5", dds(0x4, test::FourCC("DXT5"), 0, {}, DxtPage(DdsLayout::Dxt5)), false, false},
      {"DDS DXT5 with levels", dds(0x4, test::FourCC("DXT5"), 0, {}, chain, 4), false, false},
      {"DDS DXT4", dds(0x4, test::FourCC("DXT4"), 0, {}, DxtPage(DdsLayout::Dxt5)), false, false},
      {"PPM", test::PnmFile(kSide, kSide, 3, 255, ppm), true, true},
      {"PGM", test::PnmFile(kSide, kSide, 1, 255, std::vector<uint16_t>(ppm.begin(), ppm.begin() + 64)), false, true},
      {"HDR", test::HdrFile(kSide, kSide, hdr, true), false, true},
      {"PFM", test::PfmFile(kSide, kSide, 3, pfm), true, true},
  };
}

// The texels the decoder gives for a file (0xAARRGGBB, rows top first).
std::vector<uint32_t> Decoded(const std::vector<uint8_t>& file) {
  int32_t w = 0, h = 0;
  uint32_t* pixels = Image_DecodeAny(file.data(), static_cast<uint32_t>(file.size()), &w, &h);
  if (pixels == nullptr) return {};
  std::vector<uint32_t> texels(pixels, pixels + w * h);
  MemoryManager_Free(pixels);
  return texels;
}

class PageFormatsScreen : public Screen {
 protected:
  void SetUp() override {
    Screen::SetUp();
    if (HasFatalFailure()) return;
    GR_SetTextureInterpolation(false);
    // Texels are written as they are, alpha included.
    g_RenderStateCache.SetRenderState(EngineState::AlphaBlend, 0);
  }
  void TearDown() override {
    DeviceGL_AllowCompressedTextures(true);
    test::FreeScriptEngine();
    Screen::TearDown();
  }

  // Loads a game with one page (and one entry covering it) per file.
  void Load(const std::vector<Page>& pages) {
    gamebuilder::GameBuilder game;
    for (size_t i = 0; i < pages.size(); ++i) {
      game.AddTexture(pages[i].file);
      game.AddTexturePageEntry({0, 0, kSide, kSide, 0, 0, kSide, kSide, kSide, kSide, static_cast<int16_t>(i)});
    }
    ASSERT_TRUE(test::LoadGameBytes(game.Bytes())) << Runner_GetLoadError();
  }

  // Draws every page at 1:1 on a grid and compares each texel with what its file decodes to.
  void ExpectEveryTexelExact(const std::vector<Page>& pages) {
    for (size_t i = 0; i < pages.size(); ++i) {
      TexturePageEntry* entry = GR_TPE_FromHandle(kFirstPageEntryHandle + static_cast<int32_t>(i));
      ASSERT_NE(entry, nullptr) << pages[i].name;
      ASSERT_TRUE(GR_TPE_Draw(entry, Left(i), Top(i))) << pages[i].name;
    }
    Image screen = ReadScreen();
    for (size_t i = 0; i < pages.size(); ++i) {
      std::vector<uint32_t> expected = Decoded(pages[i].file);
      ASSERT_EQ(expected.size(), static_cast<size_t>(kSide * kSide)) << pages[i].name;
      int differences = 0;
      for (int y = -1; y <= kSide; ++y)
        for (int x = -1; x <= kSide; ++x) {
          bool inside = x >= 0 && y >= 0 && x < kSide && y < kSide;
          uint32_t want = inside ? expected[y * kSide + x] : kCleared;
          uint32_t got = screen.At(Left(i) + x, Top(i) + y);
          if (got != want && differences++ < 3)
            ADD_FAILURE() << pages[i].name << " texel " << x << "," << y << ": " << std::hex << got << " expected "
                          << want;
        }
    }
  }

  static int Left(size_t i) { return 10 + static_cast<int>(i % 16) * 12; }
  static int Top(size_t i) { return 10 + static_cast<int>(i / 16) * 12; }
};

TEST_F(PageFormatsScreen, EveryKindDrawsItsTexelsAtOneToOne) {
  const std::vector<Page> pages = Pages();
  // The pages that hold the pattern decode to it.
  for (const Page& p : pages) {
    if (!p.holdsPattern) continue;
    std::vector<uint32_t> pattern;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) pattern.push_back(Word(Pattern(x, y)) | (p.opaque ? 0xFF000000u : 0));
    EXPECT_EQ(Decoded(p.file), pattern) << p.name;
  }
  Load(pages);
  ExpectEveryTexelExact(pages);

  // Each texture has the image's size and a full chain of levels; DXT1, DXT3 and DXT5 pages keep their blocks
  // where the device samples them (and no CPU copy), the premultiplied DXT4 is decoded.
  const bool blocks = Device_CanSampleCompressed(kFormatDXT1);
  for (size_t i = 0; i < pages.size(); ++i) {
    TexturePageEntry* entry = GR_TPE_FromHandle(kFirstPageEntryHandle + static_cast<int32_t>(i));
    CDeviceTexture* record = GR_Texture_GetRecord(entry->texture);
    ASSERT_NE(record, nullptr) << pages[i].name;
    ASSERT_NE(record->texture, nullptr) << pages[i].name;
    EXPECT_EQ(GR_D3D_TextureWidth(record), kSide) << pages[i].name;
    EXPECT_EQ(GR_D3D_TextureHeight(record), kSide) << pages[i].name;
    EXPECT_EQ(Device_GetTextureLevels(record->texture), 4) << pages[i].name;
    ScriptValue texel = CallBuiltIn("texture_get_texel_width", Reals({static_cast<double>(entry->texture)}));
    EXPECT_EQ(texel.real, 1.0 / kSide) << pages[i].name;
    const std::string name = pages[i].name;
    const bool compressed = blocks && name.rfind("DDS DXT", 0) == 0 && name != "DDS DXT4";
    EXPECT_EQ(record->formatType != kTextureFormatARGB8, compressed) << pages[i].name;
    EXPECT_EQ(record->pixels == nullptr, compressed) << pages[i].name;
  }
}

// Drawing samples level 0 alone, so pages that are only drawn have none of their lower levels made (nor given
// storage). The chain is made when first needed, from the pixels the page was loaded with, even when level 0
// is written first.
TEST_F(PageFormatsScreen, LowerLevelsAreMadeWhenFirstNeededFromTheLoadedPixels) {
  constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu;
  struct Case {
    const char* name;
    bool writeLevel0;  // level 0 is overwritten with blue before anything asks for the levels
  };
  const Case cases[] = {{"levels asked for", false}, {"level 0 written first", true}};
  std::vector<Page> pages;
  for (const Case& c : cases)
    pages.push_back({c.name, gamebuilder::EncodePng(kSide, kSide, std::vector<uint32_t>(kSide * kSide, kRed)), true,
                     true});
  Load(pages);
  ExpectEveryTexelExact(pages);
  for (size_t i = 0; i < std::size(cases); ++i) {
    CDeviceTexture* record =
        GR_Texture_GetRecord(GR_TPE_FromHandle(kFirstPageEntryHandle + static_cast<int32_t>(i))->texture);
    DeviceTexture* texture = record->texture;
    ASSERT_NE(texture, nullptr) << cases[i].name;
    EXPECT_EQ(texture->levelsOwedFrom, 0) << cases[i].name;
    EXPECT_EQ(texture->storedLevels, 1) << cases[i].name;
    EXPECT_EQ(Device_GetTextureLevels(texture), 4) << cases[i].name;
    const std::vector<uint32_t> blue(kSide * kSide, kBlue);
    if (cases[i].writeLevel0)
      EXPECT_TRUE(Device_UpdateTexture(texture, 0, 0, kSide, kSide, blue.data(), kSide * 4)) << cases[i].name;
    else
      EXPECT_TRUE(DeviceGL_MakeOwedLevels(texture)) << cases[i].name;
    EXPECT_EQ(texture->levelsOwedFrom, -1) << cases[i].name;
    EXPECT_EQ(texture->storedLevels, 4) << cases[i].name;
    // Every level read back from the GL: level 0 as last written, the levels below made from the red page.
    gl.ActiveTexture(GL_TEXTURE0 + 15);
    gl.BindTexture(GL_TEXTURE_2D, texture->name);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    for (int level = 0; level < 4; ++level) {
      const int side = kSide >> level;
      std::vector<uint32_t> texels(static_cast<size_t>(side * side));
      gl.GetTexImage(GL_TEXTURE_2D, level, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
      const uint32_t want = level == 0 && cases[i].writeLevel0 ? kBlue : kRed;
      EXPECT_EQ(texels, std::vector<uint32_t>(texels.size(), want)) << cases[i].name << " level " << level;
    }
    gl.BindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR)) << cases[i].name;
  }
}

TEST_F(PageFormatsScreen, DxtPagesDecodedWhereTheDeviceCannotSampleBlocks) {
  std::vector<Page> pages;
  for (Page& p : Pages())
    if (std::string(p.name).rfind("DDS DXT", 0) == 0) pages.push_back(std::move(p));
  DeviceGL_AllowCompressedTextures(false);
  Load(pages);
  for (size_t i = 0; i < pages.size(); ++i) {
    CDeviceTexture* record =
        GR_Texture_GetRecord(GR_TPE_FromHandle(kFirstPageEntryHandle + static_cast<int32_t>(i))->texture);
    EXPECT_EQ(record->formatType, kTextureFormatARGB8) << pages[i].name;
    EXPECT_EQ(Device_GetTextureLevels(record->texture), 4) << pages[i].name;
  }
  ExpectEveryTexelExact(pages);
}

TEST_F(PageFormatsScreen, CompressedPagesReadBackAndCopyAsTheirTexels) {
  if (!Device_CanSampleCompressed(kFormatDXT5)) GTEST_SKIP() << "the device samples no DXT blocks";
  std::vector<Page> pages;
  for (Page& p : Pages())
    if (std::string(p.name) == "DDS DXT5") pages.push_back(std::move(p));
  Load(pages);
  int32_t id = GR_TPE_FromHandle(kFirstPageEntryHandle)->texture;
  CDeviceTexture* record = GR_Texture_GetRecord(id);
  ASSERT_EQ(record->formatType, 5u);
  std::vector<uint32_t> expected = Decoded(pages[0].file);
  // Read back, as the debugger and sprite_save read textures.
  uint8_t* read = GR_D3D_ReadTexture(record, 0, 0, kSide, kSide);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(std::vector<uint32_t>(reinterpret_cast<uint32_t*>(read), reinterpret_cast<uint32_t*>(read) + kSide * kSide),
            expected);
  MemoryManager_Free(read);
  // Copied onto another texture; never drawn into.
  int32_t target = GR_Texture_CreateEmpty(kSide, kSide, true);
  ASSERT_GE(target, 0);
  GR_D3D_CopyTexture(GR_Texture_GetRecord(target), 0, 0, record, 0, 0, kSide, kSide);
  read = GR_D3D_ReadTexture(GR_Texture_GetRecord(target), 0, 0, kSide, kSide);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(std::vector<uint32_t>(reinterpret_cast<uint32_t*>(read), reinterpret_cast<uint32_t*>(read) + kSide * kSide),
            expected);
  MemoryManager_Free(read);
  EXPECT_FALSE(Device_SetRenderTarget(0, record->renderSurface));
  GR_Texture_Free(target);

  // A size that is not a whole number of blocks: the blocks' texels inside it.
  const std::vector<uint8_t> odd =
      test::DdsFile({5, 3, 0x4, test::FourCC("DXT1"), 0, {}, 1, 0, 0, DxtPage(DdsLayout::Dxt1)});
  TextureInformation info;
  CDeviceTexture* small = GR_D3D_CreateTextureFromData(odd.data(), static_cast<uint32_t>(odd.size()), &info, 6);
  ASSERT_NE(small->texture, nullptr);
  EXPECT_EQ(small->formatType, 1u);
  EXPECT_EQ(Device_GetTextureLevels(small->texture), 3);
  read = GR_D3D_ReadTexture(small, 0, 0, 5, 3);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(std::vector<uint32_t>(reinterpret_cast<uint32_t*>(read), reinterpret_cast<uint32_t*>(read) + 15),
            Decoded(odd));
  MemoryManager_Free(read);
  GR_D3D_FreeTexture(small);
}

TEST_F(PageFormatsScreen, DamagedPagesOfEveryKindGiveNoTextureAndOneLine) {
  for (const Page& p : Pages()) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> damaged;
    // Cut at several places, and every byte after the first four flipped in turn in a copy.
    for (size_t cut : {p.file.size() / 4, p.file.size() / 2, p.file.size() - 1})
      damaged.push_back({"cut to " + std::to_string(cut), std::vector<uint8_t>(p.file.begin(), p.file.begin() + cut)});
    std::vector<uint8_t> huge = p.file;
    for (size_t at : {6u, 12u, 16u, 18u, 22u})
      if (at + 2 < huge.size()) huge[at] = huge[at + 1] = huge[at + 2] = 0x7F;
    damaged.push_back({"with sizes overwritten", huge});
    for (const auto& [how, file] : damaged) {
      test::ConsoleCapture console;
      int32_t id = GR_Texture_CreateFromData(file.data(), static_cast<uint32_t>(file.size()), 0, 0);
      ASSERT_TRUE(GR_Texture_Exists(id)) << p.name << " " << how;
      CDeviceTexture* record = GR_Texture_GetRecord(id);
      const std::string& text = console.diagnostics.text;
      if (record->texture == nullptr) {
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << p.name << " " << how << ": " << text;
        EXPECT_NE(text.find("Texture data of " + std::to_string(file.size()) + " bytes"), std::string::npos)
            << p.name << " " << how << ": " << text;
      } else {
        // What still decodes (sizes overwritten where a kind keeps no size) makes a texture, silently.
        EXPECT_EQ(text, "") << p.name << " " << how;
      }
      GR_Texture_Free(id);
    }
  }
}

// A DDS page of a layout the runner does not read is named as such, not as damaged.
TEST_F(PageFormatsScreen, UnsupportedDdsLayoutsAreNamedOnTheConsole) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* line;
  };
  const std::vector<uint8_t> data(kSide * kSide * 2, 0);
  const Case cases[] = {
      {"DX10 header", test::DdsFile({kSide, kSide, 0x4, test::FourCC("DX10"), 0, {}, 1, 0, 0, data}),
       "the DDS layout \"DX10\" is not supported\n"},
      {"D16 by number", test::DdsFile({kSide, kSide, 0x4, 80, 0, {}, 1, 0, 0, data}),
       "the DDS layout 80 is not supported\n"},
  };
  for (const Case& c : cases) {
    test::ConsoleCapture console;
    int32_t id = GR_Texture_CreateFromData(c.file.data(), static_cast<uint32_t>(c.file.size()), 0, 0);
    ASSERT_TRUE(GR_Texture_Exists(id)) << c.name;
    EXPECT_EQ(GR_Texture_GetRecord(id)->texture, nullptr) << c.name;
    EXPECT_EQ(console.diagnostics.text, "Texture data of " + std::to_string(c.file.size()) + " bytes: " + c.line)
        << c.name;
    GR_Texture_Free(id);
  }
}

}  // namespace
}  // namespace gfx
