// The instance commands the built-ins share: create, destroy and change an instance, set its sprite, count
// and find instances of a target (-3 all, an instance id from 100000, otherwise an object index: its
// instances and those of its descendants), move instances, test places and shapes, change rooms, and unzip
// an archive into the save area. Errors go to the run-time error report and are not fatal.
#pragma once

#include <cstdint>

struct CInstance;

constexpr int32_t kTargetSelf = -1;
constexpr int32_t kTargetOther = -2;
constexpr int32_t kTargetAll = -3;
constexpr int32_t kTargetNoone = -4;
constexpr int32_t kTargetIdBase = 100000;

// A new instance of object at (x, y) in the running room, its create event run; null when the object does
// not exist ("Creating instance for non-existing object: ") or no room runs.
CInstance* Command_CreateInstance(int32_t objectIndex, float x, float y);
// The same, its speed and then its direction set before the create event runs.
CInstance* Command_CreateMovingInstance(int32_t objectIndex, float x, float y, float speed, float direction);
// Once per instance: the destroy event, then the mark that removes it after the frame's passes.
void Command_DestroyInstance(CInstance* instance);
// Makes the instance one of object (the lists change after the pass); with perform the destroy event runs
// before and the create event after. Nothing for its own object.
void Command_ChangeInstance(CInstance* instance, int32_t objectIndex, bool perform);
// Live instances of the target; for an object also the live instances changed into exactly it during
// this pass (they still sit in their old object's lists).
int32_t Command_InstanceNumber(int32_t target);
// The live instance of the target (-3 or an object) whose position is nearest to, or furthest from,
// (x, y); the first met wins a tie; null for an instance id, an unknown object or no instance.
CInstance* Command_InstanceNearest(float x, float y, int32_t target);
CInstance* Command_InstanceFurthest(float x, float y, int32_t target);
// Room changes and the end and restart of the game: they set the new-room code, which the frame acts on
// after the current pass. A room that does not exist, or a move past either end of the room order, is a
// fatal error that quits the game.
void Command_RoomGoto(int32_t room);
void Command_RoomGotoPrevious();
void Command_RoomGotoNext();
void Command_RoomRestart();
void Command_GameEnd();
void Command_GameRestart();
// Sets the instance's sprite; an unknown sprite is reported ("Setting instance to non-existing sprite: ").
void Command_SetSprite(CInstance* instance, int32_t sprite);
// Every instance of the room's list whose precise mask covers the point: destroyed (once each), or
// changed into object.
void Command_PositionDestroy(float x, float y);
void Command_PositionChange(float x, float y, int32_t objectIndex, bool perform);

// Deactivation and activation (the lists change after the current pass). The walks cover the room's
// active and deactivated lists. Deactivating takes live instances; activating takes deactivated ones that
// are not marked. Targets: -3 all, an instance id, otherwise an object index, meaning its instances and
// those of its descendants; -1 and -2 are self and other. With notMe the calling instance stays (or
// becomes) active.
void Command_DeactivateAll(CInstance* self, bool notMe);
void Command_DeactivateObject(CInstance* self, CInstance* other, int32_t target);
void Command_ActivateAll();
// -1 and -2 activate self or other whenever they are not marked, deactivated or not.
void Command_ActivateObject(CInstance* self, CInstance* other, int32_t target);
// Instances inside the rectangle (inside set) or outside it: the bounding box of an instance with a
// sprite or mask, else its position; an edge that touches the rectangle counts as inside.
void Command_DeactivateRegion(CInstance* self, float left, float top, float width, float height, bool inside,
                              bool notMe);
void Command_ActivateRegion(float left, float top, float width, float height, bool inside);

// Movement. Directions are degrees, counter-clockwise with y downwards: one unit along d is (cos d, -sin d).
// x and y rounded to multiples of the snaps (halves to even); a snap of 0 or less leaves that axis.
void Command_MoveSnap(CInstance* instance, float hsnap, float vsnap);
// Whether x and y lie within 0.001 of multiples of the snaps; a snap of 0 or less accepts any value.
bool Command_PlaceSnapped(CInstance* instance, float hsnap, float vsnap);
// Up to tries random places on the snap grids (0 or less: any whole position) whose spot is free, keeping
// the whole bounding box inside the room; the instance moves to the first one found, else stays.
void Command_MoveRandom(CInstance* instance, int32_t hsnap, int32_t vsnap, int32_t tries);
// The direction toward (x, y) at the given speed.
void Command_MoveTowardsPoint(CInstance* instance, float x, float y, float speed);
// Wraps an instance that left the room in the direction it moves: margins of the sprite's scaled size.
void Command_MoveWrap(CInstance* instance, bool horizontal, bool vertical);
// Moves one unit at a time along the direction while the next spot is free (at most maxDistance steps,
// 1000 when that is 0 or less); nothing when the current spot is not free. Free: no solid instance met, or
// with againstAll no instance at all.
void Command_MoveContact(CInstance* instance, float direction, float maxDistance, bool againstAll);
// Moves one unit at a time along the direction while the spot is not free (the same limit); true when the
// final spot is free.
bool Command_MoveOutside(CInstance* instance, float direction, float maxDistance, bool againstAll);
// Bounces off solid instances (all with againstAll): the advanced form searches free directions in steps
// of 10 degrees both ways, the simple one reverses hspeed and vspeed as the free spots say.
void Command_MoveBounce(CInstance* instance, bool advanced, bool againstAll);

// Place tests: the instance is moved to (x, y) for the test and put back exactly afterwards.
// No instance of the room's list collides with it (precise masks).
bool Command_PlaceEmpty(CInstance* instance, float x, float y);
// No solid instance collides with it.
bool Command_PlaceFree(CInstance* instance, float x, float y);
// The first live instance of the target (-3, an instance id or an object) that collides with it.
CInstance* Command_InstancePlace(CInstance* instance, float x, float y, int32_t target);
bool Command_PlaceMeeting(CInstance* instance, float x, float y, int32_t target);

// Shape queries: the first live instance of the target (-3, an instance id or an object) whose test holds;
// with notMe the calling instance is skipped (and its own id as the target finds none).
CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notMe);
CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notMe);
CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notMe);
CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                 bool precise, bool notMe);
// The first live instance of the target whose precise mask covers the point.
CInstance* Command_InstancePosition(float x, float y, int32_t target);
bool Command_PositionOccupied(float x, float y, int32_t target);

// Extracts every entry of non-zero size of the archive (a full path) into folder (a path the save-area
// mapper accepts), creating folders as needed; entries whose names are absolute or climb out of the folder
// with ".." are refused, and so is an entry whose data fails libzip's check or is not the size it claims:
// nothing of it is left in the folder ("UNZIP: Failed to write compressed file entry :o" on the console) and
// the next entry follows. Returns the archive's entry count, 0 when it does not open. The files take their
// places together once all of them are on the disk. The shut-down signal ends it between two entries, or
// two blocks of one: nothing of the archive is placed then, and it returns 0.
int32_t Command_Unzip(const char* archive, const char* folder);

// The message followed by the number in decimal, reported as a run-time error.
void Command_ErrorWithNumber(const char* message, int32_t number, bool fatal);
// The back buffer at the window's client size, opaque, as a PNG file in the save area; an empty name is
// reported.
void Command_ScreenSave(const char* fileName);
