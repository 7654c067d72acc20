// Skeletal sprites made from a game file's sprite entry or from a skeleton file: the sprite keeps the
// skeleton resource and counts as having endless frames (the animation time follows the image index).
#include <strings.h>

#include <cstring>

#include "Files/Animation/Animation_Main.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Sprite/Sprite_Main.h"

bool CSprite::LoadSkeletonFromChunk(const uint8_t* block) {
  // Five words: the skeleton text's length, the atlas text's, the page image's, the page's width and
  // height; then the three, one after the other.
  GameFileReader file;
  uint64_t at = static_cast<uint64_t>(block - file.image());
  constexpr uint64_t kWords = 20;
  uint32_t lengths[3] = {};
  bool whole = file.Has(at, kWords);
  for (int32_t i = 0; whole && i < 3; ++i) {
    lengths[i] = GameFile_Get32(block + 4 * i);
    // Lengths are signed words in the file: a negative one is damage, not a huge length.
    whole = lengths[i] <= INT32_MAX;
  }
  whole = whole && file.Has(at + kWords, static_cast<uint64_t>(lengths[0]) + lengths[1] + lengths[2]);
  if (!whole) {
    Runner_BadFile("a skeletal sprite entry (offset %llu): its skeleton lies outside the file",
                   static_cast<unsigned long long>(at));
    return false;
  }
  auto pageWidth = static_cast<int32_t>(GameFile_Get32(block + 12));
  auto pageHeight = static_cast<int32_t>(GameFile_Get32(block + 16));
  skeleton = new CSkeletonSprite();
  skeleton->LoadFromData(block + kWords, lengths[0], lengths[1], lengths[2], pageWidth, pageHeight);
  frameCount = kSpriteSkeletalFrames;
  return true;
}

bool CSprite::LoadSkeletonFile(const char* path) {
  size_t length = path != nullptr ? std::strlen(path) : 0;
  if (length <= 4 || strcasecmp(path + length - 5, ".json") != 0) return false;
  auto* made = new CSkeletonSprite();
  made->LoadFromFile(path);
  if (!made->IsValid()) {
    delete made;
    return false;
  }
  Clear();
  skeleton = made;
  kind = kSpriteSkeletal;
  frameCount = kSpriteSkeletalFrames;
  return true;
}
