// The physics particle built-ins: single particles, groups made from a shape, regions deleted, flags and
// categories, drawing with a sprite, particle records written into buffers, and the particle system's
// settings, all over the running room's world. Each reports a room without a world under its own name.
// Indices, group ids, categories and colours round to the nearest integer (the group getters truncate);
// flags truncate.
#include <string>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_Physics.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Physics/Physics_Check.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_DsSequence.h"

namespace {

using Result = ScriptValue*;
using Args = const BuiltInArgs&;

constexpr float kDegreesToRadians = kPhysicsPi / 180.0f;

// F_ParticleCreate and its like call this twice: first with -1, so that every early way out leaves
// a failure value, then with the real answer, which replaces it.
void Give(Result r, double value) { Function_ReturnReal(r, value); }
// The value passes through a 64-bit integer before it is cut to its low 32 bits: 3.7 gives 3, and
// -1 gives 0xFFFFFFFF. A direct cast of a real such as -1 to an unsigned type would be undefined
// in C++.
uint32_t Flags(Args a, int32_t i) { return static_cast<uint32_t>(Real_TruncInt64(a.Real(i))); }

// The running room's world, or null after "<name>() The current room does not have a physics world
// representation".
CPhysicsWorld* WorldOr(const char* name) {
  // The world is looked up anew on each call and not kept between calls, so a built-in acts on the
  // room that is running at that moment. The name serves the message only.
  CPhysicsWorld* world = Physics_RunningWorld();
  if (world == nullptr)
    Error_Runtime((std::string(name) + "() The current room does not have a physics world representation").c_str(),
                  false);
  return world;
}

// Callers ask for the world first and for the buffer second, so one call reports at most one of
// the two problems. A null return means that the message has been given, and the caller must leave
// without exporting.
IBuffer* BufferOf(Args a, int32_t i) {
  IBuffer* buffer = Buffer_Get(a.Round(i));
  if (buffer == nullptr) Error_Runtime("Illegal Buffer Index", false);
  return buffer;
}

// Particles.

void F_ParticleCreate(Result r, Args a) {
  // The -1 stands if there is no world; otherwise whatever CreateParticle returns replaces it.
  // Arguments 1 to 4 and 6 pass as floats without scaling, while 5 and 7 are rounded to integers.
  Give(r, -1);
  if (CPhysicsWorld* w = WorldOr("physics_particle_create"))
    Give(r, w->CreateParticle(Flags(a, 0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Round(5), a.Float(6),
                              a.Round(7)));
}

void F_ParticleDelete(Result, Args a) {
  if (CPhysicsWorld* w = WorldOr("physics_particle_delete")) w->DeleteParticle(a.Round(0));
}

void F_ParticleDeleteRegionCircle(Result, Args a) {
  if (CPhysicsWorld* w = WorldOr("physics_particle_delete_region_circle"))
    w->DeleteParticlesInCircle(a.Float(0), a.Float(1), a.Float(2));
}

void F_ParticleDeleteRegionBox(Result, Args a) {
  if (CPhysicsWorld* w = WorldOr("physics_particle_delete_region_box"))
    w->DeleteParticlesInBox(a.Float(0), a.Float(1), a.Float(2), a.Float(3));
}

// The list holds x1, y1, x2, y2, ...: a last value without its pair is left out, and so is every point
// after the eighth.
void F_ParticleDeleteRegionPoly(Result, Args a) {
  CPhysicsWorld* w = WorldOr("physics_particle_delete_region_poly");
  if (w == nullptr) return;
  CDS_List* list = DsList_Get(a.Round(0));
  if (list == nullptr) return Ds_ReportMissing();
  int32_t n = list->Size();
  if (n <= 0) return;
  std::vector<b2Vec2> points;
  // i walks over the x values in steps of two, and the test on i + 1 keeps Get inside the list.
  // With seven values, i takes 0, 2 and 4, giving three points; at 6 the test 7 < 7 fails and the
  // seventh value is dropped.
  for (int32_t i = 0; i + 1 < n && points.size() < kPhysicsPolygonMaxPoints; i += 2)
    points.emplace_back(static_cast<float>(ScriptValue_NumberOrZero(list->Get(i))),
                        static_cast<float>(ScriptValue_NumberOrZero(list->Get(i + 1))));
  w->DeleteParticlesInPolygon(points.data(), static_cast<int32_t>(points.size()));
}

void F_ParticleSetFlags(Result, Args a) {
  if (CPhysicsWorld* w = WorldOr("physics_particle_set_flags")) w->SetParticleFlags(a.Round(0), Flags(a, 1));
}

void F_ParticleSetCategoryFlags(Result, Args a) {
  if (CPhysicsWorld* w = WorldOr("physics_particle_set_category_flags"))
    w->SetParticleCategoryFlags(a.Round(0), Flags(a, 1));
}

void F_ParticleSetGroupFlags(Result, Args a) {
  if (CPhysicsWorld* w = WorldOr("physics_particle_set_group_flags")) w->SetParticleGroupFlags(a.Round(0), Flags(a, 1));
}

void F_ParticleGetGroupFlags(Result r, Args a) {
  Give(r, -1);
  if (CPhysicsWorld* w = WorldOr("physics_particle_get_group_flags")) Give(r, w->GetParticleGroupFlags(a.Round(0)));
}

// A sprite that does not exist draws nothing, without a message.
void F_ParticleDraw(Result, Args a) {
  CPhysicsWorld* w = WorldOr("physics_particles_draw");
  if (w == nullptr) return;
  if (CSprite* sprite = Sprite_Get(a.Round(2))) w->DrawParticles(Flags(a, 0), a.Round(1), sprite, a.Round(3));
}

void F_ParticleDrawExt(Result, Args a) {
  CPhysicsWorld* w = WorldOr("physics_particle_draw_ext");
  if (w == nullptr) return;
  // As in F_ParticleDraw, the sprite is looked up only once a world is known, and a missing one
  // ends the call silently. Argument 6 is the one that changes its unit: the script gives degrees
  // and DrawParticlesExt receives radians, so 180 arrives as about 3.1416.
  if (CSprite* sprite = Sprite_Get(a.Round(2)))
    w->DrawParticlesExt(Flags(a, 0), a.Round(1), sprite, a.Round(3), a.Float(4), a.Float(5),
                        a.Float(6) * kDegreesToRadians, a.Round(7), a.Float(8));
}

void F_ParticleCount(Result r, Args) {
  Give(r, -1);
  if (CPhysicsWorld* w = WorldOr("physics_particle_count")) Give(r, w->Particles().Count());
}

// The three exports leave their result at -1: the records go to the buffer.
void F_ParticleGetData(Result r, Args a) {
  // A script cannot tell success from failure by this result. The buffer is argument 0 in this
  // export but argument 1 in the other two, where the first argument names the particle or the
  // group.
  Give(r, -1);
  if (CPhysicsWorld* w = WorldOr("physics_particle_data"))
    if (IBuffer* buffer = BufferOf(a, 0)) w->GetParticleData(buffer, a.Trunc(1));
}

void F_ParticleGetDataParticle(Result r, Args a) {
  Give(r, -1);
  if (CPhysicsWorld* w = WorldOr("physics_particle_get_data_particle"))
    if (IBuffer* buffer = BufferOf(a, 1)) w->GetParticleDataOfParticle(a.Round(0), buffer, a.Trunc(2));
}

// Groups.

void F_ParticleGroupBegin(Result, Args a) {
  // Opens the group that the shape calls then describe and F_ParticleGroupEnd closes. No id is
  // returned here: a script first learns it from the end call. The arguments pass on with neither
  // scaling nor degree conversion, 0 and 1 as flag bits, 8 and 11 rounded.
  if (CPhysicsWorld* w = WorldOr("physics_particle_group_begin"))
    w->BeginParticleGroup(Flags(a, 0), Flags(a, 1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6),
                          a.Float(7), a.Round(8), a.Float(9), a.Float(10), a.Round(11));
}

// The shape calls take no group id, so they apply to the group that the world is currently
// building. Only argument 0 is read here; the second registered argument is ignored.
void F_ParticleGroupCircle(Result, Args a) {
  if (CPhysicsWorld* w = WorldOr("physics_particle_group_circle")) w->SetParticleGroupCircle(a.Float(0));
}

void F_ParticleGroupBox(Result, Args a) {
  if (CPhysicsWorld* w = WorldOr("physics_particle_group_box")) w->SetParticleGroupBox(a.Float(0), a.Float(1));
}

// Takes no coordinates: it selects the polygon shape, and F_ParticleGroupAddPoint supplies the
// corners, one for each call.
void F_ParticleGroupPolygon(Result, Args) {
  if (CPhysicsWorld* w = WorldOr("physics_particle_group_polygon")) w->SetParticleGroupPolygon();
}

void F_ParticleGroupAddPoint(Result, Args a) {
  if (CPhysicsWorld* w = WorldOr("physics_particle_group_add_point")) w->AddParticleGroupPoint(a.Float(0), a.Float(1));
}

// Ends the sequence begun by F_ParticleGroupBegin and hands back the value of EndParticleGroup,
// the id that join, delete, count and the getters take. Without a world the result is -1.
void F_ParticleGroupEnd(Result r, Args) {
  Give(r, -1);
  if (CPhysicsWorld* w = WorldOr("physics_particle_group_end")) Give(r, w->EndParticleGroup());
}

void F_ParticleGroupJoin(Result, Args a) {
  if (CPhysicsWorld* w = WorldOr("physics_particle_group_join")) w->JoinParticleGroups(a.Round(0), a.Round(1));
}

void F_ParticleGroupDelete(Result, Args a) {
  if (CPhysicsWorld* w = WorldOr("physics_particle_group_delete")) w->DeleteParticleGroup(a.Round(0));
}

void F_ParticleGroupCount(Result r, Args a) {
  Give(r, -1);
  if (CPhysicsWorld* w = WorldOr("physics_particle_group_count")) Give(r, w->GetParticleGroupCount(a.Round(0)));
}

void F_ParticleGroupGetData(Result r, Args a) {
  Give(r, -1);
  if (CPhysicsWorld* w = WorldOr("physics_particle_group_get_data"))
    if (IBuffer* buffer = BufferOf(a, 1)) w->GetParticleGroupData(a.Round(0), buffer, a.Trunc(2));
}

// The group getters: -1 without a world, else the value (0 for a handle that names no group).
struct GroupGetter {
  const char* name;
  float (CPhysicsWorld::*get)(int32_t) const;
};
// The position in this table is the link to the registrations: F_ParticleGroupGet<4> must find the
// x velocity at index 4. Inserting or moving a row shifts the getters after it, so the numbers in
// kPhysicsParticleBuiltIns have to change with it.
constexpr GroupGetter kGroupGetters[] = {
    {"physics_particle_group_get_mass", &CPhysicsWorld::GetParticleGroupMass},
    {"physics_particle_group_get_inertia", &CPhysicsWorld::GetParticleGroupInertia},
    {"physics_particle_group_get_centre_x", &CPhysicsWorld::GetParticleGroupCentreX},
    {"physics_particle_group_get_centre_y", &CPhysicsWorld::GetParticleGroupCentreY},
    {"physics_particle_group_get_vel_x", &CPhysicsWorld::GetParticleGroupVelX},
    {"physics_particle_group_get_vel_y", &CPhysicsWorld::GetParticleGroupVelY},
    {"physics_particle_group_get_ang_vel", &CPhysicsWorld::GetParticleGroupAngVel},
    {"physics_particle_group_get_x", &CPhysicsWorld::GetParticleGroupX},
    {"physics_particle_group_get_y", &CPhysicsWorld::GetParticleGroupY},
    {"physics_particle_group_get_angle", &CPhysicsWorld::GetParticleGroupAngle},
};

// The index is a template argument because a built-in body takes only the result and the
// arguments, which leaves no room for a table position; each index makes its own function. The id
// is truncated, so 2.7 reads group 2 here, while F_ParticleGroupDelete rounds 2.7 to group 3.
template <int kIndex>
void F_ParticleGroupGet(Result r, Args a) {
  const GroupGetter& g = kGroupGetters[kIndex];
  Give(r, -1);
  if (CPhysicsWorld* w = WorldOr(g.name)) Give(r, (w->*g.get)(a.Trunc(0)));
}

// The system's settings. Values the solver cannot work with (a radius that is not above 0, numbers that
// are not finite) are refused, and reported in debug mode.

template <typename Get>
void ParticleSetting(Result r, const char* name, Get get) {
  // No -1 is written first, so without a world the result keeps what it held before the call. The
  // getter receives both the world and its particle system, because the radius needs the world's
  // scale as well.
  if (CPhysicsWorld* w = WorldOr(name)) Give(r, get(*w, w->Particles()));
}

void F_ParticleGetMaxCount(Result r, Args) {
  ParticleSetting(r, "physics_particle_max_count", [](CPhysicsWorld&, CPhysicsParticleSystem& p) { return p.maxCount; });
}
// The system keeps the radius in scaled units, and the division undoes the multiplication in
// F_ParticleSetRadius: with an m_scale of 0.1, a script radius of 5 is stored as 0.5 and read back
// as 5.
void F_ParticleGetRadius(Result r, Args) {
  ParticleSetting(r, "physics_particle_radius",
                  [](CPhysicsWorld& w, CPhysicsParticleSystem& p) { return p.radius / w.m_scale; });
}
void F_ParticleGetDensity(Result r, Args) {
  ParticleSetting(r, "physics_particle_density", [](CPhysicsWorld&, CPhysicsParticleSystem& p) { return p.density; });
}
void F_ParticleGetDamping(Result r, Args) {
  ParticleSetting(r, "physics_particle_damping", [](CPhysicsWorld&, CPhysicsParticleSystem& p) { return p.damping; });
}
void F_ParticleGetGravityScale(Result r, Args) {
  ParticleSetting(r, "physics_particle_gravity_scale",
                  [](CPhysicsWorld&, CPhysicsParticleSystem& p) { return p.gravityScale; });
}

void F_ParticleSetMaxCount(Result, Args a) {
  if (CPhysicsWorld* w = WorldOr("physics_particle_set_max_count")) w->Particles().maxCount = a.Round(0);
}
void F_ParticleSetRadius(Result, Args a) {
  CPhysicsWorld* w = WorldOr("physics_particle_set_radius");
  // Scaled before it is checked, so the test applies to the value that will be stored, and a
  // product that overflows to infinity is refused as well. The 0 for a missing world never reaches
  // the check, because the condition below looks at the pointer first.
  float radius = w != nullptr ? a.Float(0) * w->m_scale : 0.0f;
  if (w != nullptr && Physics_Check(Physics_Finite(radius) && radius > 0, "radius > 0")) w->Particles().radius = radius;
}
// One body serves density, damping and gravity scale; the field is chosen at compile time. Only
// finiteness is tested, so 0 and negative numbers are stored too, and no scaling is applied.
template <float CPhysicsParticleSystem::*field>
void SetFinite(const char* name, const char* check, float value) {
  CPhysicsWorld* w = WorldOr(name);
  if (w != nullptr && Physics_Check(Physics_Finite(value), check)) w->Particles().*field = value;
}
void F_ParticleSetDensity(Result, Args a) {
  SetFinite<&CPhysicsParticleSystem::density>("physics_particle_set_density", "b2IsValid(density)", a.Float(0));
}
void F_ParticleSetDamping(Result, Args a) {
  SetFinite<&CPhysicsParticleSystem::damping>("physics_particle_set_damping", "b2IsValid(damping)", a.Float(0));
}
void F_ParticleSetGravityScale(Result, Args a) {
  SetFinite<&CPhysicsParticleSystem::gravityScale>("physics_particle_set_gravity_scale", "b2IsValid(gravityScale)",
                                                   a.Float(0));
}

template <BuiltInBody body>
constexpr BuiltInHandler Bind = Function_Bind<body>;

// The five group-shape built-ins are registered with one argument more than they read.
const BuiltInRegistration kPhysicsParticleBuiltIns[] = {
    {"physics_particle_create", Bind<F_ParticleCreate>, 8},
    {"physics_particle_delete", Bind<F_ParticleDelete>, 1},
    {"physics_particle_delete_region_circle", Bind<F_ParticleDeleteRegionCircle>, 3},
    {"physics_particle_delete_region_box", Bind<F_ParticleDeleteRegionBox>, 4},
    {"physics_particle_delete_region_poly", Bind<F_ParticleDeleteRegionPoly>, 1},
    {"physics_particle_set_flags", Bind<F_ParticleSetFlags>, 2},
    {"physics_particle_set_category_flags", Bind<F_ParticleSetCategoryFlags>, 2},
    {"physics_particle_set_group_flags", Bind<F_ParticleSetGroupFlags>, 2},
    {"physics_particle_get_group_flags", Bind<F_ParticleGetGroupFlags>, 1},
    {"physics_particle_draw", Bind<F_ParticleDraw>, 4},
    {"physics_particle_draw_ext", Bind<F_ParticleDrawExt>, 9},
    {"physics_particle_count", Bind<F_ParticleCount>, 0},
    {"physics_particle_get_data", Bind<F_ParticleGetData>, 2},
    {"physics_particle_get_data_particle", Bind<F_ParticleGetDataParticle>, 3},
    {"physics_particle_group_begin", Bind<F_ParticleGroupBegin>, 12},
    {"physics_particle_group_circle", Bind<F_ParticleGroupCircle>, 2},
    {"physics_particle_group_box", Bind<F_ParticleGroupBox>, 3},
    {"physics_particle_group_polygon", Bind<F_ParticleGroupPolygon>, 1},
    {"physics_particle_group_add_point", Bind<F_ParticleGroupAddPoint>, 3},
    {"physics_particle_group_end", Bind<F_ParticleGroupEnd>, 1},
    {"physics_particle_group_join", Bind<F_ParticleGroupJoin>, 2},
    {"physics_particle_group_delete", Bind<F_ParticleGroupDelete>, 1},
    {"physics_particle_group_count", Bind<F_ParticleGroupCount>, 1},
    {"physics_particle_group_get_data", Bind<F_ParticleGroupGetData>, 3},
    {"physics_particle_group_get_mass", Bind<F_ParticleGroupGet<0>>, 1},
    {"physics_particle_group_get_inertia", Bind<F_ParticleGroupGet<1>>, 1},
    {"physics_particle_group_get_centre_x", Bind<F_ParticleGroupGet<2>>, 1},
    {"physics_particle_group_get_centre_y", Bind<F_ParticleGroupGet<3>>, 1},
    {"physics_particle_group_get_vel_x", Bind<F_ParticleGroupGet<4>>, 1},
    {"physics_particle_group_get_vel_y", Bind<F_ParticleGroupGet<5>>, 1},
    {"physics_particle_group_get_ang_vel", Bind<F_ParticleGroupGet<6>>, 1},
    {"physics_particle_group_get_x", Bind<F_ParticleGroupGet<7>>, 1},
    {"physics_particle_group_get_y", Bind<F_ParticleGroupGet<8>>, 1},
    {"physics_particle_group_get_angle", Bind<F_ParticleGroupGet<9>>, 1},
    {"physics_particle_get_max_count", Bind<F_ParticleGetMaxCount>, 0},
    {"physics_particle_get_radius", Bind<F_ParticleGetRadius>, 0},
    {"physics_particle_get_density", Bind<F_ParticleGetDensity>, 0},
    {"physics_particle_get_damping", Bind<F_ParticleGetDamping>, 0},
    {"physics_particle_get_gravity_scale", Bind<F_ParticleGetGravityScale>, 0},
    {"physics_particle_set_max_count", Bind<F_ParticleSetMaxCount>, 1},
    {"physics_particle_set_radius", Bind<F_ParticleSetRadius>, 1},
    {"physics_particle_set_density", Bind<F_ParticleSetDensity>, 1},
    {"physics_particle_set_damping", Bind<F_ParticleSetDamping>, 1},
    {"physics_particle_set_gravity_scale", Bind<F_ParticleSetGravityScale>, 1},
};

}  // namespace

// The handlers and the table have internal linkage, so this call is the only way they become
// reachable for scripts.
void Function_PhysicsParticles_Init() { Function_RegisterTable(kPhysicsParticleBuiltIns); }
