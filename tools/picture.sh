#!/usr/bin/env bash
# Makes the README's picture of the demo again: plays a copy of the demo game with no display, whose play
# room saves the screen at a fixed frame and ends the game, and keeps that PNG as examples/demo/picture.png.
# Run it when the demo changes. Builds the Release runner as tools/demo.sh does.
set -euo pipefail
cd "$(dirname "$0")/.."
frame=46  # frames into the play room: the ball has just bounced off two edges
tools/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DRUNNER_TESTS=OFF >/dev/null
cmake --build build/release
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The copy: the demo's folder, its description with one more object, drawn after everything else and placed
# in the last room (the play room).
cp -r examples/demo "$work/demo"
awk -v frame="$frame" '
  /^room / && !placed {
    print "object obj_picture depth=-1000000"
    print "event create <<"
    print "  frames = 0;"
    print ">>"
    print "event draw <<"
    print "  frames += 1;"
    print "  if (frames == " frame ") { screen_save(\"picture.png\"); game_end(); }"
    print ">>"
    print ""
    placed = 1
  }
  { print }
  END { print "instance obj_picture 0 0" }
' examples/demo/demo.game >"$work/demo/demo.game"
build/release/tools/gamebuild "$work/demo/demo.game" -o "$work/data.win"

mkdir -p "$work/data"
SDL_VIDEODRIVER=offscreen ALSOFT_CONF="$PWD/tests/fixtures/sound/alsoft-null.conf" XDG_DATA_HOME="$work/data" \
  build/release/runner -game "$work/data.win" -noerrors >/dev/null
picture=$(find "$work/data" -name picture.png -print -quit)
[ -n "$picture" ] || { echo "picture: the copy of the demo saved no picture" >&2; exit 1; }
cp "$picture" examples/demo/picture.png
echo "picture: wrote examples/demo/picture.png"
