// The physics debug views: the world's, drawn by the library through the renderer's callbacks (and the
// liquid particles after it), and one body's shapes and joints.
#include "Files/Physics/PhysicsDebugRender.h"

#include <cmath>

#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Physics/PhysicsJoint_Class.h"
#include "Files/Physics/PhysicsObject_Class.h"
#include "Files/Physics/PhysicsWorld_Class.h"

namespace {

constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000;  // script colours 0xBBGGRR
constexpr float kAxisLength = 0.4f;                      // metres

uint8_t Component(float c) { return static_cast<uint8_t>(static_cast<int64_t>(std::trunc(c * 256.0f)) & 0xFF); }

void SetColour(const b2Color& colour) {
  // Colours come from the library, always within 0..1.
  GR_Draw_SetColour(GR_MakeColourRGB(Component(colour.r), Component(colour.g), Component(colour.b)));
}

}  // namespace

float CPhysicsDebugRender::Factor() const { return 1.0f / m_world->m_scale; }

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) {
  SetColour(colour);
  float k = Factor();
  for (int32 i = 0; i < count; ++i) {
    const b2Vec2& a = vertices[i];
    const b2Vec2& b = vertices[(i + 1) % count];
    GR_Draw_Line(a.x * k, a.y * k, b.x * k, b.y * k);
  }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) {
  SetColour(colour);
  float k = Factor();
  for (int32 i = 1; i + 1 < count; ++i)
    GR_Draw_Triangle(vertices[0].x * k, vertices[0].y * k, vertices[i].x * k, vertices[i].y * k,
                     vertices[i + 1].x * k, vertices[i + 1].y * k, 0);
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) {
  SetColour(colour);
  float k = Factor();
  GR_Draw_Ellipse((centre.x - radius) * k, (centre.y - radius) * k, (centre.x + radius) * k, (centre.y + radius) * k,
                  1);
}

void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2&, const b2Color& colour) {
  SetColour(colour);
  float k = Factor();
  GR_Draw_Ellipse((centre.x - radius) * k, (centre.y - radius) * k, (centre.x + radius) * k, (centre.y + radius) * k,
                  0);
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) {
  SetColour(colour);
  float k = Factor();
  GR_Draw_Line(p1.x * k, p1.y * k, p2.x * k, p2.y * k);
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& transform) {
  float k = Factor();
  b2Vec2 p = transform.p;
  b2Vec2 x = p + kAxisLength * transform.q.GetXAxis();
  b2Vec2 y = p + kAxisLength * transform.q.GetYAxis();
  GR_Draw_SetColour(kRed);
  GR_Draw_Line(p.x * k, p.y * k, x.x * k, x.y * k);
  GR_Draw_SetColour(kBlue);
  GR_Draw_Line(p.x * k, p.y * k, y.x * k, y.y * k);
}

void CPhysicsDebugRender::DrawPoint(const b2Vec2&, float, const b2Color&) {}

void CPhysicsDebugRender::DrawParticles(const b2Vec2* centres, float radius, const PhysicsParticleColour* colours,
                                        int32_t count) {
  float k = Factor();
  for (int32_t i = 0; i < count; ++i) {
    GR_Draw_SetColour(GR_MakeColourRGB(colours[i].r, colours[i].g, colours[i].b));
    GR_Draw_Ellipse((centres[i].x - radius) * k, (centres[i].y - radius) * k, (centres[i].x + radius) * k,
                    (centres[i].y + radius) * k, 1);
  }
}

void CPhysicsWorld::DrawDebug(int32_t flags) {
  uint32 library = 0;
  if (flags & kPhysicsDebugShapes) library |= b2Draw::e_shapeBit;
  if (flags & kPhysicsDebugJoints) library |= b2Draw::e_jointBit;
  if (flags & kPhysicsDebugCentres) library |= b2Draw::e_centerOfMassBit;
  if (flags & kPhysicsDebugBoxes) library |= b2Draw::e_aabbBit;
  if (flags & kPhysicsDebugPairs) library |= b2Draw::e_pairBit;
  m_debugRender.SetFlags(library);
  m_world->DebugDraw();
  // The shapes include the liquid's particles, which live beside the library.
  if (flags & kPhysicsDebugShapes)
    m_debugRender.DrawParticles(m_particles.Positions(), m_particles.radius, m_particles.Colours(), m_particles.Count());
  m_debugRender.SetFlags(0);
}

void CPhysicsObject::DrawDebug(float k) const {
  if (m_body == nullptr) return;
  const b2Transform& xf = m_body->GetTransform();
  b2Vec2 at = k * xf.p;
  for (const b2Fixture* fixture = m_body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
    const b2Shape* shape = fixture->GetShape();
    if (shape->GetType() == b2Shape::e_circle) {
      // Round the body's position, wherever the circle sits on the body.
      float r = shape->m_radius * k;
      GR_Draw_Ellipse(at.x - r, at.y - r, at.x + r, at.y + r, 1);
    } else if (shape->GetType() == b2Shape::e_polygon) {
      const auto* polygon = static_cast<const b2PolygonShape*>(shape);
      for (int32 i = 0; i < polygon->m_count; ++i) {
        b2Vec2 a = k * b2Mul(xf, polygon->m_vertices[i]);
        b2Vec2 b = k * b2Mul(xf, polygon->m_vertices[(i + 1) % polygon->m_count]);
        GR_Draw_Line(a.x, a.y, b.x, b.y);
      }
    }
  }
  for (b2JointEdge* edge = m_body->GetJointList(); edge != nullptr; edge = edge->next) {
    b2Joint* joint = edge->joint;
    b2Vec2 a = k * joint->GetAnchorA();
    switch (joint->GetType()) {
      case e_revoluteJoint:
        // A cross of 2 pixels each way.
        GR_Draw_Line(a.x - 2, a.y - 2, a.x + 2, a.y + 2);
        GR_Draw_Line(a.x - 2, a.y + 2, a.x + 2, a.y - 2);
        break;
      case e_prismaticJoint:
        GR_Draw_Line(a.x, a.y, at.x, at.y);
        break;
      case e_distanceJoint: {
        // Ropes are distance joints to the library; they are not drawn.
        const CPhysicsJoint* record = CPhysicsJoint::Of(joint);
        if (record != nullptr && record->Kind() == PhysicsJointKind::Rope) break;
        b2Vec2 b = k * joint->GetAnchorB();
        GR_Draw_Line(a.x, a.y, b.x, b.y);
        break;
      }
      case e_pulleyJoint: {
        const auto* pulley = static_cast<const b2PulleyJoint*>(joint);
        b2Vec2 groundA = k * pulley->GetGroundAnchorA(), groundB = k * pulley->GetGroundAnchorB();
        if (joint->GetBodyA() == m_body) {
          GR_Draw_Line(a.x, a.y, groundA.x, groundA.y);
        } else {
          b2Vec2 b = k * joint->GetAnchorB();
          GR_Draw_Line(b.x, b.y, groundB.x, groundB.y);
        }
        GR_Draw_Line(groundA.x, groundA.y, groundB.x, groundB.y);
        break;
      }
      default:
        break;
    }
  }
}
