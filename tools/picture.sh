#!/usr/bin/env bash
# Makes the README's picture of the demo again: plays a copy of the demo game with no display, whose play
# room saves the screen at a fixed frame and ends the game, and keeps that PNG as examples/demo/picture.png.
# Run it when the demo changes. Builds the Release runner as tools/demo.sh does.
#
# The bounce rings grow at a rate that follows the frame rate the runner measured (whole seconds counted,
# none in the first): the copy holds its title room for 2.5 s instead of half a second, so that the first
# bounce comes with the rate measured, and the picture is the same on every run that keeps the demo's 60
# frames a second.
set -euo pipefail
cd "$(dirname "$0")/.."
frame=46  # frames into the play room: the ball has just bounced off two edges
title=150  # frames of the title room
tools/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DRUNNER_TESTS=OFF >/dev/null
cmake --build build/release
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The copy: the demo's folder, its description with one more object, drawn after everything else and placed
# in the last room (the play room), and a longer title room.
cp -r examples/demo "$work/demo"
grep -q '^  alarm\[0\] = 30;$' examples/demo/demo.game ||
  { echo "picture: the demo's title room no longer waits with alarm[0] = 30" >&2; exit 1; }
awk -v frame="$frame" -v title="$title" '
  /^  alarm\[0\] = 30;$/ { print "  alarm[0] = " title ";"; next }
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
