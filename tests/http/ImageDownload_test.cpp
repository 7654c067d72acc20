// Images downloaded for sprites and backgrounds, against the loopback server: the image-loaded event's map
// for each kind of answer and failure, which answers reach the owner's decode, what the owner is given, and
// the console line when the bytes are no image.
#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Files/Graphics/Graphics_Image.h"
#include "Files/IO/LoadSave_HttpImage.h"
#include "Files/Run/Run_Async.h"
#include "HttpTestSupport.h"
#include "Platform/MemoryManager.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace {

using test::EventMap;

// A 2 x 2 image of distinct colours, 0xAARRGGBB.
const std::vector<uint32_t> kPixels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80FFFFFF};

// The owner's side, as a sprite table would supply it: the live slots, and what each load was given.
struct Loaded {
  // The record as the owner received it, kept beside the decoded pixels so a test can check both.
  ImageDownload download;
  std::vector<uint32_t> pixels;
};
// Holds and Load are plain functions without user data, so the slots and the results live in
// globals that SetUp resets for each test.
std::set<int32_t> g_Live;
std::vector<Loaded> g_Loaded;

bool Holds(int32_t index) { return g_Live.count(index) != 0; }

// Returning false reports that the bytes are no image, which the tests see as a console line.
// Nothing is recorded then, so g_Loaded counts successful decodes only.
bool Load(const ImageDownload& download, const uint8_t* bytes, int32_t length) {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t* pixels = Image_Decode(bytes, static_cast<uint32_t>(length), &width, &height);
  if (pixels == nullptr) return false;
  g_Loaded.push_back({download, std::vector<uint32_t>(pixels, pixels + width * height)});
  // The decoder's buffer belongs to the caller; the vector above already holds a copy.
  MemoryManager_Free(pixels);
  return true;
}

// Both targets share the slots and the list of loads and differ only in the failure text, which
// shows whose target was used.
const ImageDownloadTarget kSprites = {Holds, Load, kSpriteDownloadFailure};
const ImageDownloadTarget kBackgrounds = {Holds, Load, kBackgroundDownloadFailure};

class HttpImages : public test::HttpFixture {
 protected:
  void SetUp() override {
    HttpFixture::SetUp();
    test::AddCommonRoutes(server);
    std::vector<uint8_t> png = gamebuilder::EncodePng(2, 2, kPixels);
    std::string body(png.begin(), png.end());
    // The body is captured by value because the route is called long after SetUp has returned.
    server.Route("/image.png", [body](const httpserver::Request&, httpserver::Connection& c) { c.Respond(200, body); });
    server.Route("/empty", [](const httpserver::Request&, httpserver::Connection& c) { c.Respond(200, ""); });
    test::InstallEventReceiver(kAsyncImageLoaded, &events);
    g_Live = {0, 1, 2, 3, 4, 5, 6};
    g_Loaded.clear();
  }
  void TearDown() override {
    // The receiver points at the events member, so it has to be removed before the fixture is
    // destroyed.
    test::RemoveEventReceiver();
    HttpFixture::TearDown();
  }
  bool RunUntilEvents(size_t n) { return HttpFixture::RunUntilEvents(events, n); }
  // Searches by id, since transfers may finish in any order. A missing event fails the test but
  // still returns an empty map, static so that the reference stays valid.
  const EventMap& EventFor(int32_t index) {
    for (const EventMap& e : events)
      if (e.at("id") == std::to_string(index)) return e;
    static const EventMap none;
    ADD_FAILURE() << "no event for " << index;
    return none;
  }

  // Destroyed after TearDown, by which time any handler waiting in /slow has been released.
  httpserver::Server server;
  test::ClosedPort closed;
  std::vector<EventMap> events;
};

TEST_F(HttpImages, EachAnswerGivesTheEventAndOnlyAWholeImageLoads) {
  struct Case {
    const char* what;
    std::string url;
    const char* httpStatus;
    const char* status;
    bool loads;
    bool failureLine;
  };
  // Status 0 means the transfer completed, not that an image loaded: the 404 page is never
  // decoded, while the text answer is decoded and fails with a console line. An empty answer
  // counts as a failure despite its 200.
  const Case cases[] = {
      {"a PNG", server.Url("/image.png"), "200", "0", true, false},
      {"a 404 page", server.Url("/missing"), "404", "0", false, false},
      {"an empty answer", server.Url("/empty"), "200", "-1", false, false},
      {"text, no image", server.Url("/text"), "200", "0", false, true},
      {"a body cut short", server.Url("/cut"), "200", "-1", false, false},
      {"no server", closed.Url("/image.png"), "0", "-1", false, false},
  };
  int32_t index = 0;
  for (const Case& c : cases) {
    ImageDownload d;
    // The position in the table is also the slot, 0 to 5, all of them live.
    d.index = index++;
    EXPECT_TRUE(LoadSave_HttpGetImage(c.url.c_str(), d, &kSprites)) << c.what;
  }
  ASSERT_TRUE(RunUntilEvents(std::size(cases)));
  // The wait ends at six or more events, so this catches a request that fired twice.
  ASSERT_EQ(events.size(), std::size(cases));

  index = 0;
  size_t loads = 0;
  for (const Case& c : cases) {
    const EventMap& e = EventFor(index);
    // Whole maps are compared, so an unexpected extra key fails as well.
    EXPECT_EQ(
        e,
        (EventMap{
            {"filename", c.url}, {"id", std::to_string(index)}, {"http_status", c.httpStatus}, {"status", c.status}}))
        << c.what;
    bool loaded = false;
    for (const Loaded& l : g_Loaded) loaded = loaded || l.download.index == index;
    EXPECT_EQ(loaded, c.loads) << c.what;
    loads += c.loads;
    std::string line = "Failed to decode data in Sprite_Add " + c.url + "\n";
    EXPECT_EQ(console.text.find(line) != std::string::npos, c.failureLine) << c.what << "\n" << console.text;
    ++index;
  }
  // Catches an image loaded twice, and guards the access to the first element below.
  ASSERT_EQ(g_Loaded.size(), loads);
  EXPECT_EQ(g_Loaded[0].pixels, kPixels);  // the bytes arrived whole
}

TEST_F(HttpImages, TheOwnerGetsItsRecordAndASlotEmptiedMeanwhileGetsNothing) {
  ImageDownload sprite;
  sprite.index = 5;
  sprite.frames = 3;
  sprite.xOrigin = -4;
  sprite.yOrigin = 7;
  sprite.precise = true;
  sprite.transparent = true;
  ImageDownload gone;
  gone.index = 6;
  ImageDownload background;
  background.index = 2;
  background.smooth = true;
  background.preload = true;
  ASSERT_TRUE(LoadSave_HttpGetImage(server.Url("/image.png").c_str(), sprite, &kSprites));
  ASSERT_TRUE(LoadSave_HttpGetImage(server.Url("/image.png").c_str(), gone, &kSprites));
  ASSERT_TRUE(LoadSave_HttpGetImage(server.Url("/text").c_str(), background, &kBackgrounds));
  // No frame has run yet, so the request cannot have been delivered, however quickly its transfer
  // ended.
  g_Live.erase(6);  // deleted while its transfer ran
  ASSERT_TRUE(RunUntilEvents(3));

  EXPECT_EQ(EventFor(6).at("status"), "0");  // the event still fires
  // Only the sprite remains: slot 6 is no longer held and the background's text does not decode.
  ASSERT_EQ(g_Loaded.size(), 1u);
  const ImageDownload& got = g_Loaded[0].download;
  EXPECT_EQ(got.index, 5);
  EXPECT_EQ(got.frames, 3);
  EXPECT_EQ(got.xOrigin, -4);
  EXPECT_EQ(got.yOrigin, 7);
  EXPECT_TRUE(got.precise && got.transparent);
  // These two were set on the background only, so false shows that the requests' records were not
  // mixed up.
  EXPECT_FALSE(got.smooth || got.preload);
  EXPECT_NE(console.text.find("Failed to decode background data in " + server.Url("/text") + "\n"), std::string::npos)
      << console.text;
}

}  // namespace
