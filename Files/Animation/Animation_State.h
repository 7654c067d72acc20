// The skeleton runtime's animations and their playing: timelines of keyed values (bone turn, place, scale
// and flips; IK mix and bend; slot colour, attachment and mesh deform; draw order; events) eased by
// linear, stepped or bezier curves; the mix times between animations; and the animation state, whose
// tracks each play one animation, crossfading from the one before it over the mix time, and tell its
// listener of the events their animations pass. Higher tracks are applied over lower ones.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct Attachment;
struct EventData;
struct Skeleton;
struct SkeletonData;

// An event key: the event and the values it fires with.
struct Event {
  const EventData* data = nullptr;
  float time = 0;
  int32_t intValue = 0;
  float floatValue = 0;
  std::string stringValue;
};

// The easing of one key to the next.
struct Curve {
  enum Kind : uint8_t { kLinear, kStepped, kBezier } kind = kLinear;
  float cx1 = 0, cy1 = 0, cx2 = 1, cy2 = 1;  // the bezier's control points, the ends being (0, 0) and (1, 1)
};
// The eased fraction for a linear fraction 0..1 of the way between two keys.
float Curve_Apply(const Curve& curve, float fraction);

struct Timeline {
  virtual ~Timeline() = default;
  // Applies the value at time, blended over the current one by alpha (1: replaces it). lastTime is the
  // time of the previous application; the events keyed after it and at or before time are added to
  // events, when given.
  virtual void Apply(Skeleton* skeleton, float lastTime, float time, std::vector<const Event*>* events,
                     float alpha) const = 0;
};

// Bone turn (degrees), place, scale or flip keys: times with one or two values each. A flip (1: on) holds
// from its key on.
struct BoneTimeline : Timeline {
  enum Kind : uint8_t { kRotate, kTranslate, kScale, kFlipX, kFlipY } kind = kRotate;
  int32_t boneIndex = 0;
  std::vector<float> times;
  std::vector<float> values;  // one per key for turns and flips, two (x, y) otherwise
  std::vector<Curve> curves;  // one per key: the easing toward the next
  void Apply(Skeleton* skeleton, float lastTime, float time, std::vector<const Event*>* events,
             float alpha) const override;
};

// An IK constraint's mix (eased) and bend direction (held from its key on).
struct IkConstraintTimeline : Timeline {
  int32_t ikIndex = 0;
  std::vector<float> times;
  std::vector<float> mixes;
  std::vector<int32_t> bendDirections;
  std::vector<Curve> curves;
  void Apply(Skeleton* skeleton, float lastTime, float time, std::vector<const Event*>* events,
             float alpha) const override;
};

// A mesh deform: while the slot shows the attachment, its vertices as each key places them (every key
// holds them all, Attachment_DeformLength values).
struct FfdTimeline : Timeline {
  int32_t slotIndex = 0;
  const Attachment* attachment = nullptr;
  std::vector<float> times;
  std::vector<std::vector<float>> vertices;
  std::vector<Curve> curves;
  void Apply(Skeleton* skeleton, float lastTime, float time, std::vector<const Event*>* events,
             float alpha) const override;
};

// Events fired as the animation passes their keys.
struct EventTimeline : Timeline {
  std::vector<float> times;
  std::vector<Event> events;
  void Apply(Skeleton* skeleton, float lastTime, float time, std::vector<const Event*>* events,
             float alpha) const override;
};

struct ColorTimeline : Timeline {
  int32_t slotIndex = 0;
  std::vector<float> times;
  std::vector<float> values;  // r, g, b, a per key
  std::vector<Curve> curves;
  void Apply(Skeleton* skeleton, float lastTime, float time, std::vector<const Event*>* events,
             float alpha) const override;
};

// The slot shows the keyed attachment from its key on (an empty name: none).
struct AttachmentTimeline : Timeline {
  int32_t slotIndex = 0;
  std::vector<float> times;
  std::vector<std::string> names;
  void Apply(Skeleton* skeleton, float lastTime, float time, std::vector<const Event*>* events,
             float alpha) const override;
};

// Each key gives the slots' indices in drawing order, or nothing for the setup order.
struct DrawOrderTimeline : Timeline {
  std::vector<float> times;
  std::vector<std::vector<int32_t>> orders;
  void Apply(Skeleton* skeleton, float lastTime, float time, std::vector<const Event*>* events,
             float alpha) const override;
};

struct Animation {
  std::string name;
  float duration = 0;  // seconds
  std::vector<std::unique_ptr<Timeline>> timelines;
};
// Every timeline at time (looped: taken modulo the duration), blended by alpha; the events passed since
// lastTime are added to events when given (looped across the end: those before the end, then those from
// the start).
void Animation_Apply(const Animation* animation, Skeleton* skeleton, float lastTime, float time, bool loop,
                     std::vector<const Event*>* events, float alpha);

struct AnimationMix {
  const Animation* from;
  const Animation* to;
  float duration;
};

struct AnimationStateData {
  SkeletonData* skeletonData = nullptr;
  std::vector<AnimationMix> mixes;
  float defaultMix = 0;
};
AnimationStateData* AnimationStateData_Create(SkeletonData* data);
void AnimationStateData_Dispose(AnimationStateData* data);
void AnimationStateData_SetMix(AnimationStateData* data, const Animation* from, const Animation* to, float duration);
// By names; nothing when either animation is unknown.
void AnimationStateData_SetMixByName(AnimationStateData* data, const char* from, const char* to, float duration);
float AnimationStateData_GetMix(const AnimationStateData* data, const Animation* from, const Animation* to);

struct TrackEntry {
  const Animation* animation = nullptr;
  bool loop = true;
  float time = 0, lastTime = -1;
  // The entry this one crossfades from, over mixDuration seconds.
  std::unique_ptr<TrackEntry> previous;
  float mixTime = 0, mixDuration = 0;
};

// What a listener hears of a track.
enum AnimationEventKind : int32_t { kAnimationStart = 0, kAnimationEnd = 1, kAnimationEvent = 2 };

struct AnimationState;
// Called as entries start and end, and for each event the track's animation passes (event null for the
// others).
using AnimationStateListener = void (*)(AnimationState* state, int32_t track, int32_t kind, const Event* event);

struct AnimationState {
  AnimationStateData* data = nullptr;
  // By track number, only the tracks in use: a game may name any track.
  std::map<int32_t, std::unique_ptr<TrackEntry>> tracks;
  void* rendererObject = nullptr;
  AnimationStateListener listener = nullptr;
};
AnimationState* AnimationState_Create(AnimationStateData* data);
void AnimationState_Dispose(AnimationState* state);
// Plays the animation on the track from its start, crossfading from what the track played.
TrackEntry* AnimationState_SetAnimation(AnimationState* state, int32_t track, const Animation* animation, bool loop);
void AnimationState_ClearTrack(AnimationState* state, int32_t track);
// The track's entry, or null.
TrackEntry* AnimationState_GetCurrent(const AnimationState* state, int32_t track);
// Advances every track by delta seconds.
void AnimationState_Update(AnimationState* state, float delta);
// Poses the skeleton by every track, telling the listener of the events each track's current animation
// passed since its last application (the animation it fades from fires none).
void AnimationState_Apply(AnimationState* state, Skeleton* skeleton);
