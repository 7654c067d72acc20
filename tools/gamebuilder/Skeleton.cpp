// Skeletal sprite entries: the extended form of an SPRT entry with its skeleton, atlas and page image.
#include <string>

#include "Files/Animation/Animation_Scramble.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace gamebuilder {

void WriteSkeletonBlock(ChunkWriter& w, const SkeletonBlock& block) {
  constexpr int32_t kExtendedForm = -1, kSkeletal = 2;
  w.I32(kExtendedForm);
  w.U32(0);
  w.I32(kSkeletal);
  w.U32(0);
  std::string skeleton = block.skeleton, atlas = block.atlas;
  SkeletonText_Scramble(reinterpret_cast<uint8_t*>(skeleton.data()), skeleton.size());
  SkeletonText_Scramble(reinterpret_cast<uint8_t*>(atlas.data()), atlas.size());
  w.I32(static_cast<int32_t>(skeleton.size()));
  w.I32(static_cast<int32_t>(atlas.size()));
  w.I32(static_cast<int32_t>(block.pageImage.size()));
  w.I32(block.pageWidth);
  w.I32(block.pageHeight);
  w.Bytes(skeleton.data(), skeleton.size());
  w.Bytes(atlas.data(), atlas.size());
  w.Bytes(block.pageImage.data(), block.pageImage.size());
  w.Align(4);
}

}  // namespace gamebuilder
