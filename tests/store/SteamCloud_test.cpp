// Steam remote storage: cloud files written from texts and local files, read back, shared, and the two-stage
// workshop publish.
#include <filesystem>

#include "Files/Steam/Steam.h"
#include "StoreFixture.h"

namespace store {
namespace {

using SteamCloud = SteamTest;

// Takes one file through its whole life: write, query, read, delete, and a read after the delete.
TEST_F(SteamCloud, FilesAreWrittenReadAndDeleted) {
  Start(R"("quota_total": 5000, "quota_free": 1234, "cloud_account": false)");
  TakeLog();
  // The third argument is the number of bytes to send, so 5 cuts "hello world" to "hello".
  EXPECT_EQ(Call("steam_file_write", {"save.txt", "hello world", 5}).Real(), 1);
  // The order matters: the platforms are set only after the file has been written.
  EXPECT_EQ(TakeLog(), "PrepareFileWrite save.txt\nFileWrite save.txt 5\nSetFilePlatforms save.txt -1\n");
  EXPECT_EQ(test::ReadFile(cloud + "/save.txt"), "hello");
  EXPECT_EQ(Call("steam_file_exists", {"save.txt"}).Real(), 1);
  EXPECT_EQ(Call("steam_file_persisted", {"save.txt"}).Real(), 1);
  EXPECT_EQ(Call("steam_file_size", {"save.txt"}).Real(), 5);
  EXPECT_EQ(Call("steam_file_read", {"save.txt"}).Text(), "hello");
  EXPECT_EQ(Call("steam_get_quota_total", {}).Real(), 5000);
  EXPECT_EQ(Call("steam_get_quota_free", {}).Real(), 1234);
  EXPECT_EQ(Call("steam_is_cloud_enabled_for_app", {}).Real(), 1);
  EXPECT_EQ(Call("steam_is_cloud_enabled_for_account", {}).Real(), 0);
  EXPECT_EQ(Call("steam_file_delete", {"save.txt"}).Real(), 1);
  EXPECT_EQ(Call("steam_file_exists", {"save.txt"}).Real(), 0);
  // Discards earlier messages, so the comparison below sees only that of the failed read.
  TakeDiagnostics();
  EXPECT_EQ(Call("steam_file_read", {"save.txt"}).Text(), "");
  EXPECT_EQ(TakeDiagnostics(), "File read failed: file does not exist\n");
  test::WriteFile(cloud + "/empty", "");
  // An empty file and a missing one both read as an empty text, so the result alone does not tell
  // them apart.
  EXPECT_EQ(Call("steam_file_read", {"empty"}).Text(), "");
}

// A size above the text's length is lowered to it, which keeps the write from reading past the
// end: 1000 becomes 3 for "abc". A negative size is passed on unchanged and the write fails, so no
// SetFilePlatforms follows for "b".
TEST_F(SteamCloud, AWriteSendsNoMoreThanTheText) {
  Start();
  TakeLog();
  EXPECT_EQ(Call("steam_file_write", {"a", "abc", 1000}).Real(), 1);
  EXPECT_EQ(test::ReadFile(cloud + "/a"), "abc");
  EXPECT_EQ(Call("steam_file_write", {"b", "abc", -1}).Real(), 0);
  EXPECT_EQ(TakeLog(), "PrepareFileWrite a\nFileWrite a 3\nSetFilePlatforms a -1\nPrepareFileWrite b\nFileWrite b -1\n");
}

TEST_F(SteamCloud, LocalFilesComeFromTheSaveAreaFirstThenTheGame) {
  Start();
  // The length is given explicitly because the content has a zero byte in it. The copy must keep
  // all four bytes and not stop at the zero.
  test::WriteFile(game + "/only-game.dat", std::string("g\0me", 4));
  test::WriteFile(game + "/both.dat", "game");
  test::WriteFile(save + "/both.dat", "saved");
  EXPECT_EQ(Call("steam_file_write_file", {"c1", "only-game.dat"}).Real(), 1);
  EXPECT_EQ(Call("steam_file_write_file", {"c2", "both.dat"}).Real(), 1);
  EXPECT_EQ(test::ReadFile(cloud + "/c1"), std::string("g\0me", 4));
  // Both folders have this file, and the save area's copy is the one sent.
  EXPECT_EQ(test::ReadFile(cloud + "/c2"), "saved");
  TakeDiagnostics();
  EXPECT_EQ(Call("steam_file_write_file", {"c3", "missing.dat"}).Real(), 0);
  EXPECT_EQ(TakeDiagnostics(), "Failed to find local file missing.dat\n");
}

// The setup makes the first share end in an IO failure and the second in an error, after which
// shares succeed. The three results must be reported in that order.
TEST_F(SteamCloud, SharingNeedsTheUserAndTheFileAndReportsItsResult) {
  Start(R"("io_failures": {"share": 1}, "failures": {"share": 1})");
  test::WriteFile(cloud + "/f", "x");
  TakeDiagnostics();
  // Refused before anything is sent, so it uses up none of the configured failures.
  EXPECT_EQ(Call("steam_file_share", {"g"}).Real(), 0);
  // A result of 1 only says that the request was sent; how it ended is known after the frames have
  // run.
  EXPECT_EQ(Call("steam_file_share", {"f"}).Real(), 1);
  EXPECT_EQ(Call("steam_file_share", {"f"}).Real(), 1);
  EXPECT_EQ(Call("steam_file_share", {"f"}).Real(), 1);
  Frames();
  EXPECT_EQ(TakeDiagnostics(),
            "File share failed: \"g\" does not exist, must write first\n"
            "Uploading f to cloud...\nUploading f to cloud...\nUploading f to cloud...\n"
            "File share failed : IO Failure\nFile share failed with error: 2\nFile share success\n");
}

TEST_F(SteamCloud, SharingAndPublishingNeedALoggedOnUser) {
  Start(R"("logged_on": false)");
  // The file exists, so being logged off is the only reason left for both calls to fail.
  test::WriteFile(cloud + "/f", "x");
  TakeDiagnostics();
  EXPECT_EQ(Call("steam_file_share", {"f"}).Real(), 0);
  EXPECT_EQ(Call("steam_publish_workshop_file", {"f", "", "t", "d"}).Real(), 0);
  EXPECT_EQ(TakeDiagnostics(),
            "File share failed: must be logged on\nWorkshop publish error - user must be logged on\n");
}

TEST_F(SteamCloud, APublishSharesEveryFileThenPublishes) {
  Start();
  test::WriteFile(cloud + "/level", "x");
  test::WriteFile(cloud + "/preview", "y");
  TakeLog();
  TakeDiagnostics();
  // Checked in order: the file, then the preview.
  EXPECT_EQ(Call("steam_publish_workshop_file", {"absent", "absent2", "t", "d"}).Real(), 0);
  // The first file exists this time, so the check gets as far as the preview.
  EXPECT_EQ(Call("steam_publish_workshop_file", {"level", "absent2", "t", "d"}).Real(), 0);
  EXPECT_EQ(TakeDiagnostics(),
            "Write file \"absent\" to remote storage first\nWrite file \"absent2\" to remote storage first\n");

  EXPECT_EQ(Call("steam_publish_workshop_file", {"level", "preview", "My level", "Fun"}).Real(), 1);
  // Both shares are sent at once, and nothing is published until both have succeeded.
  EXPECT_EQ(TakeLog(), "FileShare level\nFileShare preview\n");
  // Refused while the shares are pending: one publish runs at a time, and it is not queued.
  EXPECT_EQ(Call("steam_publish_workshop_file", {"level", "", "t", "d"}).Real(), 0);
  Frames();
  EXPECT_EQ(TakeLog(), "PublishWorkshopFile level|preview|480|My level|Fun|0|0\n");
  // Still waiting for the publish result.
  EXPECT_EQ(Call("steam_publish_workshop_file", {"level", "", "t", "d"}).Real(), 0);
  // A second run of frames is needed, because the publish request was sent only when the share
  // results came in during the first.
  Frames();
  EXPECT_EQ(TakeDiagnostics(),
            "workshop publish - uploading to cloud...\nWorkshop publish already in progress...\n"
            "File share success\nFile share success\nWorkshop publish already in progress...\n"
            "workshop publish success\n");
  // Without a preview only the file is shared.
  EXPECT_EQ(Call("steam_publish_workshop_file", {"level", "", "t", "d"}).Real(), 1);
  Frames();
  EXPECT_EQ(TakeLog(), "FileShare level\nPublishWorkshopFile level||480|t|d|0|0\n");
}

TEST_F(SteamCloud, APublishWhoseShareFailsPublishesNothingAndTheNextIsAccepted) {
  // Each failure is used once: the first share fails in the first attempt, and the publish itself
  // fails in the second.
  Start(R"("failures": {"share": 1, "publish": 1})");
  test::WriteFile(cloud + "/level", "x");
  test::WriteFile(cloud + "/preview", "y");
  EXPECT_EQ(Call("steam_publish_workshop_file", {"level", "preview", "t", "d"}).Real(), 1);
  Frames(3);
  // The preview's share succeeded, yet one failed share is enough to stop the publish.
  EXPECT_EQ(TakeLog().find("PublishWorkshopFile"), std::string::npos);
  EXPECT_TRUE(LinesInOrder(TakeDiagnostics(), {"File share failed with error: 2\n", "File share success\n"}));
  EXPECT_EQ(Call("steam_publish_workshop_file", {"level", "preview", "t", "d"}).Real(), 1);
  Frames(2);
  EXPECT_TRUE(LinesInOrder(TakeDiagnostics(), {"Error publishing to workshop - error code 2\n"}));
  // Accepted again after the failed publish. A failure at either stage must end the operation, or
  // every later publish would be refused as already in progress.
  EXPECT_EQ(Call("steam_publish_workshop_file", {"level", "", "t", "d"}).Real(), 1);
}

}  // namespace
}  // namespace store
