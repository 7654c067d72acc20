// builtin_images: draws the runner's built-in images and writes them as PNG files, with the glyph table of
// the overlay font as C++ source. The results are committed; run this only to change them:
//
//   builtin_images FONT.ttf IMAGE_FOLDER GLYPH_TABLE.cpp
//
// (for instance /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf from Debian's fonts-dejavu-core,
// Files/Base/Images and Files/Graphics/Graphics_OverlayFont.cpp), then clang-format -i the glyph table.
//
// Images: 0 a white 64 x 64 square; 1..14 the particle shapes, 64 x 64, white with the shape in alpha
// (pixel, disk, square, line, star, circle, ring, sphere, flare, spark, explosion, cloud, smoke, snow);
// 15 the overlay font, 256 x 128, white glyphs in alpha at the rectangles of the glyph table; 16 a
// 1024 x 1024 grey picture.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Image {
  int width, height;
  std::vector<uint8_t> rgba;  // R, G, B, A
  Image(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}
  void Set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
  }
};

void WritePng(const std::string& path, const Image& image) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("libpng failed on " + path);
  png_init_io(png, file);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y)
    png_write_row(png, const_cast<png_bytep>(&image.rgba[static_cast<size_t>(y) * image.width * 4]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

// A 64 x 64 white image whose alpha is coverage(x, y) in 0..1, sampled 4 x 4 times per pixel.
Image Shape(const std::function<double(double, double)>& coverage) {
  Image image(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      double sum = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) sum += std::clamp(coverage(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4), 0.0, 1.0);
      image.Set(x, y, 255, 255, 255, static_cast<uint8_t>(std::lround(sum / 16 * 255)));
    }
  return image;
}

double Radius(double x, double y) { return std::hypot(x - 32, y - 32); }

// A small deterministic generator, so the images never change from one run to the next.
struct Random {
  uint32_t state;
  double Next() {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / 16777216.0;
  }
};

bool InsideStar(double x, double y) {
  // Five outer points of radius 30, five inner of radius 12, the first pointing up.
  double px[10], py[10];
  for (int i = 0; i < 10; ++i) {
    double angle = -M_PI / 2 + i * M_PI / 5, r = i % 2 == 0 ? 30 : 12;
    px[i] = 32 + r * std::cos(angle);
    py[i] = 32 + r * std::sin(angle);
  }
  bool inside = false;
  for (int i = 0, j = 9; i < 10; j = i++)
    if ((py[i] > y) != (py[j] > y) && x < (px[j] - px[i]) * (y - py[i]) / (py[j] - py[i]) + px[i]) inside = !inside;
  return inside;
}

double DistanceToSegment(double x, double y, double x1, double y1, double x2, double y2) {
  double dx = x2 - x1, dy = y2 - y1;
  double t = std::clamp(((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(x - (x1 + t * dx), y - (y1 + t * dy));
}

struct Blob {
  double x, y, r, weight;
};
std::vector<Blob> Blobs(uint32_t seed, int count, double spread, double minR, double maxR) {
  Random random{seed};
  std::vector<Blob> blobs;
  for (int i = 0; i < count; ++i) {
    double angle = random.Next() * 2 * M_PI, distance = random.Next() * spread;
    blobs.push_back({32 + distance * std::cos(angle), 32 + distance * std::sin(angle),
                     minR + random.Next() * (maxR - minR), 0.5 + random.Next() * 0.5});
  }
  return blobs;
}

double BlobField(const std::vector<Blob>& blobs, double x, double y) {
  double sum = 0;
  for (const Blob& b : blobs) {
    double d = std::hypot(x - b.x, y - b.y) / b.r;
    if (d < 1) sum += b.weight * (1 - d * d) * (1 - d * d);
  }
  return sum;
}

std::vector<Image> ParticleShapes() {
  std::vector<Image> shapes;
  shapes.push_back(Shape([](double x, double y) { return x >= 30 && x < 34 && y >= 30 && y < 34 ? 1.0 : 0.0; }));
  shapes.push_back(Shape([](double x, double y) { return Radius(x, y) <= 30 ? 1.0 : 0.0; }));
  shapes.push_back(Shape([](double x, double y) { return x >= 2 && x < 62 && y >= 2 && y < 62 ? 1.0 : 0.0; }));
  shapes.push_back(Shape([](double x, double y) { return x >= 2 && x < 62 && y >= 31 && y < 33 ? 1.0 : 0.0; }));
  shapes.push_back(Shape([](double x, double y) { return InsideStar(x, y) ? 1.0 : 0.0; }));
  shapes.push_back(Shape([](double x, double y) { return std::fabs(Radius(x, y) - 29) <= 1.0 ? 1.0 : 0.0; }));
  shapes.push_back(Shape([](double x, double y) {
    double r = Radius(x, y) / 30;
    return r <= 1 ? r * r : 0.0;
  }));
  shapes.push_back(Shape([](double x, double y) {
    double r = Radius(x, y) / 30;
    return r <= 1 ? 1 - r * r : 0.0;
  }));
  shapes.push_back(Shape([](double x, double y) {
    double r = Radius(x, y);
    return r <= 3 ? 1.0 : std::exp(-(r - 3) / 6);
  }));
  std::vector<Blob> specks = Blobs(9, 24, 28, 0.7, 1.4);
  shapes.push_back(Shape([specks](double x, double y) {
    double r = Radius(x, y);
    double core = r <= 2 ? 1.0 : std::exp(-(r - 2) / 3);
    return core + BlobField(specks, x, y) * 2;
  }));
  std::vector<Blob> billows = Blobs(10, 18, 17, 11, 17);
  shapes.push_back(Shape([billows](double x, double y) { return BlobField(billows, x, y) * 1.4; }));
  std::vector<Blob> wisps = Blobs(11, 10, 18, 6, 12);
  shapes.push_back(Shape([wisps](double x, double y) { return BlobField(wisps, x, y) * 0.35; }));
  shapes.push_back(Shape([](double x, double y) {
    double r = Radius(x, y) / 14;
    return Radius(x, y) <= 31 ? std::exp(-r * r / 2) : 0.0;
  }));
  shapes.push_back(Shape([](double x, double y) {
    // Six arms with two pairs of branches each.
    double d = 1e9;
    for (int arm = 0; arm < 6; ++arm) {
      double a = arm * M_PI / 3, cx = std::cos(a), cy = std::sin(a);
      d = std::min(d, DistanceToSegment(x, y, 32, 32, 32 + 29 * cx, 32 + 29 * cy));
      for (double along : {12.0, 21.0}) {
        double bx = 32 + along * cx, by = 32 + along * cy, length = along == 12.0 ? 8 : 6;
        for (double side : {-1.0, 1.0}) {
          double b = a + side * M_PI / 4;
          d = std::min(d, DistanceToSegment(x, y, bx, by, bx + length * std::cos(b), by + length * std::sin(b)));
        }
      }
    }
    return d <= 1.2 ? 1.0 : 0.0;
  }));
  return shapes;
}

// The glyph table: code, x, y, width, height; -1 where the layout decides.
struct Glyph {
  int code, x, y, width, height;
};

struct Band {
  int first, last, y, startX;
};

// The rows of the table that text metrics depend on; the rest is laid out around them.
const Glyph kFixed[] = {
    {32, 255, 2, 7, 13},  {65, 14, 32, 11, 13}, {77, 144, 32, 12, 13},
    {87, 81, 48, 15, 15}, {105, 98, 65, 5, 14}, {128, 13, 104, 11, 13},
};

const Glyph* FixedRow(int code) {
  for (const Glyph& g : kFixed)
    if (g.code == code) return &g;
  return nullptr;
}

// The characters drawn for codes 128..136 (the first nine of the Windows-1252 high half, a bullet for the
// one it leaves undefined).
const char32_t kHighCharacters[9] = {0x20AC, 0x2022, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6};

constexpr int kBaseline = 10;  // rows from a glyph's top to its baseline

Image OverlayFont(FT_Face face, std::vector<Glyph>* table) {
  Image image(256, 128);
  // Codes 33..127 on six bands, 128..136 below; the space (32) is blank at the right edge.
  const Band bands[] = {{33, 47, 2, 7},   {48, 63, 17, 1},   {64, 79, 32, 1},   {80, 95, 48, 1},
                        {96, 111, 65, 1}, {112, 127, 81, 1}, {128, 136, 103, 1}};
  table->assign(105, Glyph{});
  (*table)[0] = *FixedRow(32);
  for (const Band& band : bands) {
    int x = band.startX;
    for (int code = band.first; code <= band.last; ++code) {
      char32_t character = code < 128 ? static_cast<char32_t>(code) : kHighCharacters[code - 128];
      if (FT_Load_Char(face, character, FT_LOAD_RENDER) != 0) throw std::runtime_error("no glyph");
      FT_GlyphSlot slot = face->glyph;
      int advance = static_cast<int>((slot->advance.x + 32) >> 6);
      Glyph g = {code, x, band.y, std::clamp(advance, 3, 12), 13};
      if (code >= 129) g.y = 103;
      if (const Glyph* fixed = FixedRow(code)) {
        if (fixed->x < x) throw std::runtime_error("glyph " + std::to_string(code) + " does not fit before its place");
        g = *fixed;
      } else if (code == 127 || code == 64) {
        g.width = std::min(g.width, 12);
      }
      // The glyph is centred on its cell and cut to it.
      int penX = g.x + (g.width - advance) / 2 + slot->bitmap_left;
      int penY = g.y + kBaseline + (g.height - 13) / 2 - slot->bitmap_top;
      for (unsigned row = 0; row < slot->bitmap.rows; ++row)
        for (unsigned column = 0; column < slot->bitmap.width; ++column) {
          int px = penX + static_cast<int>(column), py = penY + static_cast<int>(row);
          if (px < g.x || px >= g.x + g.width || py < g.y || py >= g.y + g.height || px >= 256) continue;
          uint8_t a = slot->bitmap.buffer[row * slot->bitmap.pitch + column];
          image.Set(px, py, 255, 255, 255, a);
        }
      (*table)[code - 32] = g;
      x = g.x + g.width + 1;
      if (x > 256) throw std::runtime_error("band at " + std::to_string(band.y) + " is too wide");
    }
  }
  // Every pixel is white, the glyphs only in alpha, so filtered edges stay white.
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 256; ++x) {
      uint8_t* p = &image.rgba[(static_cast<size_t>(y) * 256 + x) * 4];
      p[0] = p[1] = p[2] = 255;
    }
  return image;
}

void WriteGlyphTable(const std::string& path, const std::vector<Glyph>& table) {
  FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  std::fprintf(file,
               "// The overlay font's glyph table, written by tools/images/builtin_images with its image (built-in\n"
               "// image 15).\n"
               "#include \"Files/Graphics/Graphics_OverlayFont.h\"\n\n"
               "const uint8_t g_DebugFontGlyphs[kDebugFontGlyphCount][4] = {\n");
  for (const Glyph& g : table)
    std::fprintf(file, "    {%d, %d, %d, %d},  // %d\n", g.x, g.y, g.width, g.height, g.code);
  std::fprintf(file, "};\n");
  std::fclose(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: builtin_images FONT.ttf IMAGE_FOLDER GLYPH_TABLE.cpp\n");
    return 2;
  }
  try {
    std::string folder = argv[2];
    auto name = [&folder](int i) {
      char text[32];
      std::snprintf(text, sizeof text, "/image%02d.png", i);
      return folder + text;
    };
    Image blank(64, 64);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) blank.Set(x, y, 255, 255, 255, 255);
    WritePng(name(0), blank);
    std::vector<Image> shapes = ParticleShapes();
    for (size_t i = 0; i < shapes.size(); ++i) WritePng(name(static_cast<int>(i) + 1), shapes[i]);

    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[1], 0, &face) != 0)
      throw std::runtime_error(std::string("cannot open ") + argv[1]);
    FT_Set_Pixel_Sizes(face, 0, 11);
    std::vector<Glyph> table;
    WritePng(name(15), OverlayFont(face, &table));
    WriteGlyphTable(argv[3], table);
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    Image picture(1024, 1024);
    for (int y = 0; y < 1024; ++y) {
      auto grey = static_cast<uint8_t>(32 + y * 64 / 1024);
      for (int x = 0; x < 1024; ++x) picture.Set(x, y, grey, grey, grey, 255);
    }
    WritePng(name(16), picture);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "builtin_images: %s\n", e.what());
    return 1;
  }
  return 0;
}
