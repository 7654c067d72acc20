// The skeleton runtime's JSON reader (dialect in Animation_Json.h) over json-c. Every index and name the
// text gives is checked before it is kept, so a skeleton read is safe to pose and draw.
#include "Files/Animation/Animation_Json.h"

#include <json-c/json.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "Files/Animation/Animation_Atlas.h"
#include "Files/Animation/Animation_Skeleton.h"
#include "Files/Animation/Animation_State.h"
#include "Platform/MemoryManager.h"

namespace {

// Reading stops at the first fault with its reason.
struct Bad : std::runtime_error {
  // Thrown from any depth of the reading below and caught in SkeletonJson_ReadSkeletonData, where
  // its text becomes json->error. Because it unwinds through half-built objects, those are held in
  // unique_ptr until they are handed over.
  explicit Bad(const std::string& why) : std::runtime_error(why) {}
};

// A mesh or polygon larger than this is not a skeleton's.
constexpr size_t kMostVertices = 65536;
// Every deform key holds all its attachment's vertices: the values all of a skeleton's deform keys hold
// together are bounded, so that a small text cannot ask for a great deal of memory.
constexpr size_t kMostDeformValues = size_t{1} << 24;

// json-c represents a JSON null as a null pointer, so a member written as null looks the same as a
// missing one to every caller. An object that is null or of another type also has no members here,
// which is why a key that is not an object reads as all defaults.
json_object* Member(json_object* object, const char* key) {
  json_object* value = nullptr;
  if (object == nullptr || !json_object_is_type(object, json_type_object)) return nullptr;
  return json_object_object_get_ex(object, key, &value) ? value : nullptr;
}

// A missing value arrives as a null pointer, is of neither type and throws, so callers with a
// default must test for null first, as Float does.
float Number(json_object* value, const char* what) {
  if (!json_object_is_type(value, json_type_double) && !json_object_is_type(value, json_type_int))
    throw Bad(std::string("not a number: ") + what);
  double v = json_object_get_double(value);
  // json-c can read NaN and Infinity, so they are refused here. The bound of 1e30 lies well below
  // the largest float, about 3.4e38, so the cast cannot overflow and there is room left to
  // multiply by the scale.
  if (!std::isfinite(v) || std::fabs(v) > 1e30) throw Bad(std::string("number out of range: ") + what);
  return static_cast<float>(v);
}

// The fallback stands in only for a missing member; one that is present but not a number throws.
float Float(json_object* object, const char* key, float fallback) {
  json_object* value = Member(object, key);
  return value != nullptr ? Number(value, key) : fallback;
}

// Goes through Number, so 3 and 3.0 are both accepted while 3.5 is refused.
int32_t Int(json_object* value, const char* what) {
  float v = Number(value, what);
  // As floats both bounds are 2^30 in size, so whatever passes fits an int32_t and the cast below
  // is defined.
  if (v != std::floor(v) || v < static_cast<float>(INT_MIN / 2) || v > static_cast<float>(INT_MAX / 2))
    throw Bad(std::string("not a whole number: ") + what);
  return static_cast<int32_t>(v);
}

// A whole-number member, or fallback when it is missing.
int32_t WholeNumber(json_object* object, const char* key, int32_t fallback) {
  json_object* value = Member(object, key);
  return value != nullptr ? Int(value, key) : fallback;
}

// A true or false member (a number counts as true when it is not 0), or fallback when it is missing.
bool Bool(json_object* object, const char* key, bool fallback) {
  json_object* value = Member(object, key);
  if (value == nullptr) return fallback;
  if (json_object_is_type(value, json_type_boolean)) return json_object_get_boolean(value) != 0;
  return Number(value, key) != 0;
}

// A text member, or fallback (null: none) when it is missing.
const char* Text(json_object* object, const char* key, const char* fallback) {
  json_object* value = Member(object, key);
  if (value == nullptr || json_object_is_type(value, json_type_null)) return fallback;
  if (!json_object_is_type(value, json_type_string)) throw Bad(std::string("not a text: ") + key);
  // The characters belong to the json object and last only until the root is released, so a caller
  // that keeps them must store its own copy.
  return json_object_get_string(value);
}

// For list entries, whose name is a member; entries of a JSON object are named by their key
// instead.
const char* Name(json_object* object, const char* what) {
  const char* name = Text(object, "name", nullptr);
  if (name == nullptr) throw Bad(std::string("a ") + what + " without a name");
  return name;
}

// A missing list gives null, which Length counts as 0, so callers can loop over an optional list
// without testing it. A member of another type throws.
json_object* Array(json_object* object, const char* key) {
  json_object* value = Member(object, key);
  if (value == nullptr) return nullptr;
  if (!json_object_is_type(value, json_type_array)) throw Bad(std::string("not a list: ") + key);
  return value;
}

json_object* Object(json_object* object, const char* key) {
  json_object* value = Member(object, key);
  if (value == nullptr) return nullptr;
  if (!json_object_is_type(value, json_type_object)) throw Bad(std::string("not an object: ") + key);
  return value;
}

size_t Length(json_object* array) { return array != nullptr ? json_object_array_length(array) : 0; }

json_object* At(json_object* array, size_t i) { return json_object_array_get_idx(array, i); }

std::vector<float> Floats(json_object* array, const char* what) {
  std::vector<float> values;
  // Checked before anything is stored; the limit is 65536 * 4 = 262144 values. A missing list
  // gives an empty vector.
  if (Length(array) > kMostVertices * 4) throw Bad(std::string("too many values: ") + what);
  for (size_t i = 0; i < Length(array); ++i) values.push_back(Number(At(array, i), what));
  return values;
}

// Gives -1 for a character that is no hex digit, which Colour tests before it combines the two
// halves.
int32_t HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "RRGGBBAA" into r, g, b, a of 0..1; a missing colour leaves them.
void Colour(json_object* object, const char* key, float* rgba) {
  const char* text = Text(object, key, nullptr);
  if (text == nullptr) return;
  if (std::strlen(text) != 8) throw Bad(std::string("not a colour: ") + text);
  // Each pair of digits is one channel: "FF8000FF" gives 255/255 = 1, 128/255 = about 0.502, 0 and
  // 1. The length check above keeps text[k * 2 + 1] inside the text, as its largest index is 7.
  for (int32_t k = 0; k < 4; ++k) {
    int32_t high = HexDigit(text[k * 2]), low = HexDigit(text[k * 2 + 1]);
    if (high < 0 || low < 0) throw Bad(std::string("not a colour: ") + text);
    rgba[k] = static_cast<float>(high * 16 + low) / 255.0f;
  }
}

// The "color" of a slot or attachment into its r, g, b, a (white when it has none).
template <typename T>
void Tint(json_object* object, T* target) {
  float rgba[4] = {1, 1, 1, 1};
  Colour(object, "color", rgba);
  target->r = rgba[0];
  target->g = rgba[1];
  target->b = rgba[2];
  target->a = rgba[3];
}

// A key without a curve, or with a text other than "stepped", keeps the kind a new Curve starts
// with; a list must hold exactly four numbers, in the order x1, y1, x2, y2.
Curve ReadCurve(json_object* key) {
  Curve curve;
  json_object* value = Member(key, "curve");
  if (value == nullptr) return curve;
  if (json_object_is_type(value, json_type_string)) {
    if (std::strcmp(json_object_get_string(value), "stepped") == 0) curve.kind = Curve::kStepped;
    return curve;
  }
  if (!json_object_is_type(value, json_type_array) || Length(value) != 4) throw Bad("a curve is not four numbers");
  curve.kind = Curve::kBezier;
  // The control points' x are kept in 0..1, so the curve's x only grows.
  curve.cx1 = std::fmin(std::fmax(Number(At(value, 0), "curve"), 0.0f), 1.0f);
  // The y values are not clamped, so a curve may swing below its start value or past its end
  // value.
  curve.cy1 = Number(At(value, 1), "curve");
  curve.cx2 = std::fmin(std::fmax(Number(At(value, 2), "curve"), 0.0f), 1.0f);
  curve.cy2 = Number(At(value, 3), "curve");
  return curve;
}

// A key's time; keys must not go back in time.
float KeyTime(json_object* key, const std::vector<float>& times) {
  // A key without a time is at 0, so leaving it out is only accepted while no earlier key lies
  // after 0. Equal times pass: 0, 0.5, 0.5 is fine, but 0.4 after 0.5 throws. Keep relies on this
  // order when it takes the last time as the largest.
  float time = Float(key, "time", 0);
  if (!times.empty() && time < times.back()) throw Bad("keys out of time order");
  return time;
}

// Fills one SkeletonData from one parsed text. Each part looks up names in what was read before it
// and stores raw pointers or indices to it, so the order in Read matters. Entries are made on the
// heap and moved into the data's lists, so such pointers stay good while the lists grow. Use one
// Reader per skeleton, as m_deformValues adds up over the whole read.
class Reader {
 public:
  Reader(SkeletonJson* json, SkeletonData* data) : m_json(json), m_data(data) {}

  void Read(json_object* root) {
    if (!json_object_is_type(root, json_type_object)) throw Bad("the skeleton is not an object");
    // Bones come first because constraints and slots point to them. Slots precede skins, which
    // file attachments by slot index, and the animations come last because their timelines name
    // bones, slots, constraints, skins and events.
    ReadBones(Array(root, "bones"));
    if (m_data->bones.empty()) throw Bad("a skeleton without bones");
    ReadIk(Array(root, "ik"));
    ReadSlots(Array(root, "slots"));
    ReadSkins(Object(root, "skins"));
    ReadEvents(Object(root, "events"));
    if (json_object* animations = Object(root, "animations")) {
      json_object_object_foreach(animations, name, value) ReadAnimation(name, value);
    }
  }

 private:
  // A parent is looked up among the bones already stored, so it has to be listed before its
  // children and no bone can be its own ancestor. The list is therefore in parent-first order, and
  // code that walks up the parents always reaches the root.
  void ReadBones(json_object* bones) {
    for (size_t i = 0; i < Length(bones); ++i) {
      json_object* b = At(bones, i);
      auto bone = std::make_unique<BoneData>();
      bone->name = Name(b, "bone");
      if (SkeletonData_FindBone(m_data, bone->name.c_str()) != nullptr) throw Bad("two bones named " + bone->name);
      if (const char* parent = Text(b, "parent", nullptr)) {
        bone->parent = SkeletonData_FindBone(m_data, parent);
        if (bone->parent == nullptr) throw Bad(std::string("Parent bone not found: ") + parent);
      } else if (!m_data->bones.empty()) {
        // Only the first bone, the root, has no parent.
        throw Bad("a second bone without a parent: " + bone->name);
      }
      // Each bone read is stored or ends the reading, so i is also the bone's place in
      // m_data->bones. ReadWeights checks its bone numbers against that same list.
      bone->index = static_cast<int32_t>(i);
      // Lengths and positions are multiplied by the scale; angles and scale factors are not, as
      // they do not depend on the unit of length. With a scale of 0.5 an x of 40 is kept as 20,
      // while a rotation of 40 stays 40.
      bone->length = Float(b, "length", 0) * m_json->scale;
      bone->x = Float(b, "x", 0) * m_json->scale;
      bone->y = Float(b, "y", 0) * m_json->scale;
      bone->rotation = Float(b, "rotation", 0);
      bone->scaleX = Float(b, "scaleX", 1);
      bone->scaleY = Float(b, "scaleY", 1);
      bone->inheritRotation = Bool(b, "inheritRotation", true);
      bone->inheritScale = Bool(b, "inheritScale", true);
      bone->flipX = Bool(b, "flipX", false);
      bone->flipY = Bool(b, "flipY", false);
      m_data->bones.push_back(std::move(bone));
    }
  }

  // IK constraints: one bone, or two of which the second lies below the first; a target bone.
  void ReadIk(json_object* constraints) {
    for (size_t i = 0; i < Length(constraints); ++i) {
      json_object* c = At(constraints, i);
      auto ik = std::make_unique<IkConstraintData>();
      ik->name = Name(c, "constraint");
      if (SkeletonData_FindIkConstraintIndex(m_data, ik->name.c_str()) >= 0)
        throw Bad("two IK constraints named " + ik->name);
      json_object* bones = Array(c, "bones");
      if (Length(bones) != 1 && Length(bones) != 2) throw Bad("an IK constraint needs one or two bones: " + ik->name);
      for (size_t k = 0; k < Length(bones); ++k) {
        json_object* name = At(bones, k);
        const char* boneName = json_object_is_type(name, json_type_string) ? json_object_get_string(name) : "";
        BoneData* bone = SkeletonData_FindBone(m_data, boneName);
        if (bone == nullptr) throw Bad(std::string("IK bone not found: ") + boneName);
        ik->bones.push_back(bone);
      }
      // The walk starts at the second bone's parent and climbs until it meets the first bone or
      // runs out above the root. With upper, lower and hand in a chain, upper and hand pass
      // although they are not direct parent and child. Naming the same bone twice fails, since a
      // bone is never above itself.
      if (ik->bones.size() == 2) {
        const BoneData* above = ik->bones[1]->parent;
        while (above != nullptr && above != ik->bones[0]) above = above->parent;
        if (above == nullptr) throw Bad("an IK constraint's second bone is not below its first: " + ik->name);
      }
      const char* target = Text(c, "target", "");
      ik->target = SkeletonData_FindBone(m_data, target);
      if (ik->target == nullptr) throw Bad(std::string("Target bone not found: ") + target);
      ik->mix = Float(c, "mix", 1);
      // Kept as a sign, 1 or -1, the same form the constraint's timeline uses for its keys.
      ik->bendDirection = Bool(c, "bendPositive", true) ? 1 : -1;
      m_data->ikConstraints.push_back(std::move(ik));
    }
  }

  // The events animations may fire, by name, with their values.
  void ReadEvents(json_object* events) {
    if (events == nullptr) return;
    // Events are keyed by name in a JSON object, and json-c keeps one value for a repeated key, so
    // there is no check for duplicates as there is for bones and slots.
    json_object_object_foreach(events, name, values) {
      if (!json_object_is_type(values, json_type_object)) throw Bad(std::string("not an event: ") + name);
      auto event = std::make_unique<EventData>();
      event->name = name;
      // These values are the defaults for ReadEventKeys, so the events must be read before the
      // animations.
      event->intValue = WholeNumber(values, "int", 0);
      event->floatValue = Float(values, "float", 0);
      event->stringValue = Text(values, "string", "");
      m_data->events.push_back(std::move(event));
    }
  }

  // The order of this list is the setup order: slot->index is the place in it, and the offsets in
  // ReadDrawOrder count from it.
  void ReadSlots(json_object* slots) {
    for (size_t i = 0; i < Length(slots); ++i) {
      json_object* s = At(slots, i);
      auto slot = std::make_unique<SlotData>();
      slot->name = Name(s, "slot");
      if (SkeletonData_FindSlot(m_data, slot->name.c_str()) != nullptr) throw Bad("two slots named " + slot->name);
      const char* bone = Text(s, "bone", "");
      slot->bone = SkeletonData_FindBone(m_data, bone);
      if (slot->bone == nullptr) throw Bad(std::string("Slot bone not found: ") + bone);
      slot->index = static_cast<int32_t>(i);
      Tint(s, slot.get());
      // Only the name is kept, because the skins that hold the attachments have not been read yet.
      // hasAttachment tells a slot without one from a slot whose name is merely empty.
      if (const char* attachment = Text(s, "attachment", nullptr)) {
        slot->attachmentName = attachment;
        slot->hasAttachment = true;
      }
      m_data->slots.push_back(std::move(slot));
    }
  }

  void ReadSkins(json_object* skins) {
    if (skins == nullptr) return;
    json_object_object_foreach(skins, skinName, slots) {
      if (!json_object_is_type(slots, json_type_object)) throw Bad(std::string("not a skin: ") + skinName);
      auto skin = std::make_unique<Skin>();
      skin->name = skinName;
      json_object_object_foreach(slots, slotName, attachments) {
        // Attachments are filed under the slot's index and the key of the entry, and ReadDeforms
        // later finds them by the same pair.
        int32_t slotIndex = SkeletonData_FindSlotIndex(m_data, slotName);
        if (slotIndex < 0) throw Bad(std::string("Slot not found: ") + slotName);
        if (!json_object_is_type(attachments, json_type_object)) throw Bad(std::string("not a slot's: ") + slotName);
        json_object_object_foreach(attachments, attachmentName, value) {
          Skin_AddAttachment(skin.get(), slotIndex, attachmentName, ReadAttachment(skin.get(), attachmentName, value));
        }
      }
      // The pointer is taken before the skin is moved into the list; the move hands over ownership
      // only, so the address stays the same. A skeleton without a skin of this name leaves
      // defaultSkin as it was.
      if (skin->name == "default") m_data->defaultSkin = skin.get();
      m_data->skins.push_back(std::move(skin));
    }
  }

  std::unique_ptr<Attachment> ReadAttachment(const Skin* skin, const char* key, json_object* a) {
    if (!json_object_is_type(a, json_type_object)) throw Bad(std::string("not an attachment: ") + key);
    // The defaults are chained: the name falls back to the entry's key and the path to the name.
    // An entry "head" with the name "head-a" and no path is asked for under the path "head-a".
    const char* name = Text(a, "name", key);
    const char* path = Text(a, "path", name);
    const char* typeName = Text(a, "type", "region");
    AttachmentType type;
    if (std::strcmp(typeName, "region") == 0)
      type = kAttachmentRegion;
    else if (std::strcmp(typeName, "boundingbox") == 0)
      type = kAttachmentBoundingBox;
    else if (std::strcmp(typeName, "mesh") == 0)
      type = kAttachmentMesh;
    else if (std::strcmp(typeName, "skinnedmesh") == 0)
      type = kAttachmentSkinnedMesh;
    else
      throw Bad(std::string("Unknown attachment type: ") + typeName);
    // The casts below are unchecked, so the loader has to return an object of the very type it was
    // asked for. A null return means failure, with the reason in the loader's error.
    std::unique_ptr<Attachment> made = AtlasAttachmentLoader_NewAttachment(m_json->loader, skin, type, name, path);
    if (made == nullptr) throw Bad(m_json->loader->error);
    float s = m_json->scale;
    switch (type) {
      case kAttachmentRegion: {
        auto* region = static_cast<RegionAttachment*>(made.get());
        region->x = Float(a, "x", 0) * s;
        region->y = Float(a, "y", 0) * s;
        region->scaleX = Float(a, "scaleX", 1);
        region->scaleY = Float(a, "scaleY", 1);
        region->rotation = Float(a, "rotation", 0);
        // The default of 32 is in the text's units and is scaled like a given size, so a scale of
        // 0.5 makes it 16.
        region->width = Float(a, "width", 32) * s;
        region->height = Float(a, "height", 32) * s;
        Tint(a, region);
        // Runs after the last field is set, as it is given nothing but the region to work from.
        RegionAttachment_UpdateOffset(region);
        break;
      }
      case kAttachmentBoundingBox: {
        auto* box = static_cast<BoundingBoxAttachment*>(made.get());
        box->vertices = Floats(Array(a, "vertices"), "vertices");
        // The values are x, y pairs, so an odd count would leave a vertex without its y.
        if (box->vertices.size() % 2 != 0) throw Bad(std::string("an odd count of vertex values: ") + name);
        for (float& v : box->vertices) v *= s;
        break;
      }
      case kAttachmentMesh: {
        auto* mesh = static_cast<MeshAttachment*>(made.get());
        mesh->vertices = Floats(Array(a, "vertices"), "vertices");
        for (float& v : mesh->vertices) v *= s;
        mesh->regionUVs = Floats(Array(a, "uvs"), "uvs");
        // Vertices and uvs are both pairs, one of each per vertex, so four corners need 8 values
        // in both lists. ReadMesh counts vertices by the uvs alone, and without this check a
        // triangle could name a vertex that has a uv but no position.
        if (mesh->vertices.size() % 2 != 0 || mesh->regionUVs.size() != mesh->vertices.size())
          throw Bad(std::string("a mesh's vertices and uvs do not match: ") + name);
        ReadMesh(a, mesh, name);
        break;
      }
      case kAttachmentSkinnedMesh: {
        auto* mesh = static_cast<SkinnedMeshAttachment*>(made.get());
        // The uvs must be read before the weights, since ReadWeights and ReadMesh both take the
        // vertex count from them.
        mesh->regionUVs = Floats(Array(a, "uvs"), "uvs");
        if (mesh->regionUVs.size() % 2 != 0) throw Bad(std::string("an odd count of uv values: ") + name);
        ReadWeights(Array(a, "vertices"), mesh, name);
        ReadMesh(a, mesh, name);
        break;
      }
    }
    return made;
  }

  // What both kinds of mesh have after their vertices: triangles over them, the hull, the page
  // coordinates of their uvs and a colour.
  template <typename Mesh>
  static void ReadMesh(json_object* a, Mesh* mesh, const char* name) {
    size_t vertexCount = mesh->regionUVs.size() / 2;
    // Depends on regionUVs being filled already: the triangle indices and the hull are checked
    // against the count taken from it.
    mesh->triangles = Triangles(Array(a, "triangles"), vertexCount, name);
    mesh->hullLength = Hull(a, vertexCount);
    Attachment_ComputePageUVs(mesh->region, mesh->regionUVs, &mesh->uvs);
    Tint(a, mesh);
  }

  // The weighted vertices: per vertex its bone count n, then n groups of bone index, x, y, weight; as many
  // vertices as the uvs give.
  void ReadWeights(json_object* values, SkinnedMeshAttachment* mesh, const char* name) {
    size_t n = Length(values), at = 0;
    size_t vertices = mesh->regionUVs.size() / 2;
    if (n > kMostVertices * 16) throw Bad(std::string("too many weights: ") + name);
    for (size_t v = 0; v < vertices; ++v) {
      if (at >= n) throw Bad(std::string("a skinned mesh's weights end early: ") + name);
      // A vertex on two bones is written 2, b, x, y, w, b, x, y, w. That appends 2 and both bone
      // indices to mesh->bones and six floats to mesh->weights. The two lists must be walked
      // together, with three weights for each bone index, and the counts inside bones mark where a
      // vertex begins.
      int32_t count = Int(At(values, at++), "bone count");
      // The whole group is checked here, so the reads in the loop below need no test of their own.
      // A count of 2 needs 8 more values; a count of 0 is accepted and adds no weights. The
      // negative test comes first because the cast would turn -1 into a huge number.
      if (count < 0 || static_cast<size_t>(count) * 4 > n - at)
        throw Bad(std::string("a skinned mesh's bone count is out of range: ") + name);
      mesh->bones.push_back(count);
      for (int32_t k = 0; k < count; ++k) {
        int32_t bone = Int(At(values, at++), "bone");
        if (bone < 0 || static_cast<size_t>(bone) >= m_data->bones.size())
          throw Bad(std::string("a skinned mesh names no bone: ") + name);
        mesh->bones.push_back(bone);
        mesh->weights.push_back(Number(At(values, at++), "x") * m_json->scale);
        mesh->weights.push_back(Number(At(values, at++), "y") * m_json->scale);
        mesh->weights.push_back(Number(At(values, at++), "weight"));
      }
    }
    // Values left over mean the list and the uvs disagree about the number of vertices.
    if (at != n) throw Bad(std::string("a skinned mesh has more weights than vertices: ") + name);
  }

  static std::vector<int32_t> Triangles(json_object* values, size_t vertexCount, const char* name) {
    std::vector<int32_t> triangles;
    size_t n = Length(values);
    // Three indices make a triangle. A missing list gives none, which passes.
    if (n % 3 != 0 || n > kMostVertices * 6) throw Bad(std::string("a mesh's triangles are not whole: ") + name);
    for (size_t i = 0; i < n; ++i) {
      int32_t index = Int(At(values, i), "triangle");
      if (index < 0 || static_cast<size_t>(index) >= vertexCount)
        throw Bad(std::string("a mesh's triangle names no vertex: ") + name);
      triangles.push_back(index);
    }
    return triangles;
  }

  static int32_t Hull(json_object* a, size_t vertexCount) {
    json_object* hull = Member(a, "hull");
    if (hull == nullptr) return 0;
    int32_t h = Int(hull, "hull");
    // A hull outside the mesh is brought into range instead of refused: with 8 vertices a hull of
    // 10 becomes 8, and a negative one becomes 0.
    return h < 0 ? 0 : static_cast<size_t>(h) > vertexCount ? static_cast<int32_t>(vertexCount) : h;
  }

  // Makes one timeline per kind of key and lets Keep store it and stretch the duration. Nothing
  // reaches m_data until the last line, so a fault on the way drops the whole animation. An
  // unknown timeline kind under a bone or slot throws.
  void ReadAnimation(const char* name, json_object* map) {
    if (!json_object_is_type(map, json_type_object)) throw Bad(std::string("not an animation: ") + name);
    auto animation = std::make_unique<Animation>();
    animation->name = name;
    float duration = 0;
    if (json_object* bones = Object(map, "bones")) {
      json_object_object_foreach(bones, boneName, timelines) {
        int32_t boneIndex = SkeletonData_FindBoneIndex(m_data, boneName);
        if (boneIndex < 0) throw Bad(std::string("Bone not found: ") + boneName);
        if (!json_object_is_type(timelines, json_type_object)) throw Bad(std::string("not a bone's: ") + boneName);
        json_object_object_foreach(timelines, kind, keys) {
          auto timeline = std::make_unique<BoneTimeline>();
          timeline->boneIndex = boneIndex;
          bool rotate = std::strcmp(kind, "rotate") == 0;
          if (rotate)
            timeline->kind = BoneTimeline::kRotate;
          else if (std::strcmp(kind, "translate") == 0)
            timeline->kind = BoneTimeline::kTranslate;
          else if (std::strcmp(kind, "scale") == 0)
            timeline->kind = BoneTimeline::kScale;
          else if (std::strcmp(kind, "flipX") == 0)
            timeline->kind = BoneTimeline::kFlipX;
          else if (std::strcmp(kind, "flipY") == 0)
            timeline->kind = BoneTimeline::kFlipY;
          else
            throw Bad(std::string("Invalid timeline type for a bone: ") + kind);
          bool flip = timeline->kind == BoneTimeline::kFlipX || timeline->kind == BoneTimeline::kFlipY;
          json_object* list = ArrayValue(keys, kind);
          // Only translations are lengths, so only they take the scale. A scale key without x or y
          // means 1, no change, while a translation without them means 0. With a scale of 0.5, a
          // translate key of x 40 and no y is stored as 20, 0.
          float scale = timeline->kind == BoneTimeline::kTranslate ? m_json->scale : 1.0f;
          float fallback = timeline->kind == BoneTimeline::kScale ? 1.0f : 0.0f;
          // times and curves gain one entry per key. values gains one for rotate and flip keys but
          // two for translate and scale keys, so key i's values begin at i or at 2 * i.
          for (size_t i = 0; i < Length(list); ++i) {
            json_object* key = At(list, i);
            timeline->times.push_back(KeyTime(key, timeline->times));
            if (rotate) {
              timeline->values.push_back(Float(key, "angle", 0));
            } else if (flip) {
              // A flip key says its state under the axis it flips.
              const char* axis = timeline->kind == BoneTimeline::kFlipX ? "x" : "y";
              timeline->values.push_back(Bool(key, axis, false) ? 1.0f : 0.0f);
            } else {
              timeline->values.push_back(Float(key, "x", fallback) * scale);
              timeline->values.push_back(Float(key, "y", fallback) * scale);
            }
            timeline->curves.push_back(ReadCurve(key));
          }
          Keep(animation.get(), std::move(timeline), &duration);
        }
      }
    }
    if (json_object* slots = Object(map, "slots")) {
      json_object_object_foreach(slots, slotName, timelines) {
        int32_t slotIndex = SkeletonData_FindSlotIndex(m_data, slotName);
        if (slotIndex < 0) throw Bad(std::string("Slot not found: ") + slotName);
        if (!json_object_is_type(timelines, json_type_object)) throw Bad(std::string("not a slot's: ") + slotName);
        json_object_object_foreach(timelines, kind, keys) {
          json_object* list = ArrayValue(keys, kind);
          if (std::strcmp(kind, "color") == 0) {
            auto timeline = std::make_unique<ColorTimeline>();
            timeline->slotIndex = slotIndex;
            for (size_t i = 0; i < Length(list); ++i) {
              json_object* key = At(list, i);
              timeline->times.push_back(KeyTime(key, timeline->times));
              // A key without a colour is white, and four values are added for each key, so key
              // i's begin at 4 * i.
              float rgba[4] = {1, 1, 1, 1};
              Colour(key, "color", rgba);
              timeline->values.insert(timeline->values.end(), rgba, rgba + 4);
              timeline->curves.push_back(ReadCurve(key));
            }
            Keep(animation.get(), std::move(timeline), &duration);
          } else if (std::strcmp(kind, "attachment") == 0) {
            auto timeline = std::make_unique<AttachmentTimeline>();
            timeline->slotIndex = slotIndex;
            for (size_t i = 0; i < Length(list); ++i) {
              json_object* key = At(list, i);
              timeline->times.push_back(KeyTime(key, timeline->times));
              // A key whose name is missing or null still adds an entry, an empty text, so that
              // names and times stay the same length. These keys carry no curve.
              timeline->names.emplace_back(Text(key, "name", ""));
            }
            Keep(animation.get(), std::move(timeline), &duration);
          } else {
            throw Bad(std::string("Invalid timeline type for a slot: ") + kind);
          }
        }
      }
    }
    if (json_object* constraints = Object(map, "ik")) {
      json_object_object_foreach(constraints, ikName, keys) {
        ReadIkTimeline(ikName, ArrayValue(keys, "ik"), animation.get(), &duration);
      }
    }
    if (json_object* deforms = Object(map, "ffd")) ReadDeforms(deforms, animation.get(), &duration);
    // Both spellings are accepted; if a text has both, "draworder" is used and the other is
    // ignored.
    json_object* drawOrder = Member(map, "draworder");
    if (drawOrder == nullptr) drawOrder = Member(map, "drawOrder");
    if (drawOrder != nullptr) ReadDrawOrder(ArrayValue(drawOrder, "draworder"), animation.get(), &duration);
    if (json_object* events = Array(map, "events")) ReadEventKeys(events, animation.get(), &duration);
    // The duration is the latest key time among the timelines kept, and 0 when there are none or
    // none reaches past 0.
    animation->duration = duration;
    m_data->animations.push_back(std::move(animation));
  }

  void ReadIkTimeline(const char* name, json_object* list, Animation* animation, float* duration) {
    int32_t index = SkeletonData_FindIkConstraintIndex(m_data, name);
    if (index < 0) throw Bad(std::string("IK constraint not found: ") + name);
    auto timeline = std::make_unique<IkConstraintTimeline>();
    timeline->ikIndex = index;
    for (size_t i = 0; i < Length(list); ++i) {
      json_object* key = At(list, i);
      timeline->times.push_back(KeyTime(key, timeline->times));
      // The defaults match those of the constraint itself in ReadIk: full mix and a positive bend.
      timeline->mixes.push_back(Float(key, "mix", 1));
      timeline->bendDirections.push_back(Bool(key, "bendPositive", true) ? 1 : -1);
      timeline->curves.push_back(ReadCurve(key));
    }
    Keep(animation, std::move(timeline), duration);
  }

  // Mesh deforms by skin, slot and attachment. Each key gives some of the attachment's vertex values from
  // its offset on ("vertices", none: all at their setup places); a mesh's or a bounding box's are added to
  // its own vertices, a weighted mesh's are offsets of its weighted places.
  void ReadDeforms(json_object* skins, Animation* animation, float* duration) {
    json_object_object_foreach(skins, skinName, slots) {
      const Skin* skin = SkeletonData_FindSkin(m_data, skinName);
      if (skin == nullptr) throw Bad(std::string("Skin not found: ") + skinName);
      if (!json_object_is_type(slots, json_type_object)) throw Bad(std::string("not a skin's: ") + skinName);
      json_object_object_foreach(slots, slotName, attachments) {
        int32_t slotIndex = SkeletonData_FindSlotIndex(m_data, slotName);
        if (slotIndex < 0) throw Bad(std::string("Slot not found: ") + slotName);
        if (!json_object_is_type(attachments, json_type_object)) throw Bad(std::string("not a slot's: ") + slotName);
        json_object_object_foreach(attachments, attachmentName, keys) {
          // The lookup uses the key the attachment has in its skin, not the name given inside it.
          // The timeline keeps this raw pointer, so it can be used only as long as the skin holds
          // the attachment.
          const Attachment* attachment = Skin_GetAttachment(skin, slotIndex, attachmentName);
          if (attachment == nullptr) throw Bad(std::string("Attachment not found: ") + attachmentName);
          ReadDeform(attachment, slotIndex, ArrayValue(keys, "ffd"), animation, duration);
        }
      }
    }
  }

  void ReadDeform(const Attachment* attachment, int32_t slotIndex, json_object* list, Animation* animation,
                  float* duration) {
    // The range check below uses this count while the writes go into a copy of setup, so for a
    // mesh or a bounding box it must equal the number of values in its vertices.
    size_t count = Attachment_DeformLength(attachment);
    if (count == 0) throw Bad("a deform of an attachment without vertices: " + attachment->name);
    auto timeline = std::make_unique<FfdTimeline>();
    timeline->slotIndex = slotIndex;
    timeline->attachment = attachment;
    // The setup values each key starts from.
    std::vector<float> setup(count, 0.0f);
    if (attachment->type == kAttachmentMesh)
      setup = static_cast<const MeshAttachment*>(attachment)->vertices;
    else if (attachment->type == kAttachmentBoundingBox)
      setup = static_cast<const BoundingBoxAttachment*>(attachment)->vertices;
    for (size_t i = 0; i < Length(list); ++i) {
      // m_deformValues never passes the limit, so the subtraction cannot wrap. An attachment of
      // 1000 values can have 16777 keys in all, as 216 of the 16777216 values are then left. The
      // check precedes the copy, because a key holds the full set of values even when its text is
      // just {}.
      if (count > kMostDeformValues - m_deformValues) throw Bad("the deforms hold too many values");
      m_deformValues += count;
      json_object* key = At(list, i);
      timeline->times.push_back(KeyTime(key, timeline->times));
      std::vector<float> placed = setup;
      if (json_object* values = Array(key, "vertices")) {
        int32_t offset = WholeNumber(key, "offset", 0);
        size_t length = Length(values);
        // length is compared with count first, so count - length cannot wrap. With 8 values, 3
        // given from offset 4 on change places 4 to 6, while from offset 6 they would run past the
        // end and throw.
        if (offset < 0 || length > count || static_cast<size_t>(offset) > count - length)
          throw Bad("a deform's vertices lie outside its attachment's: " + attachment->name);
        // The setup vertices were scaled when the attachment was read, so the change has to be
        // scaled too before it is added.
        for (size_t k = 0; k < length; ++k)
          placed[static_cast<size_t>(offset) + k] += Number(At(values, k), "vertices") * m_json->scale;
      }
      timeline->vertices.push_back(std::move(placed));
      timeline->curves.push_back(ReadCurve(key));
    }
    Keep(animation, std::move(timeline), duration);
  }

  // Event keys: the event's name, and values that stand in for the event's own.
  void ReadEventKeys(json_object* list, Animation* animation, float* duration) {
    auto timeline = std::make_unique<EventTimeline>();
    for (size_t i = 0; i < Length(list); ++i) {
      json_object* key = At(list, i);
      const char* name = Text(key, "name", "");
      const EventData* data = SkeletonData_FindEvent(m_data, name);
      if (data == nullptr) throw Bad(std::string("Event not found: ") + name);
      Event event;
      event.data = data;
      event.time = KeyTime(key, timeline->times);
      // Each value missing from the key is taken from the event of that name, so the stored key is
      // complete by itself.
      event.intValue = WholeNumber(key, "int", data->intValue);
      event.floatValue = Float(key, "float", data->floatValue);
      event.stringValue = Text(key, "string", data->stringValue.c_str());
      timeline->times.push_back(event.time);
      timeline->events.push_back(std::move(event));
    }
    Keep(animation, std::move(timeline), duration);
  }

  // Each key stores a full order, where order[place] is the index of the slot drawn there; a key
  // without offsets stores an empty one. With 4 slots and slot 1 moved by 2, slot 1 goes to place
  // 3, slots 0, 2 and 3 are unchanged, and the order is 0, 2, 3, 1.
  void ReadDrawOrder(json_object* list, Animation* animation, float* duration) {
    auto timeline = std::make_unique<DrawOrderTimeline>();
    size_t slotCount = m_data->slots.size();
    for (size_t i = 0; i < Length(list); ++i) {
      json_object* key = At(list, i);
      timeline->times.push_back(KeyTime(key, timeline->times));
      std::vector<int32_t> order;
      if (json_object* offsets = Array(key, "offsets")) {
        // Each named slot moves by its offset from its setup place; the others keep their order in the
        // places left.
        order.assign(slotCount, -1);
        // original is the next slot not yet dealt with. Slots skipped on the way to a named one
        // are gathered here in setup order.
        std::vector<int32_t> unchanged;
        size_t original = 0;
        for (size_t k = 0; k < Length(offsets); ++k) {
          json_object* entry = At(offsets, k);
          const char* slotName = Text(entry, "slot", "");
          int32_t slot = SkeletonData_FindSlotIndex(m_data, slotName);
          if (slot < 0) throw Bad(std::string("Slot not found: ") + slotName);
          // The entries must name slots in rising setup order. A slot named twice fails as well,
          // because original has already moved past it. The loop below counts up to the slot and
          // would miss it if original were already beyond it.
          if (static_cast<size_t>(slot) < original) throw Bad("draw order offsets out of slot order");
          while (original != static_cast<size_t>(slot)) unchanged.push_back(static_cast<int32_t>(original++));
          // The sum is made in 64 bits so that a large offset cannot overflow before the range
          // check. The offset has no default: an entry without one throws.
          int64_t place = static_cast<int64_t>(original) + Int(Member(entry, "offset"), "offset");
          // -1 marks a free place, so two slots moved to the same place are refused here.
          if (place < 0 || place >= static_cast<int64_t>(slotCount) || order[static_cast<size_t>(place)] != -1)
            throw Bad("a draw order offset out of range");
          order[static_cast<size_t>(place)] = static_cast<int32_t>(original++);
        }
        while (original < slotCount) unchanged.push_back(static_cast<int32_t>(original++));
        // Filled from the back: the last free place takes the last unchanged slot, which keeps
        // their order. Each moved slot took exactly one place, so the free places and the
        // unchanged slots are equal in number.
        size_t next = unchanged.size();
        for (size_t place = slotCount; place-- > 0;)
          if (order[place] == -1) {
            if (next == 0) throw Bad("a draw order out of range");
            order[place] = unchanged[--next];
          }
      }
      timeline->orders.push_back(std::move(order));
    }
    Keep(animation, std::move(timeline), duration);
  }

  // For a value already taken from its object. Unlike Array it does not let null pass, so a
  // timeline written as null is a fault and not an empty list.
  static json_object* ArrayValue(json_object* value, const char* what) {
    if (!json_object_is_type(value, json_type_array)) throw Bad(std::string("not a list of keys: ") + what);
    return value;
  }

  template <typename T>
  static void Keep(Animation* animation, std::unique_ptr<T> timeline, float* duration) {
    // A timeline without keys is dropped, so each one stored has at least one time. KeyTime keeps
    // the times in order, which makes the last one the largest.
    if (timeline->times.empty()) return;
    *duration = std::fmax(*duration, timeline->times.back());
    animation->timelines.push_back(std::move(timeline));
  }

  // Both pointers are borrowed: the caller frees the data when Read throws.
  SkeletonJson* m_json;
  SkeletonData* m_data;
  size_t m_deformValues = 0;  // the values the deform keys read so far hold
};

}  // namespace

// The result and the loader made with it are released together by SkeletonJson_Dispose.
SkeletonJson* SkeletonJson_Create(Atlas* atlas) {
  auto* json = new SkeletonJson();
  json->loader = AtlasAttachmentLoader_Create(atlas);
  return json;
}

void SkeletonJson_Dispose(SkeletonJson* json) {
  if (json == nullptr) return;
  AtlasAttachmentLoader_Dispose(json->loader);
  delete json;
}

// Returns a new skeleton that the caller owns, or null with the reason in json->error. The error
// is cleared first, so after a success it is empty.
SkeletonData* SkeletonJson_ReadSkeletonData(SkeletonJson* json, const char* text, size_t length) {
  json->error.clear();
  // json-c takes the length as an int, so a longer text would be cut or turn negative in the cast
  // below.
  if (length > static_cast<size_t>(INT_MAX)) {
    json->error = "the skeleton text is too long";
    return nullptr;
  }
  json_tokener* tokener = json_tokener_new();
  json_object* root = json_tokener_parse_ex(tokener, text, static_cast<int>(length));
  // The tokener holds both the status and the place where parsing stopped, so both are read before
  // it is freed. json-c stops after the first complete value without complaint, so the loop below
  // must find text such as {} x itself and turn it into an error.
  enum json_tokener_error parsed = json_tokener_get_error(tokener);
  // Only blanks may follow the skeleton.
  for (size_t at = json_tokener_get_parse_end(tokener);
       root != nullptr && parsed == json_tokener_success && at < length; ++at)
    if (text[at] != ' ' && text[at] != '\t' && text[at] != '\r' && text[at] != '\n')
      parsed = json_tokener_error_parse_unexpected;
  json_tokener_free(tokener);
  if (root == nullptr || parsed != json_tokener_success) {
    // json_tokener_continue means the parser was still waiting for more input, which json-c does
    // not count as an error, so it gets its own wording.
    json->error = std::string("Invalid skeleton JSON: ") +
                  (parsed == json_tokener_continue ? "the text ends early" : json_tokener_error_desc(parsed));
    // root may be null here, which json_object_put accepts.
    json_object_put(root);
    return nullptr;
  }
  auto* data = new SkeletonData();
  // The data is a plain pointer because it is returned to the caller, so a failed read has to
  // delete it here, along with what was already stored in it.
  try {
    Reader(json, data).Read(root);
  } catch (const Bad& bad) {
    json->error = bad.what();
    delete data;
    data = nullptr;
  }
  // The texts the Reader handles point into this tree, so it is released only once the reading has
  // ended, whether it succeeded or not.
  json_object_put(root);
  return data;
}

// Sets the error itself only when the file cannot be read; otherwise the result and the error are
// those of SkeletonJson_ReadSkeletonData.
SkeletonData* SkeletonJson_ReadSkeletonDataFile(SkeletonJson* json, const char* path) {
  int32_t length = 0;
  uint8_t* bytes = Skeleton_ReadFile(path, &length);
  if (bytes == nullptr) {
    json->error = std::string("Unable to read skeleton file: ") + path;
    return nullptr;
  }
  SkeletonData* data =
      SkeletonJson_ReadSkeletonData(json, reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  // The bytes are needed only for parsing, since json-c makes its own copies of the texts, so they
  // are freed whether or not a skeleton came out.
  MemoryManager_Free(bytes);
  return data;
}
