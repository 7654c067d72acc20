// The checks the physics library would stop the program for, made before it is called. The library's own
// checks end the process; here a value that would fail one is not passed on (a setter keeps the old value,
// a creation the library's default) and, in debug mode, the failure is reported with the check's text.
#pragma once

#include <box2d/box2d.h>

#include <cmath>
#include <cstdint>

// Debug mode: failed checks are reported as run-time errors (not fatal) from now on.
void Physics_EnableAssertReport();
// The report of one check: nothing when the condition holds, or while reporting is off.
void Physics_AssertReport(bool condition, const char* expression);
// Whether reporting is on (tests switch it back off).
extern bool g_PhysicsAssertReport;

// The check: reports a failure and answers the condition.
inline bool Physics_Check(bool condition, const char* expression) {
  if (!condition) Physics_AssertReport(false, expression);
  return condition;
}

inline bool Physics_Finite(float x) { return std::isfinite(x); }
inline bool Physics_Finite(const b2Vec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
// A value the library takes as a non-negative finite amount (damping, a joint's maximum force).
inline bool Physics_CheckAmount(float x, const char* expression) {
  return Physics_Check(std::isfinite(x) && x >= 0.0f, expression);
}

// Whether the library accepts these points as a polygon: 3 to 8 finite points, of which at least three lie
// apart once points closer than half the library's linear slop are merged, whose convex hull has three or
// more corners, edges of some length and an area. The library takes a failing set for a 2 x 2 metre box;
// failed names the check it would have failed.
bool Physics_PolygonIsSound(const b2Vec2* points, int32_t count, const char** failed);
