// The SPRT chunk writer of the test games.
#include "SpriteChunk.h"

namespace test {

namespace {

constexpr int32_t kManualBox = 2;

}  // namespace

int32_t SpriteChunk::Add(gamebuilder::GameBuilder& game, const TestSprite& record) {
  m_sprites->push_back(record);
  std::shared_ptr<std::vector<TestSprite>> sprites = m_sprites;
  game.AddChunk("SPRT", [sprites](gamebuilder::ChunkWriter& w) {
    w.Table(sprites->size(), [&w, sprites](size_t i) {
      const TestSprite& s = (*sprites)[i];
      w.String(s.name);
      // The box is stored as left, right, bottom, top.
      for (int32_t v : {s.width, s.height, s.left, s.right, s.bottom, s.top}) w.I32(v);
      w.I32(1);  // transparent
      w.I32(0);  // smooth
      w.I32(1);  // preload
      w.I32(kManualBox);
      w.I32(s.precise ? 1 : 0);
      w.I32(s.xOrigin);
      w.I32(s.yOrigin);
      w.I32(s.frames);
      for (int32_t f = 0; f < s.frames; ++f) {
        if (f < static_cast<int32_t>(s.pages.size()) && s.pages[f] >= 0)
          w.Offset(gamebuilder::PageEntryLabel(static_cast<size_t>(s.pages[f])));
        else
          w.U32(0);
      }
      w.I32(static_cast<int32_t>(s.masks.size()));
      for (const std::vector<std::string>& mask : s.masks)
        for (const std::string& row : mask) {
          // Each row starts on a new byte, the leftmost pixel in the most significant bit.
          std::vector<uint8_t> bits((row.size() + 7) / 8, 0);
          for (size_t u = 0; u < row.size(); ++u)
            if (row[u] == '#') bits[u >> 3] |= static_cast<uint8_t>(0x80 >> (u & 7));
          w.Bytes(bits.data(), bits.size());
        }
      w.Align(4);
      return true;
    });
  });
  return static_cast<int32_t>(m_sprites->size()) - 1;
}

}  // namespace test
