// The room's save form and the virtual keys' section: what comes back, what is kept whole-numbered, tiles
// with their ids and the tile counter untouched, and forms cut short refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/IO/IO_VirtualKeys.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Main.h"
#include "Platform/MemoryManager.h"

namespace {

using Bytes = std::vector<uint8_t>;

template <typename Form>
Bytes Saved(Form& form) {
  Buffer_Standard buffer(64, kBufferGrow, 1);
  form.Save(&buffer);
  return {buffer.m_data, buffer.m_data + buffer.m_position};
}

// A fixed buffer over the bytes, as a loaded file gives.
struct Over {
  explicit Over(const Bytes& bytes) : buffer(static_cast<int32_t>(bytes.size()), kBufferFixed, 1) {
    if (!bytes.empty()) std::memcpy(buffer.m_data, bytes.data(), bytes.size());
  }
  Buffer_Standard buffer;
};

}  // namespace

TEST(RoomSave, SettingsLayersViewsAndTilesComeBack) {
  CRoom room;
  room.SetCaption("the caption");
  room.m_width = 1024;
  room.m_speed = 45;
  room.m_persistent = 1;
  room.m_colour = static_cast<int32_t>(0xFF102030u);
  room.m_backgrounds[3].visible = 1;
  room.m_backgrounds[3].index = 7;
  room.m_backgrounds[3].hspeed = -1.5f;
  room.m_backgrounds[3].alpha = 0.25f;
  room.m_enableViews = 1;
  RoomView& view = room.m_views[2];
  view.visible = 1;
  view.viewX = 10.75f;
  view.viewY = -3.5f;
  view.portWidth = 320;
  view.angle = 12.5f;
  view.objectFollowed = 4;
  RoomTile tile;
  tile.x = 16;
  tile.depth = 1000;
  tile.background = 2;
  tile.id = 10000123;
  room.m_tiles = {tile, tile};
  room.m_tiles[1].id = 10000124;
  room.m_tiles[1].visible = 0;
  Bytes form = Saved(room);

  int32_t nextTile = g_NextTileId;
  Over in(form);
  CRoom loaded;
  ASSERT_TRUE(loaded.LoadSaved(&in.buffer));
  EXPECT_EQ(in.buffer.m_position, static_cast<int32_t>(form.size()));
  EXPECT_EQ(g_NextTileId, nextTile) << "the saved game restores the counter";
  EXPECT_STREQ(loaded.m_caption, "the caption");
  EXPECT_EQ(loaded.m_creationCodeText, nullptr);
  EXPECT_EQ(loaded.m_width, 1024);
  EXPECT_EQ(loaded.m_speed, 45);
  EXPECT_EQ(loaded.m_persistent, 1);
  EXPECT_EQ(static_cast<uint32_t>(loaded.m_colour), 0xFF102030u);
  EXPECT_EQ(loaded.m_backgrounds[3].index, 7);
  EXPECT_EQ(loaded.m_backgrounds[3].hspeed, -1.5f);
  EXPECT_EQ(loaded.m_views[2].viewX, 10.0f) << "the view's area is kept in whole numbers";
  EXPECT_EQ(loaded.m_views[2].viewY, -3.0f);
  EXPECT_EQ(loaded.m_views[2].portWidth, 320);
  EXPECT_EQ(loaded.m_views[2].angle, 12.5f);
  EXPECT_EQ(loaded.m_views[2].objectFollowed, 4);
  ASSERT_EQ(loaded.m_tiles.size(), 2u);
  EXPECT_EQ(loaded.m_tiles[0].id, 10000123);
  EXPECT_EQ(loaded.m_tiles[1].id, 10000124);
  EXPECT_EQ(loaded.m_tiles[1].visible, 0);
  EXPECT_EQ(loaded.m_tiles[0].depth, 1000.0f);
  // Saved again, the loaded room gives the same bytes.
  EXPECT_EQ(Saved(loaded), form);
}

TEST(RoomSave, ARoomWithoutTilesOrInstancesAndFormsCutShort) {
  CRoom room;
  room.m_views[0].viewWidth = 3e10f;  // outside the whole-number range: saturated, not undefined
  Bytes form = Saved(room);
  {
    Over in(form);
    CRoom loaded;
    ASSERT_TRUE(loaded.LoadSaved(&in.buffer));
    EXPECT_TRUE(loaded.m_tiles.empty());
    EXPECT_EQ(loaded.m_Active.count, 0);
    EXPECT_EQ(loaded.m_views[0].viewWidth, 2147483647.0f);
  }
  // The last three words are the tile, active and deactivated counts, each 0.
  ASSERT_GE(form.size(), 12u);
  EXPECT_EQ(Bytes(form.end() - 12, form.end()), Bytes(12, 0));
  for (size_t length = 0; length < form.size(); ++length) {
    Over in(Bytes(form.begin(), form.begin() + static_cast<std::ptrdiff_t>(length)));
    CRoom loaded;
    EXPECT_FALSE(loaded.LoadSaved(&in.buffer)) << length;
  }
  // Counts the data cannot hold are refused before anything is made for them.
  for (int32_t count : {-1, 0x7FFFFFFF, 1}) {
    Bytes bad = form;
    std::memcpy(bad.data() + bad.size() - 12, &count, 4);
    Over in(bad);
    CRoom loaded;
    EXPECT_FALSE(loaded.LoadSaved(&in.buffer)) << count;
  }
}

// Active instances are read back in the order inserting them one by one by depth gives, whatever order the
// form holds them in. A form whose depths come in descending order (which no saved room holds, but any file
// can) made each insertion walk every instance read before it: 100,000 instances took minutes.
TEST(RoomSave, ActiveInstancesComeBackInDepthOrderAtAnyCount) {
  struct Case {
    const char* name;
    std::vector<float> depths;  // in the order the form holds them
  };
  std::vector<Case> cases = {
      {"descending with ties", {5, 5, 3, 3, 3, 1, 0, -2, -2}},
      {"mixed", {2, -1, 2, 7, 0, -1, 7, 2, 3, 3, 1}},
      {"few", {1, 0}},
      {"descending, many", {}},
  };
  for (int32_t i = 0; i < 100000; ++i) cases.back().depths.push_back(static_cast<float>(100000 - i / 2));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRoom room;
    for (size_t i = 0; i < c.depths.size(); ++i) {
      auto* instance = new CInstance(0, 0, 0, 0, false);
      instance->i_depth = c.depths[i];
      instance->i_xstart = static_cast<float>(i);  // tells the instances apart once loaded
      room.m_Active.Append(instance);
    }
    Bytes form = Saved(room);
    // The order of one-by-one insertion: each before the first of a greater depth, so equals keep the form's.
    std::vector<size_t> expected(c.depths.size());
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = i;
    std::stable_sort(expected.begin(), expected.end(), [&](size_t a, size_t b) { return c.depths[a] < c.depths[b]; });

    Over in(form);
    CRoom loaded;
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(loaded.LoadSaved(&in.buffer));
    // Far above the second it takes under the sanitizers, far below the minutes of a walk per instance.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    std::vector<size_t> order;
    for (CInstance* i = loaded.m_Active.first; i != nullptr; i = i->i_next) {
      order.push_back(static_cast<size_t>(i->i_xstart));
      EXPECT_EQ(i->i_sortdepth, i->i_depth);
    }
    EXPECT_EQ(order, expected);
  }
}

TEST(VirtualKeySave, RecordsComeBackAndAnotherVersionIsRefused) {
  IO_CreateVirtualKeys();
  g_VirtualKeys[5] = VirtualKey{1, 5, 10, 20, 60, 80, 50, 60, 3, 4, 65, 0};
  g_VirtualKeys[127].flags = 3;
  g_VirtualKeys[127].mouseButton = 2;
  Buffer_Standard buffer(64, kBufferGrow, 1);
  IO_SaveVirtualKeys(&buffer);
  EXPECT_EQ(buffer.m_position, 8 + 128 * 44);
  std::vector<VirtualKey> before(g_VirtualKeys, g_VirtualKeys + kVirtualKeyCount);

  IO_ClearVirtualKeys();
  buffer.Seek(0, 0);
  ASSERT_TRUE(IO_LoadVirtualKeys(&buffer));
  EXPECT_EQ(std::memcmp(before.data(), g_VirtualKeys, sizeof(VirtualKey) * kVirtualKeyCount), 0);

  buffer.Seek(0, 0);
  buffer.WriteNumber(kBufferS32, 850);
  buffer.Seek(0, 0);
  EXPECT_FALSE(IO_LoadVirtualKeys(&buffer));
  EXPECT_EQ(buffer.m_position, 4) << "only the version is read";
  IO_FreeVirtualKeys();
}
