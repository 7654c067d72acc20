// The world's particle operations: script arguments in pixels, pixels per second and degrees turned into
// the particle system's metres and radians and back, the pending group definition with its shape, the
// export of particle records into buffers, and drawing the particles as sprite quads.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Physics/Physics_Check.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Convert.h"

namespace {

constexpr int32_t kTriangleList = 4;
constexpr float kDegreesToRadians = kPhysicsPi / 180.0f;

// Fields of a particle record, in the order they are written.
constexpr int32_t kFieldFlags = 1, kFieldPosition = 2, kFieldVelocity = 4, kFieldColour = 8, kFieldCategory = 16;

// A script colour 0xBBGGRR and the integer part of alpha x 255, kept to its low 8 bits.
PhysicsParticleColour ColourOf(int32_t colour, float alpha) {
  PhysicsParticleColour c;
  // The lowest byte is red, so 0x0000FF is pure red and 0xFF0000 pure blue.
  c.r = static_cast<uint8_t>(colour & 0xFF);
  c.g = static_cast<uint8_t>((colour >> 8) & 0xFF);
  c.b = static_cast<uint8_t>((colour >> 16) & 0xFF);
  // The fraction is dropped, not rounded: an alpha of 0.5 gives 127.5 and is stored as 127, and
  // 1.0 gives 255.
  c.a = static_cast<uint8_t>(Real_TruncInt64(static_cast<double>(alpha) * 255.0) & 0xFF);
  return c;
}

// Red and blue change places against the script's order: a script colour of 0x0000FF with alpha 1
// comes out as 0xFFFF0000. Each byte is widened to unsigned before its shift, so that alpha never
// lands in the sign bit of an int.
uint32_t ARGB(const PhysicsParticleColour& c) {
  return static_cast<uint32_t>(c.a) << 24 | static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
}

// A polygon of the points when the library would take it as one; reported (in debug mode) otherwise.
bool MakePolygon(const b2Vec2* points, int32_t count, b2PolygonShape* polygon) {
  const char* failed = nullptr;
  // The points are tested before Set because the library asserts on points it cannot make a
  // polygon of. Callers may use the shape only when the result is true.
  if (!Physics_PolygonIsSound(points, count, &failed)) return Physics_Check(false, failed);
  polygon->Set(points, count);
  return true;
}

}  // namespace

// Single particles and regions.

int32_t CPhysicsWorld::CreateParticle(uint32_t flags, float x, float y, float vx, float vy, int32_t colour, float alpha,
                                      int32_t category) {
  PhysicsParticleDef def;
  def.flags = flags;
  // m_scale is metres per pixel: at a scale of 0.1, x = 50 becomes 5 metres. Velocities take the
  // same factor, as seconds are the same on both sides.
  def.position.Set(x * m_scale, y * m_scale);
  def.velocity.Set(vx * m_scale, vy * m_scale);
  def.colour = ColourOf(colour, alpha);
  def.category = category;
  // The test comes after the scaling, so a product that has left the range of a float is caught as
  // well as a bad argument. On failure the particle system is not touched.
  if (!Physics_Check(Physics_Finite(def.position) && Physics_Finite(def.velocity), "def.position.IsValid()"))
    return -1;
  return m_particles.CreateParticle(def);
}

void CPhysicsWorld::DeleteParticle(int32_t index) { m_particles.DestroyParticle(index); }

void CPhysicsWorld::DeleteParticlesInCircle(float x, float y, float radius) {
  b2CircleShape circle;
  circle.m_radius = radius * m_scale;
  // The circle is centred on its own origin and the transform carries it to its place, so the
  // shape itself needs only the scaled radius.
  m_particles.DestroyParticlesInShape(circle, b2Transform(b2Vec2(x * m_scale, y * m_scale), b2Rot(0)));
}

void CPhysicsWorld::DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight) {
  b2PolygonShape box;
  // SetAsBox takes half sizes: a halfWidth of 16 clears 32 pixels across, centred on x.
  box.SetAsBox(halfWidth * m_scale, halfHeight * m_scale);
  m_particles.DestroyParticlesInShape(box, b2Transform(b2Vec2(x * m_scale, y * m_scale), b2Rot(0)));
}

void CPhysicsWorld::DeleteParticlesInPolygon(const b2Vec2* points, int32_t count) {
  b2Vec2 scaled[kPhysicsPolygonMaxPoints];
  // Points past the limit are ignored, which keeps the copy inside the fixed array.
  int32_t n = std::min(count, kPhysicsPolygonMaxPoints);
  for (int32_t i = 0; i < n; ++i) scaled[i] = m_scale * points[i];
  // A polygon without area holds no particles.
  b2PolygonShape polygon;
  // The points are already world positions, hence the transform that neither moves nor turns them.
  if (MakePolygon(scaled, n, &polygon)) m_particles.DestroyParticlesInShape(polygon, b2Transform(b2Vec2(0, 0), b2Rot(0)));
}

void CPhysicsWorld::SetParticleFlags(int32_t index, uint32_t flags) { m_particles.SetFlags(index, flags); }

void CPhysicsWorld::SetParticleCategoryFlags(int32_t category, uint32_t flags) {
  m_particles.SetCategoryFlags(category, flags);
}

// Groups.

void CPhysicsWorld::BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angleDegrees,
                                       float vx, float vy, float angularVelocityDegrees, int32_t colour, float alpha,
                                       float strength, int32_t category) {
  // This only fills the pending definition; no particle exists until EndParticleGroup. The shape
  // is kept in separate members that are not reset here, so a shape chosen earlier stays until
  // another is set.
  PhysicsParticleGroupDef& d = m_groupDef;
  d.flags = flags;
  d.groupFlags = groupFlags;
  d.position.Set(x * m_scale, y * m_scale);
  // Script angles run counter-clockwise on a y-down screen, where a positive angle in the
  // library's sense runs clockwise, so the sign is turned: 90 degrees becomes minus half pi.
  d.angle = -angleDegrees * kDegreesToRadians;
  d.linearVelocity.Set(vx * m_scale, vy * m_scale);
  // The sign is kept here, and GetParticleGroupAngVel keeps it on the way back too.
  d.angularVelocity = angularVelocityDegrees * kDegreesToRadians;
  d.colour = ColourOf(colour, alpha);
  d.strength = strength;
  d.category = category;
}

void CPhysicsWorld::SetParticleGroupCircle(float radius) {
  m_groupShape = PhysicsShapeKind::Circle;
  // A negative radius counts as its positive size. A radius that is not a number passes through
  // here and is turned down in EndParticleGroup.
  m_groupRadius = std::fabs(radius * m_scale);
}

void CPhysicsWorld::SetParticleGroupBox(float halfWidth, float halfHeight) {
  m_groupShape = PhysicsShapeKind::Box;
  // A half size of exactly 0 is taken as 1 pixel so that the box keeps some area: 0 by 10 gives a
  // box 2 pixels wide and 20 high.
  m_groupHalfSize.Set(m_scale * (halfWidth == 0 ? 1.0f : halfWidth), m_scale * (halfHeight == 0 ? 1.0f : halfHeight));
}

void CPhysicsWorld::SetParticleGroupPolygon() {
  m_groupShape = PhysicsShapeKind::Polygon;
  // Drops the points of an earlier polygon, so this has to be called before the first
  // AddParticleGroupPoint of a new one.
  m_groupPoints.clear();
}

void CPhysicsWorld::AddParticleGroupPoint(float x, float y) {
  // A point is ignored unless a polygon is the shape being built, and once the polygon is full.
  // Points are stored in metres, ready for MakePolygon.
  if (m_groupShape == PhysicsShapeKind::Polygon && m_groupPoints.size() < kPhysicsPolygonMaxPoints)
    m_groupPoints.emplace_back(x * m_scale, y * m_scale);
}

int32_t CPhysicsWorld::EndParticleGroup() {
  // The definition is only read and the shape members are left as they are, so a second call
  // without a new Begin starts from the same values.
  const PhysicsParticleGroupDef& d = m_groupDef;
  if (!Physics_Check(Physics_Finite(d.position) && Physics_Finite(d.angle) && Physics_Finite(d.linearVelocity) &&
                         Physics_Finite(d.angularVelocity),
                     "groupDef.position.IsValid()"))
    return -1;
  // A shape that is not a number, and a polygon without area, hold no particles.
  b2CircleShape circle;
  // Circle and polygon are both declared outside the switch because shape points at one of them
  // until CreateGroup has run. Boxes use the polygon too.
  b2PolygonShape polygon;
  // Stays null when the shape fails its test or none was chosen. CreateGroup is called even then,
  // and its result is what the caller gets.
  const b2Shape* shape = nullptr;
  switch (m_groupShape) {
    case PhysicsShapeKind::Circle:
      circle.m_radius = m_groupRadius;
      if (Physics_Check(Physics_Finite(m_groupRadius), "b2IsValid(radius)")) shape = &circle;
      break;
    case PhysicsShapeKind::Box:
      if (Physics_Check(Physics_Finite(m_groupHalfSize), "halfSize.IsValid()")) {
        polygon.SetAsBox(m_groupHalfSize.x, m_groupHalfSize.y);
        shape = &polygon;
      }
      break;
    case PhysicsShapeKind::Polygon:
      if (MakePolygon(m_groupPoints.data(), static_cast<int32_t>(m_groupPoints.size()), &polygon)) shape = &polygon;
      break;
    default:
      break;
  }
  return m_particles.CreateGroup(d, shape);
}

void CPhysicsWorld::JoinParticleGroups(int32_t handleA, int32_t handleB) { m_particles.JoinGroups(handleA, handleB); }

void CPhysicsWorld::DeleteParticleGroup(int32_t handle) { m_particles.DestroyGroup(handle); }

void CPhysicsWorld::SetParticleGroupFlags(int32_t handle, uint32_t flags) {
  m_particles.SetGroupFlags(handle, flags);
}

uint32_t CPhysicsWorld::GetParticleGroupFlags(int32_t handle) const {
  const PhysicsParticleGroup* group = m_particles.Group(handle);
  // An unknown handle reads the same as a group without flags, so 0 does not prove that the group
  // exists.
  return group != nullptr ? group->groupFlags : 0;
}

int32_t CPhysicsWorld::GetParticleGroupCount(int32_t handle) const {
  const PhysicsParticleGroup* group = m_particles.Group(handle);
  return group != nullptr ? group->count : 0;
}

namespace {

// A value of a group's motion, 0 for a handle that names no group.
template <typename Value>
float GroupValue(const CPhysicsParticleSystem& particles, int32_t handle, Value value) {
  // The motion is fetched anew on each query, also for getters that read only the group's
  // transform.
  const PhysicsParticleGroup* group = particles.Group(handle);
  return group != nullptr ? value(*group, particles.GroupMotion(*group)) : 0.0f;
}

using Motion = const PhysicsParticleGroupMotion&;
using Group = const PhysicsParticleGroup&;

}  // namespace

float CPhysicsWorld::GetParticleGroupMass(int32_t handle) const {
  // Mass and inertia are handed out in the particle system's own units; only lengths, speeds and
  // angles are converted.
  return GroupValue(m_particles, handle, [](Group, Motion m) { return m.mass; });
}
float CPhysicsWorld::GetParticleGroupInertia(int32_t handle) const {
  return GroupValue(m_particles, handle, [](Group, Motion m) { return m.inertia; });
}
float CPhysicsWorld::GetParticleGroupCentreX(int32_t handle) const {
  // Dividing undoes the scaling done on the way in: at a scale of 0.1, 5 metres read as 50 pixels.
  return GroupValue(m_particles, handle, [this](Group, Motion m) { return m.centre.x / m_scale; });
}
float CPhysicsWorld::GetParticleGroupCentreY(int32_t handle) const {
  return GroupValue(m_particles, handle, [this](Group, Motion m) { return m.centre.y / m_scale; });
}
float CPhysicsWorld::GetParticleGroupVelX(int32_t handle) const {
  return GroupValue(m_particles, handle, [this](Group, Motion m) { return m.velocity.x / m_scale; });
}
float CPhysicsWorld::GetParticleGroupVelY(int32_t handle) const {
  return GroupValue(m_particles, handle, [this](Group, Motion m) { return m.velocity.y / m_scale; });
}
float CPhysicsWorld::GetParticleGroupAngVel(int32_t handle) const {
  return GroupValue(m_particles, handle, [](Group, Motion m) { return m.angularVelocity * 180.0f / kPhysicsPi; });
}
float CPhysicsWorld::GetParticleGroupX(int32_t handle) const {
  // This is the origin of the group's transform, which need not be the centre that
  // GetParticleGroupCentreX reports.
  return GroupValue(m_particles, handle, [this](Group g, Motion) { return g.transform.p.x / m_scale; });
}
float CPhysicsWorld::GetParticleGroupY(int32_t handle) const {
  return GroupValue(m_particles, handle, [this](Group g, Motion) { return g.transform.p.y / m_scale; });
}
float CPhysicsWorld::GetParticleGroupAngle(int32_t handle) const {
  // The library works the angle out from a sine and cosine, so full turns are lost and the result
  // lies between -180 and 180: a turn of 270 reads as -90.
  return GroupValue(m_particles, handle, [](Group g, Motion) { return g.transform.q.GetAngle() * 180.0f / kPhysicsPi; });
}

// Records into buffers.

void CPhysicsWorld::WriteParticleData(IBuffer* buffer, int32_t fields, int32_t from, int32_t to) {
  int32_t count = m_particles.Count();
  // The range runs from from up to but not including to. With 10 particles, 9 to 10 writes the
  // last one, while 10 to 10 is refused; with no particles every range is refused.
  if (!(from >= 0 && from < count && from <= to && to <= count)) return;
  int32_t start = buffer->m_position;
  float inverse = 1.0f / m_scale;
  const uint32_t* flags = m_particles.Flags();
  const b2Vec2* position = m_particles.Positions();
  const b2Vec2* velocity = m_particles.Velocities();
  const PhysicsParticleColour* colour = m_particles.Colours();
  const int32_t* category = m_particles.Categories();
  for (int32_t i = from; i < to; ++i) {
    // The order within a record is that of these tests, and a field not asked for takes no place.
    // A mask of 3 gives three numbers per particle: flags, x, y.
    if (fields & kFieldFlags) buffer->WriteNumber(kBufferU32, flags[i]);
    if (fields & kFieldPosition) {
      buffer->WriteNumber(kBufferF32, position[i].x * inverse);
      buffer->WriteNumber(kBufferF32, position[i].y * inverse);
    }
    if (fields & kFieldVelocity) {
      buffer->WriteNumber(kBufferF32, velocity[i].x * inverse);
      buffer->WriteNumber(kBufferF32, velocity[i].y * inverse);
    }
    if (fields & kFieldColour) buffer->WriteNumber(kBufferU32, ARGB(colour[i]));
    if (fields & kFieldCategory) buffer->WriteNumber(kBufferS32, category[i]);
  }
  // Puts the buffer back where writing began, so the caller can read the records at once. A
  // refused range returns earlier, with the position unmoved.
  buffer->Seek(0, start);
}

void CPhysicsWorld::GetParticleData(IBuffer* buffer, int32_t fields) {
  WriteParticleData(buffer, fields, 0, m_particles.Count());
}

void CPhysicsWorld::GetParticleDataOfParticle(int32_t index, IBuffer* buffer, int32_t fields) {
  // The index is checked before index + 1 is formed; for the last particle that equals the count,
  // which the range test allows.
  if (m_particles.ValidIndex(index)) WriteParticleData(buffer, fields, index, index + 1);
}

void CPhysicsWorld::GetParticleGroupData(int32_t handle, IBuffer* buffer, int32_t fields) {
  // A group's particles lie side by side in the arrays, so first and count describe them all.
  if (const PhysicsParticleGroup* group = m_particles.Group(handle))
    WriteParticleData(buffer, fields, group->first, group->first + group->count);
}

// Drawing.

namespace {

// What every drawn quad shares: the frame's page entry on its texture, and which particles are drawn.
struct ParticleQuads {
  TexturePageEntry* entry = nullptr;
  CDeviceTexture* texture = nullptr;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  // Indexes into the particle arrays, not copies, so they hold only while no particle is added or
  // removed.
  std::vector<int32_t> drawn;
};

// False when nothing is to be drawn: no sprite, no frames, a frame without a page entry on a used texture,
// or no particle selected.
bool Select(const CPhysicsParticleSystem& particles, uint32_t typeFlags, int32_t category, const CSprite* sprite,
            int32_t subimage, ParticleQuads* quads) {
  // The frame count must be positive before the wrap below uses it, and the entry must exist
  // before its texture is looked up.
  if (sprite == nullptr || sprite->frameCount <= 0 || sprite->pageEntries == nullptr) return false;
  TexturePageEntry* entry = sprite->pageEntries[Sprite_WrapFrame(subimage, sprite->frameCount)];
  if (entry == nullptr || !GR_Texture_Exists(entry->texture)) return false;
  const uint32_t* flags = particles.Flags();
  const int32_t* categories = particles.Categories();
  // A particle without flags is drawn whatever typeFlags holds, and category 0 selects every
  // category. With typeFlags 4, flags of 6 or 0 pass and flags of 1 do not.
  for (int32_t i = 0; i < particles.Count(); ++i)
    if ((flags[i] == 0 || (flags[i] & typeFlags) != 0) && (category == 0 || categories[i] == category))
      quads->drawn.push_back(i);
  if (quads->drawn.empty()) return false;
  // A zero size would give a quad without area. The change is made in the sprite's own page entry,
  // so it lasts beyond this draw.
  if (entry->targetWidth == 0) entry->targetWidth = 1;
  if (entry->targetHeight == 0) entry->targetHeight = 1;
  const TextureSlot* slot = g_TextureSlots[entry->texture];
  quads->entry = entry;
  quads->texture = slot->texture;
  // Texture coordinates are fractions of the whole page: on a page 256 wide, an entry at x = 64
  // with width 32 runs from 0.25 to 0.375.
  quads->u0 = static_cast<float>(entry->x) * slot->inverseWidth;
  quads->v0 = static_cast<float>(entry->y) * slot->inverseHeight;
  quads->u1 = static_cast<float>(entry->x + entry->width) * slot->inverseWidth;
  quads->v1 = static_cast<float>(entry->y + entry->height) * slot->inverseHeight;
  return true;
}

// The quads of the drawn particles, corners (x, y) top-left, top-right, bottom-right, bottom-left from
// place, as two triangles each; reserved in as few batcher calls as the batcher's limit allows.
template <typename Place>
void DrawQuads(const ParticleQuads& q, Place place) {
  // Whole quads only, so that none is split between two calls: a limit of 1000 vertices gives 166
  // quads. The limit must hold at least one quad, or done would not advance.
  const int32_t perCall = GR_Batch_MaxVertices() / 6;
  auto total = static_cast<int32_t>(q.drawn.size());
  for (int32_t done = 0; done < total;) {
    // The last call takes what is left: 400 quads at 166 a call go out as 166, 166 and 68.
    int32_t n = std::min(perCall, total - done);
    auto* v = static_cast<Vertex24*>(GR_Batch_Alloc(kTriangleList, q.texture, kLayoutTextured, 6 * n));
    for (int32_t k = 0; k < n; ++k, v += 6) {
      float p[8];
      // place fills the corners in p and returns the colour, so it has to run before the vertices
      // are written.
      uint32_t colour = place(q.drawn[done + k], p);
      float z = g_DrawDepth;
      v[0] = {p[0], p[1], z, colour, q.u0, q.v0};
      v[1] = {p[2], p[3], z, colour, q.u1, q.v0};
      v[2] = {p[4], p[5], z, colour, q.u1, q.v1};
      // The two triangles share the diagonal from top-left to bottom-right, so those two corners
      // are repeated.
      v[3] = v[2];
      v[4] = {p[6], p[7], z, colour, q.u0, q.v1};
      v[5] = v[0];
    }
    done += n;
  }
}

}  // namespace

void CPhysicsWorld::DrawParticles(uint32_t typeFlags, int32_t category, CSprite* sprite, int32_t subimage) {
  ParticleQuads q;
  // q.entry is null or unusable unless Select succeeded, so nothing may read it before this.
  if (!Select(m_particles, typeFlags, category, sprite, subimage, &q)) return;
  float inverse = 1.0f / m_scale;
  // Brings the sprite's origin onto the particle: a targetX of 2 with an origin of 16 starts the
  // quad 14 pixels to the left. Sprite sizes are already pixels and take no world scale.
  float left = static_cast<float>(q.entry->targetX - sprite->xOrigin);
  float top = static_cast<float>(q.entry->targetY - sprite->yOrigin);
  auto width = static_cast<float>(q.entry->targetWidth), height = static_cast<float>(q.entry->targetHeight);
  const b2Vec2* position = m_particles.Positions();
  const PhysicsParticleColour* colour = m_particles.Colours();
  DrawQuads(q, [&](int32_t i, float p[8]) {
    float l = position[i].x * inverse + left, t = position[i].y * inverse + top;
    float r = l + width, b = t + height;
    p[0] = l, p[1] = t, p[2] = r, p[3] = t, p[4] = r, p[5] = b, p[6] = l, p[7] = b;
    return ARGB(colour[i]);
  });
}

void CPhysicsWorld::DrawParticlesExt(uint32_t typeFlags, int32_t category, CSprite* sprite, int32_t subimage,
                                     float xscale, float yscale, float angle, int32_t colour, float alpha) {
  ParticleQuads q;
  if (!Select(m_particles, typeFlags, category, sprite, subimage, &q)) return;
  float inverse = 1.0f / m_scale;
  // Offset and size are both scaled, so the sprite grows about its origin: an offset of -16 and
  // width of 32 at xscale 2 span -32 to 32. A negative scale mirrors it.
  float lx = static_cast<float>(q.entry->targetX - sprite->xOrigin) * xscale;
  float rx = lx + xscale * static_cast<float>(q.entry->targetWidth);
  float ty = static_cast<float>(q.entry->targetY - sprite->yOrigin) * yscale;
  float by = ty + yscale * static_cast<float>(q.entry->targetHeight);
  // The scaled corners are the same for every particle, so they are worked out once and only
  // turned and moved in the loop.
  const float corners[8] = {lx, ty, rx, ty, rx, by, lx, by};
  // Tiny angles skip the turn, and so does an angle that is not a number, because the comparison
  // is then false.
  bool turn = std::fabs(angle) >= 0.001f;
  float c = turn ? std::cos(angle) : 1.0f, s = turn ? std::sin(angle) : 0.0f;
  // One colour serves all the quads; the particles' own colours are not used. Not-a-number is
  // caught first because clamp would let it through.
  uint32_t argb = Colour_MakeARGB(static_cast<uint32_t>(colour) & 0xFFFFFFu, std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f));
  const b2Vec2* position = m_particles.Positions();
  DrawQuads(q, [&](int32_t i, float p[8]) {
    float px = position[i].x * inverse, py = position[i].y * inverse;
    // A counter-clockwise turn on the y-down screen.
    for (int k = 0; k < 8; k += 2) {
      float dx = corners[k], dy = corners[k + 1];
      // With a quarter turn, c = 0 and s = 1, a corner at (10, 0) moves to (0, -10), from right of
      // the particle to above it.
      p[k] = turn ? px + dx * c + dy * s : px + dx;
      p[k + 1] = turn ? py - dx * s + dy * c : py + dy;
    }
    return argb;
  });
}
