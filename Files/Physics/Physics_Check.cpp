// The physics checks and their report.
#include "Files/Physics/Physics_Check.h"

#include <string>

#include "Files/Code/Code_Error.h"

bool g_PhysicsAssertReport = false;

namespace {

// Nothing in the runner ever gives the report a context, so it stays empty.
char g_AssertContext[512] = "";

}  // namespace

void Physics_EnableAssertReport() {
  g_PhysicsAssertReport = true;
  g_AssertContext[0] = '\0';
}

void Physics_AssertReport(bool condition, const char* expression) {
  if (condition || !g_PhysicsAssertReport) return;
  std::string text = std::string(expression != nullptr ? expression : "") + " " + g_AssertContext;
  Error_Runtime(text.c_str(), false);
}

bool Physics_PolygonIsSound(const b2Vec2* points, int32_t count, const char** failed) {
  auto fail = [failed](const char* expression) {
    *failed = expression;
    return false;
  };
  if (count < 3 || count > b2_maxPolygonVertices) return fail("3 <= count && count <= b2_maxPolygonVertices");
  for (int32_t i = 0; i < count; ++i)
    if (!Physics_Finite(points[i])) return fail("vertices[i].IsValid()");

  // Points closer than this are one point to the library.
  constexpr float kWeld = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
  b2Vec2 ps[b2_maxPolygonVertices];
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    bool unique = true;
    for (int32_t j = 0; j < n && unique; ++j) unique = b2DistanceSquared(points[i], ps[j]) >= kWeld;
    if (unique) ps[n++] = points[i];
  }
  if (n < 3) return fail("false");

  // The hull, wrapped as the library wraps it: from the right-most point (the lowest of equals), always
  // to the point that leaves every other on its left, the farther one of collinear points.
  int32_t i0 = 0;
  for (int32_t i = 1; i < n; ++i)
    if (ps[i].x > ps[i0].x || (ps[i].x == ps[i0].x && ps[i].y < ps[i0].y)) i0 = i;
  int32_t hull[b2_maxPolygonVertices];
  int32_t m = 0;
  for (int32_t ih = i0;;) {
    if (m == b2_maxPolygonVertices) return fail("m < b2_maxPolygonVertices");
    hull[m] = ih;
    int32_t ie = 0;
    for (int32_t j = 1; j < n; ++j) {
      if (ie == ih) {
        ie = j;
        continue;
      }
      b2Vec2 r = ps[ie] - ps[hull[m]];
      b2Vec2 v = ps[j] - ps[hull[m]];
      float c = b2Cross(r, v);
      if (c < 0.0f || (c == 0.0f && v.LengthSquared() > r.LengthSquared())) ie = j;
    }
    ++m;
    ih = ie;
    if (ie == i0) break;
  }
  if (m < 3) return fail("false");

  for (int32_t i = 0; i < m; ++i) {
    b2Vec2 edge = ps[hull[(i + 1) % m]] - ps[hull[i]];
    if (!(edge.LengthSquared() > b2_epsilon * b2_epsilon))
      return fail("edge.LengthSquared() > b2_epsilon * b2_epsilon");
  }
  // The area as the library sums it: triangles from the first corner.
  float area = 0.0f;
  b2Vec2 s = ps[hull[0]];
  for (int32_t i = 0; i < m; ++i) {
    b2Vec2 e1 = ps[hull[i]] - s;
    b2Vec2 e2 = ps[hull[(i + 1) % m]] - s;
    area += 0.5f * b2Cross(e1, e2);
  }
  if (!(area > b2_epsilon)) return fail("area > b2_epsilon");
  return true;
}
