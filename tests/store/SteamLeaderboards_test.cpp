// Steam leaderboards: the name cache with its one lookup per board, queued uploads and downloads, retries,
// and the downloaded entries reaching the game as the asynchronous event 69 with its JSON text.
#include "Files/Steam/Steam.h"
#include "StoreFixture.h"

namespace store {
namespace {

using SteamLeaderboards = SteamTest;

// Frames until the log holds the part, then the events of one asynchronous pass.
class SteamBoards : public SteamTest {
 protected:
  // Runs frames until the given line has appeared in the diagnostics, then makes one asynchronous
  // pass and returns its events. Each take empties the capture, so the pieces are joined in a
  // local text before searching.
  std::vector<RaisedEvent> EventsAfter(const std::string& consoleLine) {
    std::string seen;
    EXPECT_TRUE(FramesUntil([&] {
      seen += TakeDiagnostics();
      return seen.find(consoleLine) != std::string::npos;
    })) << seen;
    // Keeps the consumed messages for the test, which could no longer get them from
    // TakeDiagnostics.
    diagnostics += seen;
    return AsyncPass();
  }
  std::string diagnostics;
};

// Uploads to a board not yet found are queued behind a single lookup and sent when its result
// arrives.
TEST_F(SteamBoards, TwoUploadsToANewBoardSendOneLookupAndBothScoresOnceFound) {
  Start(R"("boards": {"Scores": 3})");
  TakeLog();
  EXPECT_EQ(Call("steam_upload_score", {"Scores", 10}).Real(), 1);
  // Scores are whole numbers in Steam, so the fraction is cut and 20.5 is sent as 20.
  EXPECT_EQ(Call("steam_upload_score", {"Scores", 20.5}).Real(), 1);
  EXPECT_EQ(TakeLog(), "FindLeaderboard Scores\n");
  Frames();
  // The queue is emptied from its newest entry: 20 was added last and goes out first.
  EXPECT_TRUE(LinesInOrder(TakeDiagnostics(), {"found leaderboard: Scores\n", "Sending queued LB post: Scores, 20 \n",
                                               "Sending queued LB post: Scores, 10 \n"}));
  EXPECT_EQ(TakeLog(), "UploadLeaderboardScore Scores 1 20\nUploadLeaderboardScore Scores 1 10\n");
  // The uploads were sent during the frames before, so their results need another run.
  Frames();
  EXPECT_EQ(TakeDiagnostics(), "uploaded score 20 to lb Scores\nuploaded score 10 to lb Scores\n");
  // Known now: the next upload goes at once.
  Call("steam_upload_score", {"Scores", 30});
  EXPECT_EQ(TakeLog(), "UploadLeaderboardScore Scores 1 30\n");
}

// The second call finds the name already in the cache and sends nothing, both while the first
// request is pending and after the board has been found. It still returns 1 while pending.
TEST_F(SteamBoards, CreatingTwiceSendsOneFindOrCreate) {
  Start();
  TakeLog();
  EXPECT_EQ(Call("steam_create_leaderboard", {"New", 1, 2}).Real(), 1);
  EXPECT_EQ(Call("steam_create_leaderboard", {"New", 1, 2}).Real(), 1);
  EXPECT_EQ(TakeLog(), "FindOrCreateLeaderboard New 1 2\n");
  Frames();
  EXPECT_EQ(TakeDiagnostics(), "found leaderboard: New\n");
  Call("steam_create_leaderboard", {"New", 1, 2});
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(SteamBoards, ADownloadDeliversAtMostOneHundredEntries) {
  Start(R"("boards": {"Big": 250})");
  // The id is given out before the board is even looked up, and the game uses it to match the
  // later event to this call.
  double id = Call("steam_download_scores", {"Big", 1, 250}).Real();
  EXPECT_GE(id, 0);
  // The request asks for all of ranks 1 to 250; the limit of 100 applies to the entries that are
  // delivered.
  std::vector<RaisedEvent> events = EventsAfter("got scores for lb:Big 100 entries\n");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].subType, 69);
  EXPECT_EQ(events[0]["id"], "real " + std::to_string(static_cast<int>(id)));
  EXPECT_EQ(events[0]["status"], "real 0");
  EXPECT_EQ(events[0]["lb_name"], "Big");
  EXPECT_EQ(events[0]["num_entries"], "real 100");
  // Counts the entries in the text itself, so that it cannot disagree with num_entries.
  EXPECT_EQ(Count(events[0]["entries"], "\"name\":"), 100);
  EXPECT_TRUE(LinesInOrder(diagnostics,
                           {"Sending queued LB get: Big, " + std::to_string(static_cast<int>(id)) + ", 0, 1, 250 \n"}));
}

TEST_F(SteamBoards, TheEntriesTextEscapesPersonaNames) {
  Start(R"("boards": {"Scores": [{"user": 1, "score": 50, "rank": 1}, {"user": 2, "score": -4, "rank": 2}]},
           "names": {"1": "Ann \"Ace\"", "2": "B\\o\tb"})");
  Call("steam_download_friends_scores", {"Scores"});
  std::vector<RaisedEvent> events = EventsAfter("got scores for lb:Scores 2 entries\n");
  ASSERT_EQ(events.size(), 1u);
  // Entries are separated by commas with none after the last, which keeps the text valid JSON for
  // the game to decode.
  EXPECT_EQ(events[0]["entries"],
            "{\n\"entries\": [\n"
            "{ \"name\":\"Ann \\\"Ace\\\"\" , \"score\":50 , \"rank\":1 },\n"
            "{ \"name\":\"B\\\\o\\u0009b\" , \"score\":-4 , \"rank\":2 }\n"
            "]}");
  // The kind of download is 2 for friends, and no range applies, so both ends are 0.
  EXPECT_TRUE(LinesInOrder(TakeLog(), {"DownloadLeaderboardEntries Scores 2 0 0\n"}));
}

TEST_F(SteamBoards, AnEmptyDownloadHasNoEntries) {
  Start(R"("boards": {"Empty": 0})");
  // The range is relative to the user's own rank, so its start may be negative; it reaches the
  // client unchanged.
  Call("steam_download_scores_around_user", {"Empty", -2, 2});
  std::vector<RaisedEvent> events = EventsAfter("got scores for lb:Empty 0 entries\n");
  ASSERT_EQ(events.size(), 1u);
  // An empty board is still a success with a valid, empty JSON array, unlike a failed download.
  EXPECT_EQ(events[0]["entries"], "{\n\"entries\": [\n]}");
  EXPECT_TRUE(LinesInOrder(TakeLog(), {"DownloadLeaderboardEntries Empty 1 -2 2\n"}));
}

TEST_F(SteamBoards, ABoardThatDoesNotExistAnswersDownloadsWithAFailureAndDropsUploads) {
  Start();
  // Queued before the download, this upload shares its lookup. When that fails the score is
  // dropped without an event, so the single event below belongs to the download.
  Call("steam_upload_score", {"Nope", 5});
  double id = Call("steam_download_scores", {"Nope", 1, 10}).Real();
  std::vector<RaisedEvent> events = EventsAfter("Failed to find leaderboard \"Nope\"\n");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].subType, 69);
  EXPECT_EQ(events[0]["id"], "real " + std::to_string(static_cast<int>(id)));
  EXPECT_EQ(events[0]["status"], "real -1");
  EXPECT_EQ(events[0]["num_entries"], "real 0");
  // A failed download carries the real 0 here instead of a JSON text, so a game has to check
  // status before decoding.
  EXPECT_EQ(events[0]["entries"], "real 0");
  EXPECT_EQ(events[0]["lb_name"], "real 0");
  EXPECT_EQ(TakeLog().find("Upload"), std::string::npos);
  // The name left the cache: asking again looks it up again.
  Call("steam_upload_score", {"Nope", 5});
  EXPECT_EQ(TakeLog(), "FindLeaderboard Nope\n");
}

// The lookup fails once and is repeated. The upload takes four attempts: two IO failures, one
// refused result, then success. The download is not retried; its IO failure goes to the game as an
// event with status -1.
TEST_F(SteamBoards, LookupsUploadsAndDownloadsThatFailAreRetriedOrReported) {
  Start(R"("boards": {"Scores": 3}, "io_failures": {"find": 1, "upload": 2, "download": 1},
           "failures": {"upload": 1})");
  Call("steam_upload_score", {"Scores", 5});
  Call("steam_download_scores", {"Scores", 1, 3});
  std::vector<RaisedEvent> events = EventsAfter("uploaded score 5 to lb Scores\n");
  EXPECT_TRUE(LinesInOrder(diagnostics, {"IO Error finding leaderboard \"Scores\" - retrying\n",
                                         "found leaderboard: Scores\n", "IO Error uploading score 5 to \"Scores\"\n",
                                         "Retrying upload...\n", "IO Error uploading score 5 to \"Scores\"\n",
                                         "Retrying upload...\n", "Failed to upload score 5 to \"Scores\"\n",
                                         "Retrying upload...\n", "uploaded score 5 to lb Scores\n"}));
  EXPECT_TRUE(LinesInOrder(diagnostics, {"Download leaderboard scores: IO Failure\n"}));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["status"], "real -1");
  // One lookup that failed and one that succeeded; the upload and the download shared both.
  EXPECT_EQ(Count(TakeLog(), "FindLeaderboard Scores\n"), 2);
}

TEST_F(SteamBoards, NamesAreKeptToTheirFirst128Characters) {
  // Exactly at the limit, so losing even one character, for example to a terminating zero, would
  // name another board.
  const std::string full(128, 'n');
  Start(R"("boards": {")" + full + R"(": 2})");
  TakeLog();
  // A name of 128 characters reaches the client whole and comes back whole with the download.
  Call("steam_download_scores", {full, 1, 2});
  std::vector<RaisedEvent> events = EventsAfter("got scores for lb:" + full + " 2 entries\n");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["status"], "real 0");
  EXPECT_EQ(events[0]["lb_name"], full);
  EXPECT_TRUE(LinesInOrder(TakeLog(), {"FindLeaderboard " + full + "\n"}));
  // A longer name is the board of its first 128 characters; names that differ in their 128th are two boards.
  Call("steam_upload_score", {full + "tail", 1});
  // The cut name is already known from the download, so the score is sent at once without a
  // lookup.
  EXPECT_EQ(TakeLog(), "UploadLeaderboardScore " + full + " 1 1\n");
  // 127 characters plus one more make 128, so the two names differ only in the last character that
  // is kept. Cutting one character earlier would merge them and send a single lookup.
  const std::string stem(127, 's');
  Call("steam_upload_score", {stem + "a", 1});
  Call("steam_upload_score", {stem + "b", 1});
  EXPECT_EQ(TakeLog(), "FindLeaderboard " + stem + "a\nFindLeaderboard " + stem + "b\n");
}

// Refused downloads give -1 because 0 could be a valid request id, while creating and uploading
// return a plain 0 for failure.
TEST_F(SteamLeaderboards, EveryOperationNeedsTheUserLoggedOn) {
  Start(R"("logged_on": false)");
  TakeDiagnostics();
  EXPECT_EQ(Call("steam_create_leaderboard", {"B", 0, 0}).Real(), 0);
  EXPECT_EQ(Call("steam_upload_score", {"B", 1}).Real(), 0);
  EXPECT_EQ(Call("steam_download_scores", {"B", 1, 2}).Real(), -1);
  EXPECT_EQ(Call("steam_download_scores_around_user", {"B", 1, 2}).Real(), -1);
  EXPECT_EQ(Call("steam_download_friends_scores", {"B"}).Real(), -1);
  EXPECT_EQ(TakeDiagnostics(),
            "Create leaderboard failed: must be logged on\nUpload score failed: must be logged on\n"
            "Download scores failed: must be logged on\nDownload scores failed: must be logged on\n"
            "Download scores failed: must be logged on\n");
}

}  // namespace
}  // namespace store
