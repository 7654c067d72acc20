// gamebuild: writes a game data file from a text description, or lists the chunks of a game data file.
//
//   gamebuild DESCRIPTION -o OUTPUT     build
//   gamebuild --list FILE               print each chunk's tag, offset and length
//
// The description, one directive per line ('#' starts a comment line; words with blanks are quoted;
// a directive ending in "<<" takes the following lines up to a line ">>" as its code):
//
//   mode bytecode|text                      code blocks are assembly (default) or script source
//   header name="Demo" display="Demo" version=14 width=640 height=480 flags=0x22 debug-disabled=1
//          game-id=N config=X steam=N port=N features=N last-instance=N last-tile=N tag=GEN8
//          order=rm_a,rm_b                  (default: every room in index order)
//   options layout=new|old version=2 flags=0x... colour=0xRRGGBB depth=N resolution=N frequency=N text=X
//   constant NAME "value"
//   string "text"                           a string table entry of its own
//   variable NAME / function NAME           a VARI / FUNC record without uses
//   code NAME <<                            a CODE entry of its own (bytecode mode)
//   script NAME <<
//   object NAME sprite=N visible=1 solid=0 depth=N persistent=0 mask=N parent=NAME physics=0
//     event TYPE [SUB] <<                   TYPE: create destroy alarm step collision keyboard mouse
//                                           other draw keypress keyrelease, or a number; a collision's
//                                           SUB may name the other object
//   room NAME caption=X width=N height=N speed=N persistent=0 colour=N show-colour=1 views=0
//        clear-view-background=0 clear-display=1 physics=0 gravity-x=F gravity-y=F pixels-to-metres=F
//     instance OBJECT X Y id=N xscale=F yscale=F colour=N angle=F [<<]   (a block: creation code)
//     creation <<                           the room's creation code
//     background visible=1 foreground=0 index=N x=N y=N htiled=1 vtiled=1 hspeed=N vspeed=N stretch=0
//     view visible=1 x= y= width= height= port-x= port-y= port-width= port-height= hborder= vborder=
//          hspeed= vspeed= follow=N
//     tile x= y= background= left= top= width= height= depth= id= xscale= yscale= colour=
//   path NAME kind=0|1 closed=0|1 precision=N
//     point X Y [SPEED]
//   timeline NAME
//     moment TIME <<
//   extension NAME folder=X third=X        an extension package
//     file NAME kind=1|2|4 init=X final=X   one of its files (1 native library)
//       ext-function NAME id=N external=X kind=12 return=1|2 args=2,1,...   (argument kinds: 1 text,
//                                           2 real; external defaults to NAME)
//   sprite NAME width= height= x-origin= y-origin= bbox-mode=2 left= top= right= bottom= transparent=1
//          smooth=0 preload=1 precise=0 pages=0,1,-1   a sprite whose frames are TPAG items (-1: none)
//     mask <<                               one collision mask: rows of '#' (solid) and '.'
//     skeleton json=F atlas=F page=F.png page-width=N page-height=N   makes it a skeletal sprite of
//                                           those skeleton, atlas and page files
//   background-image NAME page=N transparent=0 smooth=0 preload=1   a background drawn from TPAG item N
//   sound NAME kind=101 ext=.wav file=X volume=F pitch=F group=N audio=N   a sound (SOND entry; kinds:
//                                           100 Ogg file of its own, 101 WAV, 102 and 103 Ogg in AUDO)
//   audio tone=440 seconds=1 rate=44100 channels=1 amplitude=0.5   an AUDO entry: a sine tone as a WAV
//   audio file=PATH                         an AUDO entry holding the bytes of a file
//   audiogroup NAME                         an audio group (AGRP entry)
//   gap script|object|room|path|timeline|extension|sprite|background|sound|audio   an empty slot
//   texture FILE.png flag=0                 a TXTR page from a file (relative to the description), or
//   texture width=N height=N colour=0xAARRGGBB    one of a single colour
//   page x= y= width= height= target-x= target-y= target-width= target-height= untrimmed-width=
//        untrimmed-height= texture=N        a TPAG item on TXTR page N (target size defaults to the
//                                           stored size, untrimmed size to the target size)
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/gamebuilder/GameBuilder.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: gamebuild DESCRIPTION -o OUTPUT\n       gamebuild --list FILE\n");
  return 2;
}

bool ReadAll(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream out;
  out << in.rdbuf();
  *text = out.str();
  return true;
}

uint32_t U32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return v;
}

int List(const std::string& path) {
  std::string bytes;
  if (!ReadAll(path, &bytes)) {
    std::fprintf(stderr, "gamebuild: cannot read %s\n", path.c_str());
    return 1;
  }
  if (bytes.size() < 8) {
    std::fprintf(stderr, "gamebuild: %s is too short\n", path.c_str());
    return 1;
  }
  std::printf("%.4s length %u (file %zu bytes)\n", bytes.data(), U32(bytes, 4), bytes.size());
  for (size_t at = 8; at + 8 <= bytes.size();) {
    uint32_t length = U32(bytes, at + 4);
    std::string tag;
    for (int i = 0; i < 4; ++i) {
      unsigned char c = static_cast<unsigned char>(bytes[at + i]);
      tag += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
    }
    std::printf("%s at %zu length %u\n", tag.c_str(), at, length);
    if (length > bytes.size() - at - 8) {
      std::printf("(the chunk runs past the end of the file)\n");
      return 1;
    }
    at += 8 + length;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--list") == 0) return List(argv[2]);
  std::string input, output;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
      output = argv[++i];
    else if (input.empty() && argv[i][0] != '-')
      input = argv[i];
    else
      return Usage();
  }
  if (input.empty() || output.empty()) return Usage();
  std::string text;
  if (!ReadAll(input, &text)) {
    std::fprintf(stderr, "gamebuild: cannot read %s\n", input.c_str());
    return 1;
  }
  try {
    std::string folder = input.find('/') == std::string::npos ? "." : input.substr(0, input.rfind('/'));
    std::unique_ptr<gamebuilder::GameBuilder> game = gamebuilder::ParseDescription(text, folder);
    game->WriteFile(output);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gamebuild: %s: %s\n", input.c_str(), e.what());
    return 1;
  }
  return 0;
}
