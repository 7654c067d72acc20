// Virtual keys: touches turned into key and button edges, the 32 touchable records, edges of the
// rectangle, and the buttons "options.ini" describes.
#include <string>

#include "Files/Base/IniFile.h"
#include "Files/Code/Code_Constant.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_VirtualKeys.h"
#include "InputFixture.h"

namespace input {
namespace {

class VirtualKeyTest : public InputTest {
 protected:
  // A key in use at (left, top) of the given size, as virtual_key_add makes it.
  static VirtualKey* AddKey(int32_t left, int32_t top, int32_t width, int32_t height, int32_t key, int32_t button = 0) {
    // The new contents keep the id the record already has, because IO_DeleteVirtualKey finds a
    // record by it. Right and bottom are computed here and lie just outside the key.
    VirtualKey* k = IO_FindFreeVirtualKey();
    EXPECT_NE(k, nullptr);
    if (k == nullptr) return nullptr;
    *k = VirtualKey{kVirtualKeyInUse, k->id, left, top, left + width, top + height, width, height, 0, 0, key, button};
    return k;
  }
  // The left button stands in for a finger, since its events write pointer record 0.
  static void Touch(int32_t x, int32_t y) { Button(SDL_BUTTON_LEFT, true, x, y); }
  static void Lift(int32_t x, int32_t y) { Button(SDL_BUTTON_LEFT, false, x, y); }
};

constexpr int32_t kLeft = 37;

TEST_F(VirtualKeyTest, ATouchIsPressedThenHeldThenReleasedOnce) {
  AddKey(0, 0, 64, 64, kLeft);
  Touch(10, 10);
  Frame();
  EXPECT_TRUE(IO_KeyPressed(kLeft));
  // A virtual key shows only its press in the first frame and becomes held from the next one. A
  // keyboard key is pressed and held in the same frame.
  EXPECT_FALSE(IO_KeyDown(kLeft));
  EXPECT_TRUE(IO_MouseButtonPressed(1, 0)) << "a touch is an ordinary left press as well";
  for (int i = 0; i < 2; ++i) {
    Frame();
    EXPECT_TRUE(IO_KeyDown(kLeft));
    EXPECT_FALSE(IO_KeyPressed(kLeft));
  }
  Lift(10, 10);
  Frame();
  EXPECT_TRUE(IO_KeyReleased(kLeft));
  EXPECT_FALSE(IO_KeyDown(kLeft));
  Frame();
  EXPECT_FALSE(IO_KeyReleased(kLeft));
}

TEST_F(VirtualKeyTest, TheRightAndBottomEdgesAreOutside) {
  AddKey(0, 0, 64, 64, 'R');
  struct Case {
    int32_t x, y;
    bool inside;
  };
  // A key 64 wide from 0 covers 0 to 63: a touch at 63 counts and one at 64 does not.
  for (Case c : {Case{0, 0, true}, Case{63, 63, true}, Case{64, 10, false}, Case{10, 64, false}, Case{-1, 0, false}}) {
    Touch(c.x, c.y);
    Frame();
    EXPECT_EQ(IO_KeyPressed('R'), c.inside) << c.x << "," << c.y;
    // The touch has to end before the next case, which needs a fresh press to raise an edge.
    Lift(c.x, c.y);
    Frame();
  }
}

TEST_F(VirtualKeyTest, OnlyTheFirst32RecordsReact) {
  // These fill the first 32 records with tiny keys at (1000, 1000), far from the touch at (5, 5),
  // so only the 33rd could answer it.
  for (int i = 0; i < 32; ++i) AddKey(1000, 1000, 1, 1, 'A');
  AddKey(0, 0, 64, 64, 'B');  // the 33rd
  Touch(5, 5);
  Frame();
  // A second frame is run because the held state would appear only then.
  Frame();
  EXPECT_FALSE(IO_KeyPressed('B'));
  EXPECT_FALSE(IO_KeyDown('B'));
}

TEST_F(VirtualKeyTest, AKeyWithoutAKeyCodeFeedsItsMouseButtonAndBadCodesFeedNothing) {
  // The four keys lie side by side, 20 apart, so x = 5, 25, 45 and 65 each hit one. Codes 300 and
  // -3 are outside the key range, and button 4 is above the highest button, 3.
  AddKey(0, 0, 10, 10, 0, 2);
  AddKey(20, 0, 10, 10, 300);
  AddKey(40, 0, 10, 10, -3);
  AddKey(60, 0, 10, 10, 0, 4);
  Touch(5, 5);
  Frame();
  EXPECT_TRUE(IO_MouseButtonPressed(2, 0));
  Frame();
  // The button follows the same rhythm as a key: pressed in the first frame, held from the second.
  EXPECT_TRUE(IO_MouseButtonDown(2, 0));
  Lift(5, 5);
  for (int x : {25, 45, 65}) {
    Touch(x, 5);
    Frame();
    Lift(x, 5);
    Frame();
  }
  EXPECT_FALSE(IO_MouseButtonDown(3, 0));
}

TEST_F(VirtualKeyTest, FreeRecordsDeletingAndClearing) {
  VirtualKey* first = AddKey(0, 0, 1, 1, 'A');
  VirtualKey* second = AddKey(0, 0, 1, 1, 'B');
  EXPECT_EQ(first->id, 0);
  EXPECT_EQ(second->id, 1);
  IO_DeleteVirtualKey(0);
  // Ids outside the table are ignored.
  IO_DeleteVirtualKey(500);
  IO_DeleteVirtualKey(-1);
  EXPECT_EQ(IO_FindFreeVirtualKey(), first);
  // Record 1 is still in use after record 0 was deleted, so one key fewer than the table size
  // fills it completely.
  for (int i = 0; i < kVirtualKeyCount - 1; ++i) AddKey(0, 0, 1, 1, 'C');
  EXPECT_EQ(IO_FindFreeVirtualKey(), nullptr);
  // Clearing marks the records free but keeps the table, so the first record comes back at the
  // same address. Freeing drops the table, and a search then finds nothing.
  IO_ClearVirtualKeys();
  EXPECT_EQ(IO_FindFreeVirtualKey(), first);
  IO_FreeVirtualKeys();
  EXPECT_EQ(IO_FindFreeVirtualKey(), nullptr);
  Touch(0, 0);
  Frame();  // no table: nothing to do
}

TEST_F(VirtualKeyTest, OptionsIniButtonsFillTheTable) {
  // The table is dropped first, so that loading the ini has to make it.
  IO_FreeVirtualKeys();
  // Names such as VK_LEFT are looked up among the constants, which must exist before the buttons
  // are loaded.
  Code_Constant_Init();
  CIniFile ini;
  ASSERT_TRUE(
      ini.OpenFromString("[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=7\n"
                         "[IO_BUTTON_0]\nX=10\nY=20\nW=30\nH=40\nU=5\nV=6\nKEY=VK_LEFT\n"
                         "[IO_BUTTON_1]\nKEY=VK_left\n"
                         "[IO_BUTTON_2]\nKEY=A\nBUTTON=MB_RIGHT\n"
                         "[IO_BUTTON_3]\nKEY=MB_LEFT\nBUTTON=left\n"
                         "[IO_BUTTON_4]\nKEY=VK_NOSUCHKEY\nBUTTON=MB_MIDDLE\n"
                         "[IO_BUTTON_5]\nX=2147483647\nW=10\n"
                         "[IO_BUTTON_6]\nKEY=vk_left\n"));
  IO_LoadVirtualButtons(&ini);
  IO_CreateVirtualKeys();  // the input's start keeps what the ini made
  ASSERT_NE(g_VirtualKeys, nullptr);
  const VirtualKey& k = g_VirtualKeys[0];
  EXPECT_EQ(k.flags, kVirtualKeyInUse);
  EXPECT_EQ(k.left, 10);
  EXPECT_EQ(k.top, 20);
  // The edges are sums: right is 10 + 30 = 40 and bottom is 20 + 40 = 60.
  EXPECT_EQ(k.right, 40);
  EXPECT_EQ(k.bottom, 60);
  EXPECT_EQ(k.u, 5);
  EXPECT_EQ(k.v, 6);
  EXPECT_EQ(k.key, kLeft);
  struct Case {
    int32_t key, button;
  };
  // The constants are named case-insensitively after an exact prefix; a lone character is its own code.
  const Case cases[] = {{kLeft, 0}, {kLeft, 0}, {'A', 2}, {0, 0}, {0, 3}, {0, 0}, {'v', 0}};
  // VK_left matches because case counts only in the prefix. An unknown name gives 0 but leaves the
  // button of its section intact, and vk_left, lacking the exact prefix, yields its first
  // character 'v'.
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(g_VirtualKeys[i].key, cases[i].key) << i;
    EXPECT_EQ(g_VirtualKeys[i].mouseButton, cases[i].button) << i;
  }
  // X is already the largest 32-bit value, so adding W = 10 stops there; a wrapped sum would put
  // the right edge far to the left.
  EXPECT_EQ(g_VirtualKeys[5].right, INT32_MAX) << "the sum is held, not wrapped";
  // NUM_BUTTONS=7 fills records 0 to 6, so record 7 must still be free.
  EXPECT_EQ(g_VirtualKeys[7].flags, 0);
  Code_Constant_Free();
}

TEST_F(VirtualKeyTest, AHugeButtonCountStopsAtAFullTable) {
  IO_FreeVirtualKeys();
  CIniFile ini;
  ASSERT_TRUE(ini.OpenFromString("[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=2000000000\n"));
  // The count is bounded by the table and not by the ini, so the loop ends when no free record is
  // left.
  IO_LoadVirtualButtons(&ini);  // returns after 128 records
  EXPECT_EQ(IO_FindFreeVirtualKey(), nullptr);
  CIniFile none;
  ASSERT_TRUE(none.OpenFromString("[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=-4\n"));
  // The table is full from the first load. Without this clear the search below would find nothing
  // whatever the negative count did.
  IO_ClearVirtualKeys();
  IO_LoadVirtualButtons(&none);
  EXPECT_NE(IO_FindFreeVirtualKey(), nullptr);
}

}  // namespace
}  // namespace input
