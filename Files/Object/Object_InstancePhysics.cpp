// The physics body an instance gets from its object's physics settings.
#include <cmath>
#include <string>

#include "Files/Code/Code_Error.h"
#include "Files/Base/Base_Resources.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Physics/PhysicsFixture_Class.h"
#include "Files/Physics/PhysicsObject_Class.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

enum : int32_t { kShapeCircle = 0 };

void ReportShape(const char* text, const CObject* object) {
  std::string message = std::string(text) + Resource_NameOr(object->name) + "\n";
  Error_Show(message.c_str(), false);
}

}  // namespace

// Builds a temporary fixture from the object's settings, binds it to this instance in the room's
// world, then deletes it. When the object doesn't use physics, or the sprite, room or world is
// missing, it returns before creating a fixture, so nothing needs undoing.
void CInstance::CreatePhysicsBody(CRoom* room) {
  const CObject* object = i_object;
  if (object == nullptr || object->usesPhysics == 0 || !Sprite_Exists(i_spriteindex) || room == nullptr ||
      room->m_physicsWorld == nullptr)
    return;
  CPhysicsWorld* world = room->m_physicsWorld;
  CPhysicsFixture* fixture = PhysicsFixture_Create();
  float xOffset = 0, yOffset = 0;
  const float* points = object->points;
  if (object->shape == kShapeCircle) {
    // The first point is the centre (from the sprite's origin), the second's x the radius.
    if (object->pointCount < 2) {
      ReportShape("Corrupt shape data for ", object);
      PhysicsFixture_Delete(fixture->Id());
      return;
    }
    float scale = i_imagescalex;
    // One radius can't follow two scales: 2 and 3 are reported and the circle is built at scale 1,
    // while 2 and 2 give scale 2.
    if (std::abs(i_imagescalex - i_imagescaley) >= 0.0001f) {
      ReportShape("Image scale for physics object using circle collision should not vary across axes: ", object);
      scale = 1;
    }
    // Unlike the radius, the offsets are passed without the world's scale.
    xOffset = -points[0] * scale;
    yOffset = -points[1] * scale;
    fixture->SetCircleShape(points[2] * world->m_scale * scale);
  } else {
    // A mirrored image keeps its winding: the points go in backwards.
    fixture->SetPolygonShape();
    // Only one negative scale mirrors the shape; two make a half turn, which keeps the winding.
    // With three points, scales -1 and 1 read them as 2, 1, 0.
    bool reversed = i_imagescalex * i_imagescaley < 0;
    for (int32_t i = 0; i < object->pointCount; ++i) {
      int32_t k = reversed ? object->pointCount - 1 - i : i;
      fixture->AddPoint(points[2 * k] * world->m_scale * i_imagescalex,
                        points[2 * k + 1] * world->m_scale * i_imagescaley);
    }
  }
  fixture->linearDamping = object->linearDamping;
  fixture->angularDamping = object->angularDamping;
  fixture->sensor = object->sensor;
  fixture->group = static_cast<int16_t>(object->collisionGroup);
  fixture->density = object->density;
  fixture->restitution = object->restitution;
  fixture->friction = object->friction;
  fixture->awake = object->awake;
  // Written only when set, so otherwise the fixture keeps the value it was created with.
  if (object->kinematic != 0) fixture->kinematic = 1;
  world->BindFixture(fixture, this, xOffset, yOffset);
  PhysicsFixture_Delete(fixture->Id());
}

// The old body goes first; if creation then returns early, the instance is left without one.
void CInstance::RecreatePhysicsBody(CRoom* room) {
  FreePhysicsBody();
  CreatePhysicsBody(room);
}

// Clearing the pointer makes a repeated call do nothing.
void CInstance::FreePhysicsBody() {
  if (i_physicsobject == nullptr) return;
  i_physicsobject->Free();
  delete i_physicsobject;
  i_physicsobject = nullptr;
}
