// Games that use HTTP, run by the runner against the loopback server: what event 62 carries for text, file
// and buffer results, what a general request sends, how failures reach the game, the eight transfers at
// once, frames that go on while a server is slow, and sprites and backgrounds added from URLs.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <iterator>
#include <string>

#include "Files/IO/LoadSave_Http.h"
#include "HttpTestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

using namespace gamebuilder;

namespace {

// A game folder with the runner standing in it, and a save area under data/.
struct HttpGame {
  test::TempDir dir;
  std::string save;
  std::string output;  // what -output received
  test::ProcessResult process;

  explicit HttpGame(const std::string& name) : save(dir / ("data/" + name)) {
    std::filesystem::create_directories(save);
  }
  void Run(GameBuilder& built) {
    std::string path = dir / "http.win";
    std::vector<uint8_t> bytes = built.Bytes();
    test::WriteFile(path, std::string(bytes.begin(), bytes.end()));
    process = test::RunProcess(
        test::RunnerExecutable(), {test::RunnerExecutable(), "-game", path, "-output", dir / "out.txt", "-noerrors"},
        {{"XDG_DATA_HOME", dir / "data"}, {"XDG_CONFIG_HOME", dir / "data"}, {"no_proxy", "127.0.0.1"}}, dir.path(),
        120);
    if (test::FileExists(dir / "out.txt")) output = test::ReadFile(dir / "out.txt");
  }
};

// One object in one room: `create` starts the requests; every final event 62 runs `onEvent` with `e` the
// map and counts, and the game ends once `events` have arrived (or after 20 s of frames).
std::unique_ptr<GameBuilder> Game(const std::string& name, const std::string& create, const std::string& onEvent,
                                  int events, const std::string& step = "") {
  auto game = std::make_unique<GameBuilder>(CodeMode::Text);
  game->header.name = name;
  Object o;
  o.name = "obj_http";
  o.events = {
      {kEventCreate, 0, "frame = 0; got = 0; progress = 0;\n" + create},
      {kEventOther, 62,
       "e = async_load;\n"
       "if (ds_map_find_value(e, \"status\") == 1) { progress += 1; exit; }\n" +
           onEvent + "\ngot += 1;\nif (got == " + std::to_string(events) + ") game_end();"},
      {kEventStep, 0, "frame += 1;\n" + step + "\nif (frame > 1200) game_end();"},
  };
  int32_t obj = game->AddObject(o);
  Room room;
  room.name = "rm_http";
  room.speed = 60;
  room.instances.push_back({.object = obj});
  game->AddRoom(room);
  return game;
}

// Script text of a string constant.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

const char* kSay = "show_debug_message(\"> \" + ";

TEST(HttpGames, ResultsReachTheGame) {
  httpserver::Server server;
  test::AddCommonRoutes(server);
  std::string create =
      "a = http_get(" + Quoted(server.Url("/text")) + ");\n" + "b = http_get(" + Quoted(server.Url("/text")) + ");\n" +
      kSay + "\"ids \" + string(b - a) + \" capitals \" + string(http_get(\"HTTP://127.0.0.1/\")));\n" +
      "h = ds_map_create();\n"
      "ds_map_add(h, \"X-Put\", \"yes\");\n"
      "p = http_request(" +
      Quoted(server.Url("/echo?put")) + ", \"PUT\", h, \"put body\");\n" +
      "ds_map_destroy(h);\n"
      "buf = buffer_create(1, 1, 1);\n"
      "d = http_request(" +
      Quoted(server.Url("/text")) + ", \"GET\", -1, buf);\n" + "f = http_get_file(" + Quoted(server.Url("/missing")) +
      ", \"pages/missing.html\");\n" + "s = http_post_string(" + Quoted(server.Url("/echo?post")) + ", \"k=v&w=x\");\n";
  std::string onEvent = R"(
    rid = ds_map_find_value(e, "id");
    which = "a";
    if (rid == b) which = "b";
    if (rid == p) which = "p";
    if (rid == d) which = "d";
    if (rid == f) which = "f";
    if (rid == s) which = "s";
    line = which + " " + string(ds_map_find_value(e, "http_status")) + " " + string(ds_map_find_value(e, "status"));
    if (which == "a" || which == "b") {
      line += " " + ds_map_find_value(e, "result") + " " + ds_map_find_value(ds_map_find_value(e, "response_headers"), "X-Test");
      line += " " + string(ds_map_find_value(e, "url") == ")" +
                        server.Url("/text") + R"(");
    }
    if (which == "p" || which == "s") line += " " + string_copy(ds_map_find_value(e, "result"), 1, 15);
    if (which == "d") {
      line += " " + string(ds_map_find_value(e, "result")) + " " + string(ds_map_find_value(e, "sizeDownloaded"));
      buffer_seek(buf, 0, 0);
      for (i = 0; i < 5; i += 1) line += chr(buffer_read(buf, 1));
    }
    if (which == "f") line += " " + string(string_pos("pages/missing.html", ds_map_find_value(e, "result")) > 0);
    )" + std::string(kSay) +
                        "line);";
  HttpGame run("HttpResults");
  run.Run(*Game("HttpResults", create, onEvent, 6));
  EXPECT_TRUE(test::CleanEnd(run.process));
  EXPECT_EQ(run.process.exitCode, 0) << run.output << run.process.out << run.process.err;
  std::string printed = test::Printed(run.output);
  EXPECT_EQ(printed.substr(0, printed.find('\n') + 1), "ids 1 capitals -1\n");
  for (const char* line : {"a 200 0 hello yes 1\n", "b 200 0 hello yes 1\n", "p 200 0 PUT /echo?put\n",
                           "s 200 0 POST /echo?post\n", "d 200 0 5 5hello\n", "f 404 0 1\n"})
    EXPECT_NE(printed.find(line), std::string::npos) << line << printed;
  EXPECT_EQ(test::ReadFile(run.save + "/pages/missing.html"), "no such page");
  for (const httpserver::Request& r : server.Requests()) {
    if (r.target == "/echo?put") {
      EXPECT_EQ(r.method, "PUT");
      EXPECT_EQ(r.Header("X-Put"), "yes");
      EXPECT_EQ(r.body, "put body");
    }
    if (r.target == "/echo?post") {
      EXPECT_EQ(r.body, "k=v&w=x");
    }
  }
}

// A body that does not arrive whole fails, whatever came of it: cut short, reset, or announced longer than a
// request keeps in memory. A body for a file goes there as it comes and replaces the file only when whole.
// (Bodies that pass the memory limit as they arrive, and file bodies past it, are the transport tests'.)
TEST(HttpGames, BodiesThatDoNotArriveWholeFail) {
  const std::string body = test::PatternBody(1 << 20);  // outlives the server's handlers
  httpserver::Server server;
  server.Route("/cut", [](const httpserver::Request&, httpserver::Connection& c) {
    c.SendHead(200, 100000);
    c.Send("01234");
  });
  server.Route("/reset", [](const httpserver::Request&, httpserver::Connection& c) {
    c.SendHead(200, 100000);
    c.Send("01234");
    c.Reset();
  });
  server.Route("/announced", [](const httpserver::Request&, httpserver::Connection& c) {
    c.SendHead(200, kHttpBodyLimit + 1);
    c.Send("01234");
  });
  server.Route("/whole", [&body](const httpserver::Request&, httpserver::Connection& c) { c.Respond(200, body); });
  struct Case {
    const char* name;
    const char* path;
    const char* file;  // http_get_file into this file; else http_get
    const char* line;  // name, status, http_status
  };
  const Case cases[] = {
      {"cut", "/cut", nullptr, "cut -1 200\n"},
      {"reset", "/reset", nullptr, "reset -1 200\n"},
      {"announced", "/announced", nullptr, "announced -1 200\n"},
      {"cutfile", "/cut", "kept.bin", "cutfile -1 200\n"},
      {"wholefile", "/whole", "whole.bin", "wholefile 0 200\n"},
  };
  std::string create, onEvent = "rid = ds_map_find_value(e, \"id\");\nwhich = \"?\";\n";
  for (const Case& c : cases) {
    create += std::string(c.name) + " = " +
              (c.file != nullptr ? "http_get_file(" + Quoted(server.Url(c.path)) + ", " + Quoted(c.file) + ")"
                                 : "http_get(" + Quoted(server.Url(c.path)) + ")") +
              ";\n";
    onEvent += "if (rid == " + std::string(c.name) + ") which = " + Quoted(c.name) + ";\n";
  }
  onEvent += std::string(kSay) +
             "which + \" \" + string(ds_map_find_value(e, \"status\")) + \" \" + "
             "string(ds_map_find_value(e, \"http_status\")));";
  HttpGame run("HttpWhole");
  test::WriteFile(run.save + "/kept.bin", "a good file");
  run.Run(*Game("HttpWhole", create, onEvent, static_cast<int>(std::size(cases))));
  EXPECT_TRUE(test::CleanEnd(run.process));
  EXPECT_EQ(run.process.exitCode, 0) << run.output << run.process.err;
  std::string printed = test::Printed(run.output);
  for (const Case& c : cases) EXPECT_NE(printed.find(c.line), std::string::npos) << c.line << printed;
  EXPECT_EQ(test::ReadFile(run.save + "/kept.bin"), "a good file");
  EXPECT_TRUE(test::ReadFile(run.save + "/whole.bin") == body);
  EXPECT_NE(run.process.out.find("HttpError:InternetReadFile: the response body is longer than 67108864 bytes"),
            std::string::npos)
      << run.process.out;
}

TEST(HttpGames, FailuresReachTheGame) {
  httpserver::Server server;
  test::AddCommonRoutes(server);
  test::ClosedPort closed;
  test::TempDir certificates;
  test::TlsServer tls(certificates.path());
  bool withTls = tls.Ready();
  std::string create = "closed = http_get(" + Quoted(closed.Url("/")) + ");\n" + "ftp = http_get(" +
                       Quoted(server.Url("/to-ftp")) + ");\n" + "file = http_get(" + Quoted(server.Url("/to-file")) +
                       ");\n" + "garbage = http_get(" + Quoted(server.Url("/garbage")) + ");\n" + "cut = http_get(" +
                       Quoted(server.Url("/cut")) + ");\n" + "keep = http_get_file(" + Quoted(closed.Url("/")) +
                       ", \"keep.txt\");\n" + "tls = " + (withTls ? "http_get(" + Quoted(tls.Url("/")) + ")" : "-5") +
                       ";\n";
  std::string onEvent = std::string(R"(
    rid = ds_map_find_value(e, "id");
    which = "closed";
    if (rid == ftp) which = "ftp";
    if (rid == file) which = "file";
    if (rid == garbage) which = "garbage";
    if (rid == cut) which = "cut";
    if (rid == keep) which = "keep";
    if (rid == tls) which = "tls";
    result = ds_map_find_value(e, "result");
    if (which == "keep") result = string(string_pos("keep.txt", result) > 0);
    )") + kSay + R"(which + " " + string(ds_map_find_value(e, "status")) + " [" + result + "] " +
                    string(ds_map_find_value(e, "http_status")));)";
  HttpGame run("HttpFailures");
  test::WriteFile(run.save + "/keep.txt", "a good file");
  run.Run(*Game("HttpFailures", create, onEvent, withTls ? 7 : 6));
  EXPECT_TRUE(test::CleanEnd(run.process));
  EXPECT_EQ(run.process.exitCode, 0) << run.output << run.process.err;
  std::string printed = test::Printed(run.output);
  for (const char* line : {"closed -1 [] 0\n", "ftp -1 [] 302\n", "file -1 [] 302\n", "garbage -1 [] 0\n",
                           "cut -1 [0123456789] 200\n", "keep -1 [1] 0\n"})
    EXPECT_NE(printed.find(line), std::string::npos) << line << printed;
  EXPECT_EQ(test::ReadFile(run.save + "/keep.txt"), "a good file");  // a failed download empties nothing
  const std::string& console = run.process.out;
  EXPECT_NE(console.find("HttpError:InternetConnect: "), std::string::npos) << console;
  EXPECT_NE(console.find("HttpError:HttpSendRequest: redirect refused to ftp://"), std::string::npos) << console;
  EXPECT_NE(console.find("HttpError:InternetReadFile: "), std::string::npos) << console;
  if (withTls) {
    EXPECT_NE(printed.find("tls -1 [] 0\n"), std::string::npos) << printed;
  } else {
    GTEST_SKIP() << "openssl s_server could not be started: the https case was not run";
  }
}

TEST(HttpGames, EightTransfersAtOnceAndFramesGoOnWhileAServerIsSlow) {
  httpserver::Server server;
  test::AddCommonRoutes(server);
  std::atomic<int> holds{0};
  server.Route("/hold", [&](const httpserver::Request&, httpserver::Connection& c) {
    // The slow transfer, the endless one and six of these fill the eight threads; three wait for a slot.
    // The first six hold until all eight are open.
    if (++holds <= 6) server.WaitUntil([&] { return server.OpenConnections() >= 8; }, 60);
    c.Respond(200, "held");
  });
  // Still running when the game ends: the end of the run stops it.
  server.Route("/endless", [&](const httpserver::Request&, httpserver::Connection&) {
    server.WaitUntil([&] { return server.Stopping(); }, 60);
  });
  server.Route("/release", [](const httpserver::Request&, httpserver::Connection& c) {
    test::ReleaseSlow();
    c.Respond(200, "released");
  });
  std::string create = "slow = http_get(" + Quoted(server.Url("/slow")) + ");\n" + "http_get(" +
                       Quoted(server.Url("/endless")) + ");\n" + "for (i = 0; i < 9; i += 1) http_get(" +
                       Quoted(server.Url("/hold")) + ");\n";
  std::string step = "if (frame == 30) http_get(" + Quoted(server.Url("/release")) + ");";
  std::string onEvent = std::string("if (ds_map_find_value(e, \"id\") == slow) ") + kSay +
                        "\"slow \" + ds_map_find_value(e, \"result\") + \" \" + string(frame >= 30) + \" \" + "
                        "string(progress > 0));";
  HttpGame run("HttpEight");
  run.Run(*Game("HttpEight", create, onEvent, 11, step));
  EXPECT_TRUE(test::CleanEnd(run.process));
  EXPECT_EQ(run.process.exitCode, 0) << run.output << run.process.err;
  EXPECT_EQ(test::Printed(run.output), "slow later 1 1\n");
  EXPECT_EQ(server.MostOpenAtOnce(), 8);
  EXPECT_EQ(server.RequestCount(), 12);
}

// A 4 x 2 strip of two 2 x 2 frames, every pixel its own colour (0xAARRGGBB).
const std::vector<uint32_t> kStrip = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00,
                                      0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF, 0xFF808080};

TEST(HttpGames, SpritesAndBackgroundsFromUrlsArriveWithTheImageLoadedEvent) {
  httpserver::Server server;
  test::AddCommonRoutes(server);
  std::vector<uint8_t> png = gamebuilder::EncodePng(4, 2, kStrip);
  std::string body(png.begin(), png.end());
  server.Route("/strip.png", [body](const httpserver::Request&, httpserver::Connection& c) { c.Respond(200, body); });
  // Each use has its own query, so that the event's "filename" tells them apart (sprite and background
  // indexes may be equal).
  std::string create =
      "s = sprite_add(" + Quoted(server.Url("/strip.png?s")) + ", 2, false, false, 0, 0);\n" +
      "m = sprite_add(" + Quoted(server.Url("/missing")) + ", 1, false, false, 0, 0);\n" +
      "t = sprite_add(" + Quoted(server.Url("/text")) + ", 1, false, false, 0, 0);\n" +
      "b = background_add(" + Quoted(server.Url("/strip.png?b")) + ", false, false);\n" +
      "r = sprite_duplicate(t);\n" + "sr = sprite_replace(r, " + Quoted(server.Url("/strip.png?r")) +
      ", 1, false, false, 0, 0);\n" + "c = background_create_colour(3, 3, c_red);\n" +
      "br = background_replace(c, " + Quoted(server.Url("/strip.png?c")) + ", false, false);\n" + kSay +
      "\"at once \" + string(m - s) + \" \" + string(sprite_exists(s)) + \" \" + string(sprite_get_number(s)) + "
      "\" \" + string(background_exists(b)) + \" \" + string(background_get_width(b)) + \" \" + string(sr) + \" \" + "
      "string(br) + \" \" + string(background_get_width(c)));\n"
      "got = 0; frame = 0;\n"
      // This instance shows the sprite before it arrives: its box is worked out from the empty sprite here.
      "sprite_index = s; x = 100; y = 50; box = bbox_right;\n";
  std::string onEvent = std::string(R"(
    e = async_load;
    f = ds_map_find_value(e, "filename");
    which = string_copy(f, string_pos("?", f) + 1, 1);
    if (string_pos("?", f) == 0) which = string_copy(f, string_length(f) - 3, 4);
    rid = ds_map_find_value(e, "id");
    ok = (which == "s" && rid == s) || (which == "b" && rid == b) || (which == "r" && rid == r) ||
         (which == "c" && rid == c) || (which == "sing" && rid == m) || (which == "text" && rid == t);
    )") + kSay +
                        R"(which + " " + string(ok) + " " + string(ds_map_find_value(e, "http_status")) + " " +
                    string(ds_map_find_value(e, "status")) + " " + string(ds_map_size(e)));
    got += 1;)";
  std::string draw = R"(
    if (got == 6) {
      draw_sprite(s, 0, 0, 0); draw_sprite(s, 1, 10, 0); draw_background(b, 20, 0);
      draw_sprite(m, 0, 30, 0); draw_sprite(r, 0, 40, 0); draw_background(c, 50, 0);
    })";
  std::string report = std::string("if (got == 6) {\n") + kSay +
                       "\"after \" + string(sprite_get_number(s)) + \" \" + string(sprite_get_width(s)) + \" \" + "
                       "string(sprite_get_number(m)) + \" \" + string(sprite_get_number(t)) + \" \" + "
                       "string(sprite_get_number(r)) + \" \" + string(background_get_width(b)) + \" \" + "
                       "string(background_get_width(c)));\n" + kSay +
                       "\"box \" + string(bbox_left) + \" \" + string(bbox_top) + \" \" + string(bbox_right) + "
                       "\" \" + string(bbox_bottom));\n" +
                       kSay + "\"pixels\"";
  const std::vector<std::pair<int, int>> points = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {10, 0}, {11, 1}, {20, 0},
                                                   {23, 1}, {30, 0}, {41, 1}, {50, 0}, {53, 1}};
  for (const auto& [x, y] : points)
    report += " + \" \" + string(draw_getpixel(" + std::to_string(x) + ", " + std::to_string(y) + "))";
  report += ");\ngame_end();\n}\nframe += 1; if (frame > 1200) game_end();";

  GameBuilder game(CodeMode::Text);
  game.header.name = "HttpImages";
  Object o;
  o.name = "obj_images";
  o.events = {{kEventCreate, 0, create},
              {kEventOther, 60, onEvent},
              {kEventDraw, 0, draw},
              {kEventDraw, 73, report}};
  Room room;
  room.name = "rm_images";
  room.colour = 0;
  room.instances.push_back({.object = game.AddObject(o)});
  game.AddRoom(room);
  HttpGame run("HttpImages");
  run.Run(game);
  EXPECT_TRUE(test::CleanEnd(run.process));
  EXPECT_EQ(run.process.exitCode, 0) << run.output << run.process.err;
  std::string printed = test::Printed(run.output);
  // At once: consecutive sprite indexes, the sprite and background exist but are empty, the replacements
  // answer false and the coloured background is unchanged so far.
  EXPECT_EQ(printed.substr(0, printed.find('\n') + 1), "at once 1 1 0 1 0 0 0 3\n") << printed;
  for (const char* line : {"s 1 200 0 4\n", "b 1 200 0 4\n", "r 1 200 0 4\n", "c 1 200 0 4\n", "sing 1 404 0 4\n",
                           "text 1 200 0 4\n"})
    EXPECT_NE(printed.find(line), std::string::npos) << line << printed;
  // The strip cut in two frames; the 404 page and the text left their sprites empty; the replacements
  // took the whole strip as one frame.
  EXPECT_NE(printed.find("after 2 2 0 0 1 4 4\n"), std::string::npos) << printed;
  // The instance showing the downloaded sprite has the box of its 2 x 2 frame at (100, 50).
  EXPECT_NE(printed.find("box 100 50 101 51\n"), std::string::npos) << printed;
  std::string pixels = "pixels";
  for (uint32_t argb : {kStrip[0], kStrip[1], kStrip[4], kStrip[5], kStrip[2], kStrip[7], kStrip[0], kStrip[7],
                        0xFF000000u, kStrip[5], kStrip[0], kStrip[7]})
    pixels.append(" ").append(test::PixelText(argb));
  EXPECT_NE(printed.find(pixels + "\n"), std::string::npos) << pixels << "\n" << printed;
  const std::string& console = run.process.out;
  EXPECT_NE(console.find("Failed to decode data in Sprite_Add " + server.Url("/text") + "\n"), std::string::npos)
      << console;
  EXPECT_EQ(console.find("Failed to decode data in Sprite_Add " + server.Url("/missing")), std::string::npos)
      << console;
}

}  // namespace
