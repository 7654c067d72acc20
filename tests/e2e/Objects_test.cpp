// The runner preparing the objects of a built game: their events are made ready in table order, objects
// whose parents loop are no obstacle, and everything is freed again at the end of the run.
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

using namespace gamebuilder;

TEST(Objects, AreLoadedAndPreparedInTableOrderEvenWithLoopingParents) {
  GameBuilder game;
  game.header.name = "Objects";
  Object a;
  a.name = "obj_a";
  a.parent = 2;  // obj_a <- obj_c <- obj_a
  a.events = {{kEventCreate, 0, "push.e 1\npop.v.i self.made\n"}, {kEventCollision, 2, "push.e 2\npopz.i\n"}};
  game.AddObject(a);
  game.AddGap(GameBuilder::Kind::Object);
  Object c;
  c.name = "obj_c";
  c.parent = 0;
  c.events = {{kEventStep, 1, "push.e 3\npopz.i\n"}};
  game.AddObject(c);
  test::TempDir dir;
  std::string path = dir / "objects.win";
  std::vector<uint8_t> bytes = game.Bytes();
  test::WriteFile(path, std::string(bytes.begin(), bytes.end()));

  test::ProcessResult r = test::RunRunner({"-game", path}, dir.path());
  // Prepared, the game has no room to start: it ends there, as a game that could not be started.
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("No room to start: the room order is empty\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("Object_Prepare() \nPreparing 3 objects:\n\tObjects 0: obj_a\n\tObjects 2: obj_c\n"
                       "Room_Prepare() \n"),
            std::string::npos)
      << r.out;
}
