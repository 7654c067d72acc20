// The physics debug views: the world's, its shapes, particles and joints walked here and its bounding boxes
// and centres of mass by the library, all through the renderer's callbacks; and one body's shapes and
// joints.
#include "Files/Physics/PhysicsDebugRender.h"

#include <cmath>
#include <vector>

#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Physics/PhysicsJoint_Class.h"
#include "Files/Physics/PhysicsObject_Class.h"
#include "Files/Physics/PhysicsWorld_Class.h"

namespace {

constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000;  // script colours 0xBBGGRR
constexpr float kAxisLength = 0.4f;                      // metres

// The shapes' colours by their body's state, and the one colour of every joint.
const b2Color kDisabledColour(0.5f, 0.5f, 0.3f);
const b2Color kStaticColour(0.5f, 0.9f, 0.5f);
const b2Color kKinematicColour(0.5f, 0.5f, 0.9f);
const b2Color kAsleepColour(0.6f, 0.6f, 0.6f);
const b2Color kAwakeColour(0.9f, 0.7f, 0.7f);
const b2Color kJointColour(0.5f, 0.8f, 0.8f);
constexpr float kChainVertexRadius = 0.05f;  // metres

uint8_t Component(float c) { return static_cast<uint8_t>(static_cast<int64_t>(std::trunc(c * 256.0f)) & 0xFF); }

void SetColour(const b2Color& colour) {
  // Colours come from the library, always within 0..1.
  GR_Draw_SetColour(GR_MakeColourRGB(Component(colour.r), Component(colour.g), Component(colour.b)));
}

const b2Color& BodyColour(const b2Body& body) {
  if (!body.IsEnabled()) return kDisabledColour;
  if (body.GetType() == b2_staticBody) return kStaticColour;
  if (body.GetType() == b2_kinematicBody) return kKinematicColour;
  return body.IsAwake() ? kAwakeColour : kAsleepColour;
}

// Each segment, then a small ring at its first vertex.
void DrawChain(b2Draw* draw, const b2Vec2* vertices, int32 count, const b2Color& colour) {
  for (int32 i = 0; i + 1 < count; ++i) {
    draw->DrawSegment(vertices[i], vertices[i + 1], colour);
    draw->DrawCircle(vertices[i], kChainVertexRadius, colour);
  }
}

// Filled circles and polygons, edges as segments and chains as segments with rings; a chain bound from a
// script is drawn whole where its edges sit in the fixture list.
void DrawBodyShapes(b2Draw* draw, const b2Body& body) {
  const b2Transform& xf = body.GetTransform();
  const b2Color& colour = BodyColour(body);
  for (const b2Fixture* fixture = body.GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
    const b2Shape* shape = fixture->GetShape();
    switch (shape->GetType()) {
      case b2Shape::e_circle: {
        const auto* circle = static_cast<const b2CircleShape*>(shape);
        draw->DrawSolidCircle(b2Mul(xf, circle->m_p), circle->m_radius, b2Mul(xf.q, b2Vec2(1, 0)), colour);
        break;
      }
      case b2Shape::e_polygon: {
        const auto* polygon = static_cast<const b2PolygonShape*>(shape);
        b2Vec2 vertices[b2_maxPolygonVertices];
        for (int32 i = 0; i < polygon->m_count; ++i) vertices[i] = b2Mul(xf, polygon->m_vertices[i]);
        draw->DrawSolidPolygon(vertices, polygon->m_count, colour);
        break;
      }
      case b2Shape::e_edge: {
        const PhysicsBinding* binding = PhysicsBinding::Of(fixture);
        if (binding == nullptr || !binding->chain) {
          const auto* edge = static_cast<const b2EdgeShape*>(shape);
          draw->DrawSegment(b2Mul(xf, edge->m_vertex1), b2Mul(xf, edge->m_vertex2), colour);
          break;
        }
        // The library puts each new fixture first: the chain's last edge comes first, the others follow.
        if (fixture != binding->fixtures.back()) break;
        std::vector<b2Vec2> vertices;
        for (const b2Fixture* part : binding->fixtures) {
          const auto* edge = static_cast<const b2EdgeShape*>(part->GetShape());
          vertices.push_back(b2Mul(xf, edge->m_vertex1));
        }
        vertices.push_back(b2Mul(xf, static_cast<const b2EdgeShape*>(binding->fixtures.back()->GetShape())->m_vertex2));
        DrawChain(draw, vertices.data(), static_cast<int32>(vertices.size()), colour);
        break;
      }
      case b2Shape::e_chain: {
        const auto* chain = static_cast<const b2ChainShape*>(shape);
        std::vector<b2Vec2> vertices;
        for (int32 i = 0; i < chain->m_count; ++i) vertices.push_back(b2Mul(xf, chain->m_vertices[i]));
        DrawChain(draw, vertices.data(), chain->m_count, colour);
        break;
      }
      default:
        break;
    }
  }
}

// A distance joint as the line between its anchors, a pulley as its two ropes and the line between its
// ground anchors, any other joint (ropes too) from body A's origin to its anchor, across to the other
// anchor and on to body B's origin.
void DrawJoint(b2Draw* draw, b2Joint& joint) {
  b2Vec2 x1 = joint.GetBodyA()->GetTransform().p, x2 = joint.GetBodyB()->GetTransform().p;
  b2Vec2 p1 = joint.GetAnchorA(), p2 = joint.GetAnchorB();
  const CPhysicsJoint* record = CPhysicsJoint::Of(&joint);
  bool rope = record != nullptr && record->Kind() == PhysicsJointKind::Rope;
  if (joint.GetType() == e_distanceJoint && !rope) {
    draw->DrawSegment(p1, p2, kJointColour);
  } else if (joint.GetType() == e_pulleyJoint) {
    const auto& pulley = static_cast<const b2PulleyJoint&>(joint);
    b2Vec2 s1 = pulley.GetGroundAnchorA(), s2 = pulley.GetGroundAnchorB();
    draw->DrawSegment(s1, p1, kJointColour);
    draw->DrawSegment(s2, p2, kJointColour);
    draw->DrawSegment(s1, s2, kJointColour);
  } else if (joint.GetType() != e_mouseJoint) {
    draw->DrawSegment(x1, p1, kJointColour);
    draw->DrawSegment(p1, p2, kJointColour);
    draw->DrawSegment(x2, p2, kJointColour);
  }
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
  // Shapes, particles and joints are walked here: the library's own walk draws contact pairs, joints in
  // kind colours with a ring round revolute ones, and no mark at a chain's vertices. Bounding boxes and
  // centres of mass it draws as wanted, after them.
  if (flags & kPhysicsDebugShapes) {
    for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext())
      DrawBodyShapes(&m_debugRender, *body);
    m_debugRender.DrawParticles(m_particles.Positions(), m_particles.radius, m_particles.Colours(),
                                m_particles.Count());
  }
  if (flags & kPhysicsDebugJoints)
    for (b2Joint* joint = m_world->GetJointList(); joint != nullptr; joint = joint->GetNext())
      DrawJoint(&m_debugRender, *joint);
  uint32 library = 0;
  if (flags & kPhysicsDebugBoxes) library |= b2Draw::e_aabbBit;
  if (flags & kPhysicsDebugCentres) library |= b2Draw::e_centerOfMassBit;
  if (library == 0) return;
  m_debugRender.SetFlags(library);
  m_world->DebugDraw();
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
