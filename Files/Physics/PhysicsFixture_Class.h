// Fixture definitions: reusable templates of one shape with its material and body settings, kept for the
// whole process under ids that are never reused. Binding one to an instance (CPhysicsWorld::BindFixture)
// makes library fixtures from it on the instance's body.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

struct CInstance;

enum class PhysicsShapeKind { None, Circle, Box, Edge, Polygon, Chain };

constexpr int32_t kPhysicsPolygonMaxPoints = 8;

// The library shapes one binding makes: one shape, or one two-sided edge per segment of a chain.
struct PhysicsShapes {
  b2CircleShape circle;
  b2PolygonShape polygon;
  std::vector<b2EdgeShape> edges;
  const b2Shape* single = nullptr;  // the circle, the polygon or null for edges
};

class CPhysicsFixture {
 public:
  explicit CPhysicsFixture(int32_t id) : m_id(id) {}

  int32_t Id() const { return m_id; }
  PhysicsShapeKind Kind() const { return m_kind; }
  const std::vector<b2Vec2>& Points() const { return m_points; }

  // The shape setters (metres); each drops the shape and points held before.
  void SetCircleShape(float radius);
  void SetBoxShape(float halfWidth, float halfHeight);
  void SetEdgeShape(float x1, float y1, float x2, float y2);
  void SetPolygonShape();
  void SetChainShape(bool loop);
  // A polygon takes up to 8 points, each checked with the ones before (the point stays even when the
  // check fails); a chain takes any number. False when the point is refused or the polygon fails.
  bool AddPoint(float x, float y);
  // Whether the polygon's points follow each other clockwise on screen with no point on or beyond an
  // edge's line; reports the fixture when they do not.
  bool ValidatePolygon() const;
  // The library shapes for a binding to instance. False after the fatal report of a polygon or chain of
  // too few points. Figures the library would refuse are reported and replaced as the library replaces
  // them (a polygon becomes a 2 x 2 metre box); chain points too close to the one before are left out.
  bool FinishShape(const CInstance* instance, PhysicsShapes* shapes) const;

  float linearDamping = 0;
  float angularDamping = 0;
  uint8_t awake = 1;
  uint8_t kinematic = 0;
  float friction = 0.2f;
  float restitution = 0;
  float density = 0;
  uint8_t sensor = 0;
  // The collision words the last binding gave the fixtures (the definition keeps them).
  uint32_t category = 1;
  uint32_t mask = 0xFFFF;
  int16_t group = 0;

 private:
  void DropShape();

  int32_t m_id;
  PhysicsShapeKind m_kind = PhysicsShapeKind::None;
  float m_radius = 0;
  float m_halfWidth = 0, m_halfHeight = 0;
  bool m_loop = false;
  std::vector<b2Vec2> m_points;
};

// The process-wide table: the first definition gets id 1, each later one the next number.
CPhysicsFixture* PhysicsFixture_Create();
CPhysicsFixture* PhysicsFixture_Find(int32_t id);  // null when there is none
bool PhysicsFixture_Delete(int32_t id);
