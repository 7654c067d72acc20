// The physics debug views drawn with the ordinary drawing primitives in room pixels: the world's view,
// drawn through CPhysicsDebugRender's callbacks, and one body's view (CPhysicsObject::DrawDebug) in the
// current draw colour.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

class CPhysicsWorld;
struct PhysicsParticleColour;

// The script's debug flags.
constexpr int32_t kPhysicsDebugShapes = 1;
constexpr int32_t kPhysicsDebugJoints = 2;
constexpr int32_t kPhysicsDebugCentres = 4;
constexpr int32_t kPhysicsDebugBoxes = 8;
constexpr int32_t kPhysicsDebugPairs = 64;  // draws nothing
// 16 (oriented boxes) and 32 (core shapes) turn nothing on.

// Turns the library's drawing callbacks into lines, triangles and ellipses in pixels (metres x 1 / scale).
// A library colour becomes the draw colour (each component x 256, truncated, its low 8 bits: 1.0 comes out
// as 0), which stays set afterwards; the draw alpha is left alone.
class CPhysicsDebugRender final : public b2Draw {
 public:
  explicit CPhysicsDebugRender(const CPhysicsWorld* world) : m_world(world) {}

  void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
  void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
  void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
  // The axis is not drawn.
  void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
  void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
  // 0.4 metres along the x axis in red, then along the y axis in blue.
  void DrawTransform(const b2Transform& transform) override;
  // Points are not drawn.
  void DrawPoint(const b2Vec2& point, float size, const b2Color& colour) override;
  // Each particle as an outlined circle in its own colour.
  void DrawParticles(const b2Vec2* centres, float radius, const PhysicsParticleColour* colours, int32_t count);

 private:
  float Factor() const;
  const CPhysicsWorld* m_world;
};
