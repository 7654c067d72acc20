// Fixture definitions, their shapes and the process-wide table.
#include "Files/Physics/PhysicsFixture_Class.h"

#include <map>
#include <memory>
#include <string>

#include "Files/Code/Code_Error.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Physics/Physics_Check.h"

namespace {

// Ids are never reused, not even across game restarts.
int32_t g_NextFixtureId = 1;
// Built on the first call, so it is ready whatever the order in which static objects are
// initialised. The map owns each definition.
std::map<int32_t, std::unique_ptr<CPhysicsFixture>>& Table() {
  static std::map<int32_t, std::unique_ptr<CPhysicsFixture>> table;
  return table;
}

// The instance may be null; the object index is then looked up as -1.
void ReportTooFew(const char* kind, const CInstance* instance) {
  std::string text = std::string("Too few vertices in ") + kind + " shape fixture for " +
                     Object_GetName(instance != nullptr ? instance->i_objindex : -1);
  Error_Runtime(text.c_str(), true);
}

}  // namespace

// The definition stays owned by the table: the returned pointer must not be deleted by the caller
// and holds only until PhysicsFixture_Delete gets the same id.
CPhysicsFixture* PhysicsFixture_Create() {
  int32_t id = g_NextFixtureId++;
  auto& slot = Table()[id];
  slot = std::make_unique<CPhysicsFixture>(id);
  return slot.get();
}

CPhysicsFixture* PhysicsFixture_Find(int32_t id) {
  auto found = Table().find(id);
  return found != Table().end() ? found->second.get() : nullptr;
}

// Destroys the definition, so pointers to it from Create or Find dangle afterwards. An unknown or
// already deleted id gives false.
bool PhysicsFixture_Delete(int32_t id) { return Table().erase(id) != 0; }

// Each shape setter starts here, so points of an earlier shape never leak into the next. Radius,
// half sizes and the loop flag keep their old values, which matter only once their kind is set
// again.
void CPhysicsFixture::DropShape() {
  m_kind = PhysicsShapeKind::None;
  m_points.clear();
  m_points.shrink_to_fit();
}

void CPhysicsFixture::SetCircleShape(float radius) {
  DropShape();
  m_kind = PhysicsShapeKind::Circle;
  m_radius = radius;
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight) {
  DropShape();
  m_kind = PhysicsShapeKind::Box;
  m_halfWidth = halfWidth;
  m_halfHeight = halfHeight;
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2) {
  DropShape();
  m_kind = PhysicsShapeKind::Edge;
  // FinishShape reads exactly these two entries without checking the count; AddPoint refuses to
  // add to an edge.
  m_points = {b2Vec2(x1, y1), b2Vec2(x2, y2)};
}

void CPhysicsFixture::SetPolygonShape() {
  DropShape();
  m_kind = PhysicsShapeKind::Polygon;
  m_points.reserve(kPhysicsPolygonMaxPoints);
}

void CPhysicsFixture::SetChainShape(bool loop) {
  DropShape();
  m_kind = PhysicsShapeKind::Chain;
  m_loop = loop;
  m_points.reserve(kPhysicsPolygonMaxPoints);
}

// Only polygons and chains take points. For a polygon the result is that of the check over all its
// points, the new one included.
bool CPhysicsFixture::AddPoint(float x, float y) {
  if (m_kind == PhysicsShapeKind::Polygon) {
    if (m_points.size() >= kPhysicsPolygonMaxPoints) return false;
    m_points.emplace_back(x, y);
    return ValidatePolygon();
  }
  if (m_kind == PhysicsShapeKind::Chain) {
    // Grows by half once the reserved room is used up; unlike a polygon, a chain has no upper
    // limit.
    if (m_points.size() == m_points.capacity()) m_points.reserve(m_points.size() * 3 / 2);
    m_points.emplace_back(x, y);
    return true;
  }
  return false;
}

// Every other point must lie strictly on the positive side of each edge. For (0,0), (1,0), (1,1)
// the first edge gives 1 * 1 - 0 * 1 = 1 and passes; in the order (0,0), (1,1), (1,0) it gives 1 *
// 0 - 1 * 1 = -1 and fails. Points in line with an edge or repeated give 0 and fail too.
bool CPhysicsFixture::ValidatePolygon() const {
  size_t n = m_points.size();
  // The first two points enclose nothing yet, so they pass; FinishShape refuses a polygon that
  // never gets a third.
  if (n < 3) return true;
  for (size_t i = 0; i < n; ++i) {
    const b2Vec2& a = m_points[i];
    const b2Vec2& b = m_points[(i + 1) % n];
    for (size_t j = 0; j < n; ++j) {
      if (j == i || j == (i + 1) % n) continue;
      const b2Vec2& p = m_points[j];
      float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
      if (cross <= 0) {
        std::string text =
            "ERROR: The polygon shape for fixture " + std::to_string(m_id) + " is concave or ordered anti-clockwise";
        Error_Runtime(text.c_str(), false);
        return false;
      }
    }
  }
  return true;
}

// Circles, boxes and polygons come back through single, which points into shapes itself, so shapes
// must outlive its use; edges and chains fill the edges list. False means too few points; a
// definition without a shape succeeds with both left empty.
bool CPhysicsFixture::FinishShape(const CInstance* instance, PhysicsShapes* shapes) const {
  shapes->single = nullptr;
  shapes->edges.clear();
  switch (m_kind) {
    case PhysicsShapeKind::None:
      return true;
    case PhysicsShapeKind::Circle:
      shapes->circle.m_p.SetZero();
      shapes->circle.m_radius = Physics_Check(Physics_Finite(m_radius), "b2IsValid(radius)") ? m_radius : 0.0f;
      shapes->single = &shapes->circle;
      return true;
    case PhysicsShapeKind::Box:
    case PhysicsShapeKind::Polygon: {
      b2Vec2 corners[4] = {{-m_halfWidth, -m_halfHeight},
                           {m_halfWidth, -m_halfHeight},
                           {m_halfWidth, m_halfHeight},
                           {-m_halfWidth, m_halfHeight}};
      const b2Vec2* points = corners;
      int32_t count = 4;
      if (m_kind == PhysicsShapeKind::Polygon) {
        if (m_points.size() <= 2) {
          ReportTooFew("polygon", instance);
          return false;
        }
        points = m_points.data();
        count = static_cast<int32_t>(m_points.size());
      }
      // A box whose sides are not both longer than nothing has its normals facing inward.
      const char* failed = nullptr;
      bool sound = Physics_PolygonIsSound(points, count, &failed);
      // Two negative half sizes turn the corners by half a circle and keep their winding, so the
      // signs are tested separately.
      if (sound && m_kind == PhysicsShapeKind::Box && !(m_halfWidth > 0 && m_halfHeight > 0)) {
        sound = false;
        failed = "area > b2_epsilon";
      }
      if (!sound) {
        Physics_AssertReport(false, failed);
        shapes->polygon.SetAsBox(1.0f, 1.0f);
      } else if (m_kind == PhysicsShapeKind::Box) {
        shapes->polygon.SetAsBox(m_halfWidth, m_halfHeight);
      } else {
        shapes->polygon.Set(points, count);
      }
      shapes->single = &shapes->polygon;
      return true;
    }
    case PhysicsShapeKind::Edge: {
      // An edge of numbers that are not finite stays the library's own edge, of no length at the origin.
      shapes->edges.emplace_back();
      if (Physics_Check(Physics_Finite(m_points[0]) && Physics_Finite(m_points[1]), "v1.IsValid() && v2.IsValid()"))
        shapes->edges.back().SetTwoSided(m_points[0], m_points[1]);
      return true;
    }
    case PhysicsShapeKind::Chain: {
      size_t least = m_loop ? 3 : 2;
      if (m_points.size() < least) {
        ReportTooFew("chain", instance);
        return false;
      }
      // The library refuses a chain whose neighbouring points lie closer than its linear slop: such a
      // point is left out, as are points that are not numbers.
      std::vector<b2Vec2> kept;
      kept.reserve(m_points.size());
      for (const b2Vec2& p : m_points) {
        if (!Physics_Check(Physics_Finite(p), "vertices[i].IsValid()")) continue;
        // Compared with the last point kept, not the last one given: at 0, 0.6 and 1.2 slops along
        // a line, the second is dropped and the third stays.
        if (!kept.empty() && !Physics_Check(b2DistanceSquared(kept.back(), p) > b2_linearSlop * b2_linearSlop,
                                            "b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop"))
          continue;
        kept.push_back(p);
      }
      // A loop also has an edge from its last point back to its first, which the walk above has
      // not measured.
      if (m_loop && kept.size() >= 2 &&
          !Physics_Check(b2DistanceSquared(kept.back(), kept.front()) > b2_linearSlop * b2_linearSlop,
                         "b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop"))
        kept.pop_back();
      // Counted again, since the filtering may have removed points that the first count included.
      if (kept.size() < least) {
        ReportTooFew("chain", instance);
        return false;
      }
      // Four kept points give four edges in a loop, the last from point 3 to point 0, and three in
      // an open chain, where the modulo never wraps.
      size_t segments = m_loop ? kept.size() : kept.size() - 1;
      for (size_t i = 0; i < segments; ++i) {
        shapes->edges.emplace_back();
        shapes->edges.back().SetTwoSided(kept[i], kept[(i + 1) % kept.size()]);
      }
      return true;
    }
  }
  return true;
}
