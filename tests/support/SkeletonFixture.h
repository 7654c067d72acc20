// A small skeleton for the skeletal sprite tests, as the test game builder writes it into a sprite entry
// (or as files beside a game): its skeleton text, atlas text and 64 x 32 page image.
//
// Bones (editor coordinates, y up): "root"; "upper" on the root at (40, 0) turned 90 and scaled 2 across;
// "middle" on "upper" at (5, 0); "tip" on "middle" at (3, 0) turned -90. Slots in setup order: "body" on
// the root showing region "body" (16 x 16, centred at (8, 8): its left half red, its right half green),
// "hand" on "tip" showing region "hand" (8 x 8), "hitbox" on the root showing a bounding box, the square
// (0, 0)-(16, 16), "mesh" on "upper" showing a triangle mesh, "skin" on the root showing a mesh weighted
// half and half over "upper" and "middle", and "empty" showing nothing. Skins: "default", and "red" whose
// "body" is the blue region "body_red". Both skins have an attachment "alt" for slot "hand".
//
// Animations: "walk" (1 s): "upper" turns 0 -> 90 (linear), "middle" moves (0, 0) -> (10, 0) (stepped),
// "tip" scales 1 -> 2 (bezier 0.25, 0, 0.75, 1), "body" fades white -> black (linear), "hand" shows
// nothing from 0.5 s, "body" is drawn after "hand" from 0.5 s, and the event "step" fires at 0.25 s.
// "still" (0 s): "upper" turned 0. "turn" (0.5 s): "upper" turned 60. "empty": no keys, so no length.
#pragma once

#include <cstdint>
#include <string>

#include "tools/gamebuilder/GameBuilder.h"

namespace test {

constexpr uint32_t kSkeletonRed = 0xFFFF0000, kSkeletonGreen = 0xFF00FF00, kSkeletonBlue = 0xFF0000FF;

std::string SkeletonFixtureJson();
std::string SkeletonFixtureAtlas();
std::vector<uint8_t> SkeletonFixturePage();
// The block of a sprite entry holding the skeleton (page size 64 x 32).
gamebuilder::SkeletonBlock SkeletonFixtureBlock();
// A precise skeletal sprite named name holding the skeleton, its origin and box as a 32 x 32 sprite's.
gamebuilder::Sprite SkeletonFixtureSprite(const std::string& name);

}  // namespace test
