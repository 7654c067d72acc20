// The skeleton runtime's timelines, curves, mix times and animation state.
#include "Files/Animation/Animation_State.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Files/Animation/Animation_Skeleton.h"

namespace {

// An angle difference brought into -180..180.
float Wrap180(float degrees) {
  // fmod keeps the sign and leaves a value between -360 and 360, so one turn added or taken away
  // is enough: 350 becomes -10 and -190 becomes 170.
  degrees = std::fmod(degrees, 360.0f);
  if (degrees > 180) degrees -= 360;
  if (degrees < -180) degrees += 360;
  return degrees;
}

// The key at or before time (times ascending; time at or past the first key).
size_t KeyAt(const std::vector<float>& times, float time) {
  // upper_bound finds the first key later than time, so the one before it is wanted, and of
  // several keys at the same time the last wins. With times 0, 1, 2 and time 1 it finds index 2
  // and the result is 1. A time before the first key would wrap the subtraction round, which is
  // why callers return early for it.
  auto after = std::upper_bound(times.begin(), times.end(), time);
  return static_cast<size_t>(after - times.begin()) - 1;
}

// Where time lies between key i and the next, eased by key i's curve.
float Between(const std::vector<float>& times, const std::vector<Curve>& curves, size_t i, float time) {
  // Reads key i + 1, so i must not be the last key; callers handle that one themselves.
  float span = times[i + 1] - times[i];
  // Two keys at the same time count as fully eased, which avoids dividing by zero.
  float fraction = span > 0 ? (time - times[i]) / span : 1.0f;
  return Curve_Apply(curves[i], std::clamp(fraction, 0.0f, 1.0f));
}

// The bezier's coordinate at parameter t for control values p1, p2 (ends 0 and 1).
float Bezier(float p1, float p2, float t) {
  float u = 1 - t;
  return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

}  // namespace

float Curve_Apply(const Curve& curve, float fraction) {
  switch (curve.kind) {
    case Curve::kLinear:
      return fraction;
    case Curve::kStepped:
      return fraction >= 1 ? 1.0f : 0.0f;
    case Curve::kBezier:
      break;
  }
  // The curve's x grows with t when both control x lie in 0..1 (the reader keeps them there): halve the
  // parameter's interval until its x meets the fraction.
  float low = 0, high = 1, t = fraction;
  // Thirty halvings narrow the interval to about a billionth, finer than a float can tell apart
  // near 1.
  for (int32_t i = 0; i < 30; ++i) {
    t = (low + high) / 2;
    if (Bezier(curve.cx1, curve.cx2, t) < fraction)
      low = t;
    else
      high = t;
  }
  // The y control values are not limited here, so the result may leave 0..1 and carry a value past
  // its key.
  return Bezier(curve.cy1, curve.cy2, t);
}

void BoneTimeline::Apply(Skeleton* skeleton, float, float time, std::vector<const Event*>*, float alpha) const {
  // Before its first key a timeline leaves the bone as it finds it.
  if (times.empty() || time < times[0]) return;
  Bone* bone = skeleton->bones[static_cast<size_t>(boneIndex)].get();
  // A flip cannot be blended, so alpha is ignored and it switches at once, even at the start of a
  // crossfade.
  if (kind == kFlipX || kind == kFlipY) {
    (kind == kFlipX ? bone->flipX : bone->flipY) = values[KeyAt(times, time)] != 0;
    return;
  }
  const BoneData* setup = bone->data;
  size_t last = times.size() - 1;
  if (kind == kRotate) {
    float angle;
    // From the last key on its value holds, which also keeps i + 1 in range in the other branch.
    if (time >= times[last]) {
      angle = values[last];
    } else {
      size_t i = KeyAt(times, time);
      // Turns go the short way between keys: from 170 to -170 the difference of -340 wraps to 20,
      // so halfway on a linear curve is 180, not 0.
      float step = Wrap180(values[i + 1] - values[i]);
      angle = values[i] + step * Between(times, curves, i, time);
    }
    // Keys are offsets from the setup turn. The blend goes the short way as well, so at alpha 1
    // the rotation may differ from the target by whole turns, which is the same pose.
    bone->rotation += Wrap180(setup->rotation + angle - bone->rotation) * alpha;
    return;
  }
  float x, y;
  if (time >= times[last]) {
    x = values[last * 2];
    y = values[last * 2 + 1];
  } else {
    size_t i = KeyAt(times, time);
    float f = Between(times, curves, i, time);
    x = values[i * 2] + (values[i * 2 + 2] - values[i * 2]) * f;
    y = values[i * 2 + 1] + (values[i * 2 + 3] - values[i * 2 + 1]) * f;
  }
  // Translate keys add to the setup place, while scale keys multiply the setup scale. With a setup
  // scale of 2, a key of 1.5 and a current scale of 2, alpha 0.5 moves the scale halfway to 3,
  // giving 2.5.
  if (kind == kTranslate) {
    bone->x += (setup->x + x - bone->x) * alpha;
    bone->y += (setup->y + y - bone->y) * alpha;
  } else {
    bone->scaleX += (setup->scaleX * x - bone->scaleX) * alpha;
    bone->scaleY += (setup->scaleY * y - bone->scaleY) * alpha;
  }
}

void IkConstraintTimeline::Apply(Skeleton* skeleton, float, float time, std::vector<const Event*>*, float alpha) const {
  if (times.empty() || time < times[0]) return;
  IkConstraint& ik = skeleton->ikConstraints[static_cast<size_t>(ikIndex)];
  size_t last = times.size() - 1;
  size_t i = time >= times[last] ? last : KeyAt(times, time);
  float mix = mixes[i];
  // The last key has no next one to ease toward, so its mix is used as it stands.
  if (i < last) mix += (mixes[i + 1] - mix) * Between(times, curves, i, time);
  ik.mix += (mix - ik.mix) * alpha;
  // The direction is taken whole from the current key, whatever alpha is.
  ik.bendDirection = bendDirections[i];
}

void FfdTimeline::Apply(Skeleton* skeleton, float, float time, std::vector<const Event*>*, float alpha) const {
  if (times.empty() || time < times[0]) return;
  Slot* slot = skeleton->slots[static_cast<size_t>(slotIndex)].get();
  if (slot->attachment != attachment) return;
  std::vector<float>& placed = slot->attachmentVertices;
  // Every key must hold as many values as the first, because the loops below index them all by
  // this count.
  size_t count = vertices[0].size();
  if (placed.size() != count) {
    // Nothing to blend from: the keyed vertices replace the setup ones.
    placed.assign(count, 0);
    alpha = 1;
  }
  size_t last = times.size() - 1;
  size_t i = time >= times[last] ? last : KeyAt(times, time);
  const std::vector<float>& from = vertices[i];
  if (i == last) {
    for (size_t k = 0; k < count; ++k) placed[k] += (from[k] - placed[k]) * alpha;
    return;
  }
  const std::vector<float>& to = vertices[i + 1];
  float f = Between(times, curves, i, time);
  for (size_t k = 0; k < count; ++k) placed[k] += (from[k] + (to[k] - from[k]) * f - placed[k]) * alpha;
}

void EventTimeline::Apply(Skeleton* skeleton, float lastTime, float time, std::vector<const Event*>* fired,
                          float alpha) const {
  if (fired == nullptr || times.empty()) return;
  // The recursive call cannot recurse again, since no lastTime is greater than infinity. Minus
  // infinity then lets a key at time 0 fire in the second part.
  if (lastTime > time) {
    // Looped across the end: the keys after lastTime up to the end, then those from the start.
    Apply(skeleton, lastTime, std::numeric_limits<float>::infinity(), fired, alpha);
    lastTime = -std::numeric_limits<float>::infinity();
  }
  // The range is lastTime < key <= time, so a key exactly at lastTime does not fire twice. A new
  // TrackEntry starts with lastTime at -1, so a key at 0 fires on the first application. The
  // pointers pushed lead into this timeline's own events and hold only while it lives.
  auto from = std::upper_bound(times.begin(), times.end(), lastTime);
  auto to = std::upper_bound(times.begin(), times.end(), time);
  for (auto key = from; key < to; ++key) fired->push_back(&events[static_cast<size_t>(key - times.begin())]);
}

void ColorTimeline::Apply(Skeleton* skeleton, float, float time, std::vector<const Event*>*, float alpha) const {
  if (times.empty() || time < times[0]) return;
  Slot* slot = skeleton->slots[static_cast<size_t>(slotIndex)].get();
  float c[4];
  size_t last = times.size() - 1;
  if (time >= times[last]) {
    std::copy(values.begin() + static_cast<ptrdiff_t>(last * 4), values.begin() + static_cast<ptrdiff_t>(last * 4 + 4),
              c);
  } else {
    size_t i = KeyAt(times, time);
    float f = Between(times, curves, i, time);
    for (size_t k = 0; k < 4; ++k) c[k] = values[i * 4 + k] + (values[i * 4 + 4 + k] - values[i * 4 + k]) * f;
  }
  slot->r += (c[0] - slot->r) * alpha;
  slot->g += (c[1] - slot->g) * alpha;
  slot->b += (c[2] - slot->b) * alpha;
  slot->a += (c[3] - slot->a) * alpha;
}

void AttachmentTimeline::Apply(Skeleton* skeleton, float, float time, std::vector<const Event*>*, float) const {
  if (times.empty() || time < times[0]) return;
  // The name is looked up at each application and takes effect in full, since an attachment has no
  // halfway state to blend by alpha.
  const std::string& name = names[KeyAt(times, time)];
  Slot_SetAttachment(skeleton->slots[static_cast<size_t>(slotIndex)].get(),
                     name.empty() ? nullptr : Skeleton_GetAttachmentForSlotIndex(skeleton, slotIndex, name.c_str()));
}

void DrawOrderTimeline::Apply(Skeleton* skeleton, float, float time, std::vector<const Event*>*, float) const {
  if (times.empty() || time < times[0]) return;
  const std::vector<int32_t>& order = orders[KeyAt(times, time)];
  // A non-empty order must give a valid slot index for every place in drawOrder.
  for (size_t i = 0; i < skeleton->drawOrder.size(); ++i)
    skeleton->drawOrder[i] = skeleton->slots[order.empty() ? i : static_cast<size_t>(order[i])].get();
}

void Animation_Apply(const Animation* animation, Skeleton* skeleton, float lastTime, float time, bool loop,
                     std::vector<const Event*>* events, float alpha) {
  // A duration of 0 is left out because fmod by 0 gives NaN.
  if (loop && animation->duration > 0) {
    time = std::fmod(time, animation->duration);
    // The starting lastTime of -1 is kept so that keys at 0 still fire. With a duration of 2,
    // lastTime 1.9 and time 2.1 become 1.9 and 0.1, and lastTime being the greater tells
    // EventTimeline that the end was crossed.
    if (lastTime > 0) lastTime = std::fmod(lastTime, animation->duration);
  }
  // Order matters: FfdTimeline checks which attachment the slot shows at that moment, so an
  // attachment change earlier in the list counts for it.
  for (const auto& timeline : animation->timelines) timeline->Apply(skeleton, lastTime, time, events, alpha);
}

AnimationStateData* AnimationStateData_Create(SkeletonData* data) {
  auto* made = new AnimationStateData();
  made->skeletonData = data;
  return made;
}

void AnimationStateData_Dispose(AnimationStateData* data) { delete data; }

void AnimationStateData_SetMix(AnimationStateData* data, const Animation* from, const Animation* to, float duration) {
  // A pair has a direction: the mix from one animation to another says nothing of the way back.
  // Replacing an existing pair keeps one entry for each.
  for (AnimationMix& mix : data->mixes)
    if (mix.from == from && mix.to == to) {
      mix.duration = duration;
      return;
    }
  data->mixes.push_back({from, to, duration});
}

void AnimationStateData_SetMixByName(AnimationStateData* data, const char* from, const char* to, float duration) {
  const Animation* a = SkeletonData_FindAnimation(data->skeletonData, from);
  const Animation* b = SkeletonData_FindAnimation(data->skeletonData, to);
  if (a != nullptr && b != nullptr) AnimationStateData_SetMix(data, a, b, duration);
}

float AnimationStateData_GetMix(const AnimationStateData* data, const Animation* from, const Animation* to) {
  for (const AnimationMix& mix : data->mixes)
    if (mix.from == from && mix.to == to) return mix.duration;
  return data->defaultMix;
}

AnimationState* AnimationState_Create(AnimationStateData* data) {
  auto* state = new AnimationState();
  state->data = data;
  return state;
}

// Frees the entries with the state, without telling the listener that they end; the
// AnimationStateData is not owned and stays.
void AnimationState_Dispose(AnimationState* state) { delete state; }

namespace {

void Tell(AnimationState* state, int32_t track, int32_t kind, const Event* event = nullptr) {
  if (state->listener != nullptr) state->listener(state, track, kind, event);
}

}  // namespace

TrackEntry* AnimationState_SetAnimation(AnimationState* state, int32_t track, const Animation* animation, bool loop) {
  if (track < 0 || animation == nullptr) return nullptr;
  auto entry = std::make_unique<TrackEntry>();
  entry->animation = animation;
  entry->loop = loop;
  if (AnimationState_GetCurrent(state, track) != nullptr) Tell(state, track, kAnimationEnd);
  // Taken after the listener has heard the end: it may have changed the tracks.
  std::unique_ptr<TrackEntry>& current = state->tracks[track];
  if (current != nullptr) {
    float mix = AnimationStateData_GetMix(state->data, current->animation, animation);
    // Without a mix time the old entry is destroyed when current is replaced below, and the new
    // animation shows in full at once.
    if (mix > 0) {
      // Crossfade from what was shown: the old entry, without the entry it was itself fading from.
      current->previous.reset();
      entry->previous = std::move(current);
      entry->mixDuration = mix;
    }
  }
  current = std::move(entry);
  Tell(state, track, kAnimationStart);
  // Looked up again because the listener may have replaced or cleared the track on hearing the
  // start; the result can then be another entry or null.
  return AnimationState_GetCurrent(state, track);
}

void AnimationState_ClearTrack(AnimationState* state, int32_t track) {
  auto it = state->tracks.find(track);
  if (it == state->tracks.end()) return;
  // The entry leaves the map before the listener is told, so the listener finds the track empty
  // and may set a new animation on it.
  std::unique_ptr<TrackEntry> entry = std::move(it->second);
  state->tracks.erase(it);
  if (entry != nullptr) Tell(state, track, kAnimationEnd);
}

TrackEntry* AnimationState_GetCurrent(const AnimationState* state, int32_t track) {
  auto it = state->tracks.find(track);
  return it != state->tracks.end() ? it->second.get() : nullptr;
}

void AnimationState_Update(AnimationState* state, float delta) {
  for (const auto& [track, entry] : state->tracks) {
    if (entry == nullptr) continue;
    // Time only grows here; looping is applied later by Animation_Apply, and events fire in
    // AnimationState_Apply.
    entry->time += delta;
    if (TrackEntry* previous = entry->previous.get()) {
      previous->time += delta;
      entry->mixTime += delta;
    }
  }
}

void AnimationState_Apply(AnimationState* state, Skeleton* skeleton) {
  // Track by track upwards; a listener may add or clear tracks, so the next one is looked up afresh.
  for (auto it = state->tracks.begin(); it != state->tracks.end();) {
    const int32_t track = it->first;
    TrackEntry* entry = it->second.get();
    if (entry != nullptr) {
      std::vector<const Event*> fired;
      float alpha = 1;
      if (TrackEntry* previous = entry->previous.get()) {
        // The fading animation is applied in full first, then the current one is blended over it
        // by alpha. Swapping the two would let the old pose cover the new one.
        Animation_Apply(previous->animation, skeleton, previous->lastTime, previous->time, previous->loop, nullptr, 1);
        previous->lastTime = previous->time;
        // With 0.05 seconds passed of a 0.2 second mix, alpha is 0.25. Once it reaches 1 the
        // previous entry is dropped and later calls apply the current one alone.
        alpha = entry->mixDuration > 0 ? entry->mixTime / entry->mixDuration : 1.0f;
        if (alpha >= 1) {
          alpha = 1;
          entry->previous.reset();
        }
      }
      Animation_Apply(entry->animation, skeleton, entry->lastTime, entry->time, entry->loop, &fired, alpha);
      // Set before the listener runs, because the listener may destroy the entry.
      entry->lastTime = entry->time;
      // A listener may change the track: the entry's remaining events are then dropped with it.
      for (const Event* event : fired) {
        Tell(state, track, kAnimationEvent, event);
        if (AnimationState_GetCurrent(state, track) != entry) break;
      }
    }
    // Searching by number works even if the listener erased this track, which would leave the
    // iterator invalid. A track added with a higher number is still reached in this call; one with
    // a lower number waits for the next.
    it = state->tracks.upper_bound(track);
  }
}
