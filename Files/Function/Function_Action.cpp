// The action built-ins. Each acts on the calling instance (nothing happens without one where an instance
// is needed) through the runner operations the ordinary built-ins use. With the relative flag set, x and y
// arguments count from the instance's position and value arguments are added to the current value.
#include "Files/Function/Function_Action.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Background/Background_Main.h"
#include "Files/Base/Base_Strings.h"
#include "Files/Base/VCL.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_String.h"
#include "Files/Code/Code_Text.h"
#include "Files/Debug/InputQuery.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Event.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Motion/Motion_Main.h"
#include "Files/Object/Object_Command.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Option/Options.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Room/Room_Draw.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_SaveGame.h"
#include "Files/Run/Run_Score.h"
#include "Files/Run/Run_Splash.h"
#include "Files/Script/Script_Main.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Sound_Legacy.h"
#include "Files/Sound/Sound_MCI.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Clock.h"
#include "Files/Support/Support_Convert.h"
#include "Files/Support/Support_Random.h"
#include "Files/Support/Support_Shell.h"
#include "Files/Variable/Variable_Access.h"
#include "Platform/MemoryManager.h"

ActionParticles g_ActionParticles;

namespace {

using Result = ScriptValue*;
using Self = CInstance*;
using Args = const BuiltInArgs&;

constexpr uint32_t kWhite = 0xFFFFFF;
// move_random tries 100 places; the action one fewer.
constexpr int32_t kRandomTries = 99;

// Read afresh for each argument, so the flag must not change halfway through a handler. Arguments
// read directly with Float, Real or Round ignore it; only those passed through X, Y and Plus, or
// handlers that ask here themselves, react to it.
bool Relative() { return g_ArgumentRelative != 0; }

// A position argument, counted from the instance's x or y when the flag is set.
float X(Self self, Args a, int32_t i) {
  // The sum is made in double and narrowed once at the end. With the flag set, argument 10 for an
  // instance at x 100 gives 110; without an instance the argument is taken as an absolute position
  // even when the flag is set.
  return Relative() && self != nullptr ? static_cast<float>(a.Real(i) + self->i_x) : a.Float(i);
}
float Y(Self self, Args a, int32_t i) {
  return Relative() && self != nullptr ? static_cast<float>(a.Real(i) + self->i_y) : a.Float(i);
}
// A value argument, added to the current value when the flag is set.
double Plus(Args a, int32_t i, double current) { return Relative() ? current + a.Real(i) : a.Real(i); }

// A handler that returns without calling this, or without writing r itself, leaves the result as
// its caller prepared it.
void Give(Result r, double x) { Function_ReturnReal(r, x); }

// The comparisons of the if-score, if-lives and if-health actions: 1 smaller, 2 larger, anything else equal.
bool Compare(double value, double against, int32_t operation) {
  // Operations other than 1 and 2, such as 3 or 4, mean equality here, unlike in IfVariable.
  // Equality is exact: a health of 33.3 against 33 is not equal.
  if (operation == 1) return value < against;
  if (operation == 2) return value > against;
  return value == against;
}

// Built-in variables set as a script assignment sets them, so that their side effects (the no-more-lives
// and no-more-health events, the caption switch) happen in one place.
void SetVariable(const char* name, const ScriptValue& value) {
  // A negative id means the name is not a built-in, and the assignment is then dropped without an
  // error. The instance passed on is null, so use this for global variables only.
  int32_t id = Variable_FindBuiltIn(name);
  if (id >= 0) Variable_SetValue(nullptr, id, kArrayNoIndex, &value);
}
void SetVariable(const char* name, double x) {
  ScriptValue value;
  ScriptValue_InitReal(&value, x);
  SetVariable(name, value);
}
// The string value made here belongs to this function, so it is freed after the assignment; the
// real version above has nothing to free. A null text is stored as an empty one.
void SetVariableText(const char* name, const char* text) {
  ScriptValue value;
  ScriptValue_InitString(&value, text != nullptr ? text : "");
  SetVariable(name, value);
  ScriptValue_Free(&value);
}

// Handlers that need an instance do nothing without one.
template <void (*body)(Result, Self, Self, Args)>
void OnSelf(Result r, Self self, Self other, Args a) {
  // This one test is what lets the bodies behind it dereference self without checking. When it
  // fails the result is left untouched.
  if (self != nullptr) body(r, self, other, a);
}

// kOnSelf<Move> wraps Move in OnSelf and binds the wrapper. A new handler that dereferences self
// without a test of its own must be registered this way and not with I.
template <BuiltInInstanceBody body>
constexpr BuiltInHandler kOnSelf = Function_BindInstance<OnSelf<body>>;

// Keeps the obsolete names callable: they accept their old arguments, do nothing and leave the
// result alone.
void Nothing(Result, Args) {}

// ---------------------------------------------------------------------------------------------------------
// Motion

void SetRelative(Result, Args a) { g_ArgumentRelative = a.Flag(0) ? 1 : 0; }

// The nine characters lie as on a numeric keypad, bottom row first; the middle one stops.
constexpr float kMoveDirections[9] = {225, 270, 315, 180, 0, 0, 135, 90, 45};
// Index of the middle character. Its 0 in kMoveDirections is only a filler, because Move branches
// on this position before it reads the table.
constexpr int32_t kMoveStop = 4;
// Has to match the size of kMoveDirections, since one random index serves both the argument string
// and the table.
constexpr size_t kMoveLength = 9;

// Chooses one of the positions marked '1' with equal chances and turns its index into a direction.
// For "000001000" only index 5 is marked, which gives direction 0, to the right; with three marks
// each is taken one time in three.
void Move(Result, Self self, Self, Args a) {
  const char* directions = a.Text(0);
  if (directions == nullptr || std::strlen(directions) != kMoveLength) {
    Error_Runtime("Wrong argument to action_move().", false);
    return;
  }
  // Without a '1' the loop below would never end. The speed stays unchanged in this case too.
  if (std::strchr(directions, '1') == nullptr) return;
  // Done before the draw, so the stop branch has to set the speed back to 0. With the flag set, a
  // speed of 3 and an argument of 2 give 5.
  self->SetSpeed(static_cast<float>(Plus(a, 1, self->i_speed)));
  int32_t position;
  do {
    // Unmarked positions are simply drawn again, which keeps the chances of the marked ones equal.
    position = Random_Int(static_cast<int32_t>(kMoveLength));
  } while (directions[position] != '1');
  if (position == kMoveStop) {
    self->SetDirection(0);
    self->SetSpeed(0);
  } else {
    self->SetDirection(kMoveDirections[position]);
  }
}

// Relative motion is not two separate additions: direction and speed go to AddMotion together as
// one motion, and Plus is not used. The absolute case replaces both.
void SetMotion(Result, Self self, Self, Args a) {
  if (Relative()) {
    self->AddMotion(a.Float(0), a.Float(1));
    return;
  }
  self->SetDirection(a.Float(0));
  self->SetSpeed(a.Float(1));
}

// Horizontal and vertical speed describe the same motion as speed and direction, so both actions
// go through the instance's setters and do not write the fields they read from.
void SetHSpeed(Result, Self self, Self, Args a) { self->SetHSpeed(static_cast<float>(Plus(a, 0, self->i_hspeed))); }
void SetVSpeed(Result, Self self, Self, Args a) { self->SetVSpeed(static_cast<float>(Plus(a, 0, self->i_vspeed))); }

// Argument 0 is the direction and 1 the strength, and the flag applies to both. A direction of 270
// with a relative 180 is stored as 450; nothing here brings it back below 360.
void SetGravity(Result, Self self, Self, Args a) {
  self->i_gravitydir = static_cast<float>(Plus(a, 0, self->i_gravitydir));
  self->i_gravity = static_cast<float>(Plus(a, 1, self->i_gravity));
}

void SetFriction(Result, Self self, Self, Args a) {
  self->i_friction = static_cast<float>(Plus(a, 0, self->i_friction));
}

// Only the target point follows the relative flag; the speed in argument 2 is taken as given.
void MovePoint(Result, Self self, Self, Args a) {
  Command_MoveTowardsPoint(self, X(self, a, 0), Y(self, a, 1), a.Float(2));
}
void MoveTo(Result, Self self, Self, Args a) { self->SetPosition(X(self, a, 0), Y(self, a, 1)); }
// Returns to the stored start position whatever the relative flag says.
void MoveStart(Result, Self self, Self, Args) { self->SetPosition(self->i_xstart, self->i_ystart); }
// Both arguments are rounded to whole numbers first, whereas Snap below passes its two on as
// fractions.
void MoveRandom(Result, Self self, Self, Args a) { Command_MoveRandom(self, a.Round(0), a.Round(1), kRandomTries); }
void Snap(Result, Self self, Self, Args a) { Command_MoveSnap(self, a.Float(0), a.Float(1)); }

// 0 wraps horizontally, 1 vertically, 2 both ways.
void Wrap(Result, Self self, Self, Args a) {
  // The two tests yield horizontal and vertical: 0 gives true and false, 1 gives false and true, 2
  // gives true twice. The range check is needed because any other number would also pass both
  // tests and wrap both ways.
  int32_t direction = a.Round(0);
  if (direction >= 0 && direction <= 2) Command_MoveWrap(self, direction != 1, direction != 0);
}

void ReverseX(Result, Self self, Self, Args) { self->SetHSpeed(-self->i_hspeed); }
void ReverseY(Result, Self self, Self, Args) { self->SetVSpeed(-self->i_vspeed); }

void MoveContact(Result, Self self, Self, Args a) { Command_MoveContact(self, a.Float(0), a.Float(1), a.Flag(2)); }
// The second argument counts only when it is exactly 1, so 0.9 or 2 turns it off; the first
// follows the ordinary flag rule.
void Bounce(Result, Self self, Self, Args a) { Command_MoveBounce(self, a.Flag(0), a.Real(1) == 1.0); }

// The last two arguments change places on the way: argument 3 is passed before argument 2, and
// inverted, so that 0 becomes true and 1 false. The relative flag plays no part in this action.
void Path(Result, Self self, Self, Args a) {
  self->StartPath(a.Round(0), a.Float(1), 1, 0, a.Real(3) < 0.5, a.Round(2));
}
// A path is ended by starting path -1 at speed 0; there is no separate stop operation in use here.
void PathEnd(Result, Self self, Self, Args) { self->StartPath(-1, 0, 1, 0, false, 0); }

void PathPosition(Result, Self self, Self, Args a) {
  // Clamped after the addition, so a relative 0.3 from position 0.9 stops at 1 and does not wrap
  // round to 0.2.
  self->SetPathPosition(static_cast<float>(std::clamp(Plus(a, 0, self->i_pathposition), 0.0, 1.0)));
}
void PathSpeed(Result, Self self, Self, Args a) {
  self->SetPathSpeed(static_cast<float>(Plus(a, 0, self->i_pathspeed)));
}

// The flag moves the target point only; the step size in argument 2 is never added to anything.
// PotentialStep reads its arguments in the same order, so changes to one usually belong in the
// other.
void LinearStep(Result, Self self, Self, Args a) {
  Motion_LinearStep(self, X(self, a, 0), Y(self, a, 1), a.Float(2), kTargetAll, a.Flag(3));
}
void PotentialStep(Result, Self self, Self, Args a) {
  Motion_PotentialStep(self, X(self, a, 0), Y(self, a, 1), a.Float(2), kTargetAll, a.Flag(3));
}

// ---------------------------------------------------------------------------------------------------------
// Instances and sprites

void KillObject(Result, Self self, Self, Args) { Command_DestroyInstance(self); }

void CreateObject(Result, Self self, Self, Args a) { Command_CreateInstance(a.Trunc(0), X(self, a, 1), Y(self, a, 2)); }

// Arguments 3 and 4, the new instance's motion, are passed on unchanged whatever the flag says.
void CreateObjectMotion(Result, Self self, Self, Args a) {
  Command_CreateMovingInstance(a.Trunc(0), X(self, a, 1), Y(self, a, 2), a.Float(3), a.Float(4));
}

// One of the four objects that exist, drawn at random.
void CreateObjectRandom(Result, Self self, Self, Args a) {
  // Duplicates keep their weight: with 5, 5, 7 and a number that does not exist, object 5 is
  // chosen twice as often as 7.
  int32_t objects[4] = {a.Trunc(0), a.Trunc(1), a.Trunc(2), a.Trunc(3)};
  // Guarantees that the loop below can end, as it repeats until it draws an object that exists.
  if (std::none_of(objects, objects + 4, Object_Exists)) return;
  int32_t object;
  do {
    object = objects[Random_Int(4)];
  } while (!Object_Exists(object));
  // The position is worked out only after the choice, from arguments 4 and 5, since the first four
  // are the candidates.
  Command_CreateInstance(object, X(self, a, 4), Y(self, a, 5));
}

void ChangeObject(Result, Self self, Self, Args a) { Command_ChangeInstance(self, a.Trunc(0), a.Flag(1)); }
// Bound without the instance guard, as the operation takes a position only; with no instance the
// coordinates are absolute.
void KillPosition(Result, Self self, Self, Args a) { Command_PositionDestroy(X(self, a, 0), Y(self, a, 1)); }

void SetSprite(Result, Self self, Self, Args a) {
  Command_SetSprite(self, a.Round(0));
  // One argument sets both scales. Zero or a negative number leaves the scales as they are, so
  // this action cannot mirror the sprite; SpriteTransform can.
  if (a.Real(1) > 0) {
    self->SetImageXScale(a.Float(1));
    self->SetImageYScale(a.Float(1));
  }
}

void SpriteSet(Result, Self self, Self, Args a) {
  Command_SetSprite(self, a.Round(0));
  // A negative subimage such as -1 keeps the current one, so the sprite can change without
  // restarting its animation. The speed is replaced in either case.
  if (a.Real(1) >= 0) self->i_imageindex = a.Float(1);
  self->i_imagespeed = a.Float(2);
}

// Mirror 1 turns the x scale round, 2 the y scale, 3 both.
void SpriteTransform(Result, Self self, Self, Args a) {
  // Mirroring negates the given scale and does not force it negative: scale 2 with mirror 1 gives
  // -2, and scale -2 gives 2. Any value outside 1 to 3 leaves both signs alone.
  int32_t mirror = a.Round(3);
  self->SetImageXScale(mirror == 1 || mirror == 3 ? -a.Float(0) : a.Float(0));
  self->SetImageYScale(mirror == 2 || mirror == 3 ? -a.Float(1) : a.Float(1));
  self->SetImageAngle(a.Float(2));
}

// Both fields are replaced outright; the relative flag is ignored and the alpha is stored without
// clamping.
void SpriteColour(Result, Self self, Self, Args a) {
  self->i_imageblend = a.Round(0);
  self->i_imagealpha = a.Float(1);
}

// ---------------------------------------------------------------------------------------------------------
// Sound, rooms and time

// The legacy sound an action plays, stops or tests; null when it does not exist or there is no sound.
CSound* LegacySound(Args a) { return Audio_NoAudio() ? nullptr : Sound_Get(a.Round(0)); }

// The audio engine, when on, takes the sound number directly and handles it alone. Otherwise the
// legacy path looks the sound up and plays it by file name and id, so the two paths must not both
// run.
void PlaySound(Result, Args a) {
  if (g_AudioEngineOn) {
    Audio_PlaySimpleSound(a.Round(0), 1, a.Flag(1) ? 1 : 0);
    return;
  }
  // Tested before the lookup, so that a game running without sound stays quiet and does not report
  // missing sounds.
  if (Audio_NoAudio()) return;
  CSound* sound = Sound_Get(a.Round(0));
  if (sound == nullptr) {
    Error_Runtime("Trying to play non-existing sound.", false);
    return;
  }
  Sound_Play(sound->fileName, sound->GetSoundId(), a.Flag(1));
}

// Follows the same order as PlaySound: engine first, then the no-audio test, then the lookup that
// may report an error.
void EndSound(Result, Args a) {
  if (g_AudioEngineOn) {
    Audio_StopSound(a.Round(0));
    return;
  }
  if (Audio_NoAudio()) return;
  CSound* sound = Sound_Get(a.Round(0));
  if (sound == nullptr) {
    Error_Runtime("Trying to stop non-existing sound.", false);
    return;
  }
  Sound_Stop(sound->fileName, sound->GetSoundId());
}

// Unlike playing and stopping, asking about a missing sound is no error: LegacySound gives null
// and the answer is 0. The null test must stay in front, as the call after it reads through the
// pointer.
void IfSound(Result r, Args a) {
  if (g_AudioEngineOn) {
    Give(r, Audio_IsPlaying(a.Round(0)) ? 1 : 0);
    return;
  }
  CSound* sound = LegacySound(a);
  Give(r, sound != nullptr && Sound_IsPlaying(sound->fileName, sound->GetSoundId()) ? 1 : 0);
}

// The transition argument is not used.
void AnotherRoom(Result, Args a) { Command_RoomGoto(a.Round(0)); }
// Registered with one argument, as are the previous-room and next-room actions, but none of the
// three reads it.
void CurrentRoom(Result, Args) { Command_RoomRestart(); }
void PreviousRoom(Result, Args) { Command_RoomGotoPrevious(); }
void NextRoom(Result, Args) { Command_RoomGotoNext(); }
// PreviousRoom and NextRoom do no test of their own here, so a game asks these two questions
// first. In a game with a single room both answer 0.
void IfPreviousRoom(Result r, Args) { Give(r, g_CurrentRoomIndex != Room_First() ? 1 : 0); }
void IfNextRoom(Result r, Args) { Give(r, g_CurrentRoomIndex != Room_Last() ? 1 : 0); }

// Relative steps count on from a running alarm only; a stopped one (-1) starts at the steps.
void SetAlarm(Result, Self self, Self, Args a) {
  // The steps come first and the alarm number second. With 30 relative steps an alarm at 20
  // becomes 50, one at 0 still counts as running and becomes 30, and one at -1 becomes 30 as well.
  int32_t alarm = a.Round(1);
  int32_t steps = a.Round(0);
  int32_t current = self->GetAlarm(alarm);
  self->SetAlarm(alarm, Relative() && current >= 0 ? current + steps : steps);
}

// With redraw the room is drawn and shown before the wait, which is that of sleep.
void Sleep(Result, Args a) {
  if (a.Flag(1)) {
    // The order matters: the room is drawn into the open frame, finishing the frame shows it, and
    // a new frame is started so that drawing later in the same step has one to go to.
    Room_Draw();
    GR_D3D_Finish_Frame(true);
    GR_D3D_Start_Frame();
  }
  // Multiplied before rounding, so a fraction survives: 0.5 becomes 500 and not 0 or 1000.
  Clock_Wait(Real_RoundInt64(a.Real(0) * 1000));
}

// Always starts the time line running, and leaves its speed and loop setting as they were;
// TimeLineSet is the action that also decides those of running and looping.
void SetTimeLine(Result, Self self, Self, Args a) {
  self->i_timelineindex = a.Round(0);
  self->i_timelineposition = static_cast<float>(a.Round(1));
  self->i_timelinerunning = 1;
}

void SetTimeLinePosition(Result, Self self, Self, Args a) {
  // The argument is rounded but the current position is not: from 2.5 a relative 1.2 leads to 3.5.
  double position = a.Round(0);
  self->i_timelineposition = static_cast<float>(Relative() ? self->i_timelineposition + position : position);
}

void SetTimeLineSpeed(Result, Self self, Self, Args a) {
  self->i_timelinespeed = static_cast<float>(Plus(a, 0, self->i_timelinespeed));
}

// Start 0 means "start at once"; loop 1 means looping.
void TimeLineSet(Result, Self self, Self, Args a) {
  self->i_timelineindex = a.Round(0);
  self->i_timelineposition = static_cast<float>(a.Round(1));
  self->i_timelinerunning = a.Round(2) == 0 ? 1 : 0;
  self->i_timelineloop = a.Round(3) == 1 ? 1 : 0;
}

// Starting does not touch the position, so a paused time line goes on where it was. Stopping
// rewinds it to 0, and a later start then begins from the top.
void TimeLineStart(Result, Self self, Self, Args) { self->i_timelinerunning = 1; }
void TimeLinePause(Result, Self self, Self, Args) { self->i_timelinerunning = 0; }
void TimeLineStop(Result, Self self, Self, Args) {
  self->i_timelineposition = 0;
  self->i_timelinerunning = 0;
}

// ---------------------------------------------------------------------------------------------------------
// Game, information and resources

// A text with '#' as line breaks, a number printed with "%e"; a string value without text shows nothing.
void Message(Result r, Args a) {
  // Set before anything else, so that the early return for a string without text answers 1 too.
  Give(r, 1);
  std::string text;
  if (a.IsString(0)) {
    if (a.Text(0) == nullptr) {
      IO_Clear();
      return;
    }
    text = Interaction_HashText(a.Text(0));
  } else {
    char number[400];
    // The exponent form is what the player sees: 42 is shown as 4.200000e+01.
    std::snprintf(number, sizeof number, "%e", a.Real(0));
    text = number;
  }
  {
    // The braces end the guard's life as soon as the box closes, so the input is cleared after the
    // modal state is over and not during it.
    Interaction_ModalGuard guard;
    VCL_MessageBox(text.c_str());
  }
  IO_Clear();
}

// Shows nothing; clearing the input is the whole effect.
void ShowInfo(Result, Args) { IO_Clear(); }

// Videos are not played here: the splash settings are kept, and the video counts as shown.
void ShowVideo(Result, Args a) {
  // Only argument 1 is read. The two splash settings are kept opposite to each other, and since
  // the number is rounded first, 0.4 counts as not fullscreen.
  bool fullscreen = a.Round(1) > 0;
  g_Splash.fullscreen = fullscreen;
  g_Splash.main = !fullscreen;
  IO_Clear();
}

void EndGame(Result, Args) { Command_GameEnd(); }
void RestartGame(Result, Args) { Command_GameRestart(); }

// An argument without text is passed over silently, with no error; LoadGame treats it the same
// way.
void SaveGame(Result, Args a) {
  if (a.Text(0) != nullptr) Run_SaveGame(a.Text(0));
}
void LoadGame(Result, Args a) {
  if (a.Text(0) != nullptr) Run_LoadGame(a.Text(0));
}

// The replace actions check the resource, then the file, in the save area or the game's folder.
bool ReplacementReady(bool exists, const char* file) {
  // The resource is tested first and each failure returns at once, so one call reports at most one
  // error.
  if (!exists) {
    Error_Runtime("Trying to replace non-existing resource.", false);
    return false;
  }
  if (file == nullptr || !(LoadSave_SaveFileExists(file) || LoadSave_BundleFileExists(file))) {
    Error_Runtime("File does not exist.", false);
    return false;
  }
  return true;
}

// The sprite keeps its flags and origin.
void ReplaceSprite(Result, Args a) {
  // The pointer may be null until ReplacementReady has returned true; only then may the flags be
  // read. They are read as arguments, before the replacement changes the sprite, which is how the
  // old values carry over.
  CSprite* sprite = Sprite_Get(a.Round(0));
  if (!ReplacementReady(sprite != nullptr, a.Text(1))) return;
  Sprite_Replace(a.Round(0), a.Text(1), a.Round(2), sprite->precise != 0, sprite->transparent != 0, sprite->smooth != 0,
                 sprite->preload != 0, sprite->xOrigin, sprite->yOrigin);
}

// Kind and preload are read from the old sound and handed back to the replacement, so only the
// file changes.
void ReplaceSound(Result, Args a) {
  int32_t index = a.Round(0);
  if (!ReplacementReady(Sound_Exists(index), a.Text(1))) return;
  Sound_Replace(index, a.Text(1), Sound_GetKind(index), Sound_GetPreload(index) != 0);
}

// Same pattern as ReplaceSprite: the three settings may be read only once the check has shown that
// the background exists.
void ReplaceBackground(Result, Args a) {
  CBackground* background = Background_Get(a.Round(0));
  if (!ReplacementReady(background != nullptr, a.Text(1))) return;
  Background_Replace(a.Round(0), a.Text(1), background->GetTransparent(), background->GetSmooth(),
                     background->GetPreload());
}

// Opens what url_open opens, and no more.
void Webpage(Result, Args a) {
  if (!Shell_OpenUrl(a.Text(0))) Error_Runtime("Failed to open the webpage.", false);
}

// The cursor sprite and the window's own cursor are separate: the first argument sets the sprite,
// the second shows (0) or hides (-1) the window cursor. g_CursorShown has to change along with the
// window call to stay true.
void SetCursor(Result, Args a) {
  SetVariable("cursor_sprite", a.Round(0));
  bool show = a.Flag(1);
  GR_Window_SetCursor(show ? 0 : -1);
  g_CursorShown = show ? 1 : 0;
}

// 1 windowed, 2 fullscreen, anything else switches.
void Fullscreen(Result, Args a) {
  int32_t mode = a.Round(0);
  // The nested choice reads left to right: 1 gives false, 2 gives true, and 0 or anything else
  // negates the present state, so a second call switches back.
  GR_Window_SetFullscreen(mode == 1 ? false : mode == 2 ? true : !GR_Window_GetFullscreen());
}

void Snapshot(Result, Args a) { Command_ScreenSave(a.Text(0)); }

void CdPlay(Result, Args a) { CDAudio_Play(a.Round(0), a.Round(1)); }
void CdStop(Result, Args) { CDAudio_Stop(); }
void CdPause(Result, Args) { CDAudio_Pause(); }
void CdResume(Result, Args) { CDAudio_Resume(); }
void CdPresent(Result r, Args) { Give(r, CDAudio_IsPresent() ? 1 : 0); }
void CdPlaying(Result r, Args) { Give(r, CDAudio_IsPlaying() ? 1 : 0); }

// ---------------------------------------------------------------------------------------------------------
// Questions

bool Empty(Self self, Args a) {
  // Argument 2 picks the test: 0 asks Command_PlaceFree, any other rounded value
  // Command_PlaceEmpty.
  float x = X(self, a, 0), y = Y(self, a, 1);
  return a.Round(2) != 0 ? Command_PlaceEmpty(self, x, y) : Command_PlaceFree(self, x, y);
}
void IfEmpty(Result r, Self self, Self, Args a) { Give(r, Empty(self, a) ? 1 : 0); }
// The exact opposite of IfEmpty, because both rest on the same helper. Without an instance neither
// gives an answer, so they are not opposites then.
void IfCollision(Result r, Self self, Self, Args a) { Give(r, Empty(self, a) ? 0 : 1); }

void If(Result r, Args a) {
  // The value is copied as it stands and not reduced to 1 or 0, so 0.7 or a text comes back
  // unchanged and whoever asked judges it. Without an argument the result is untouched.
  if (a.Has(0)) ScriptValue_Copy(r, &a.Values()[0]);
}

// The instance count is the left side: 3 instances against 2 with operation 2 (larger) answer 1.
void IfNumber(Result r, Args a) { Give(r, Compare(Command_InstanceNumber(a.Round(0)), a.Real(1), a.Round(2)) ? 1 : 0); }

// The object is argument 0 and the position follows it, so the coordinates sit one place later
// than in IfEmpty.
void IfObject(Result r, Self self, Self, Args a) {
  Give(r, Command_PlaceMeeting(self, X(self, a, 1), Y(self, a, 2), a.Round(0)) ? 1 : 0);
}

void IfQuestion(Result r, Args a) {
  // Kept as a named object so that the pointer from get() stays valid while the question is built
  // and shown.
  BuiltInText text(a, 0);
  bool yes;
  {
    // As in Message, the guard covers the dialog alone and is gone before the input is cleared.
    Interaction_ModalGuard guard;
    yes = InputQuery_ShowQuestion("", Interaction_HashText(text.get()).c_str());
  }
  IO_Clear();
  Give(r, yes ? 1 : 0);
}

void IfDice(Result r, Args a) {
  // Working in thousandths allows fractional dice such as 2.5. Four sides draw from 4000 numbers
  // and succeed on 0 to 1000, a chance of 1001 in 4000. One side or fewer is a sure yes, which
  // also keeps zero and negative ranges away from Random_Int.
  double sides = a.Real(0);
  Give(r, sides <= 1 || Random_Int(Real_RoundInt32(sides * 1000)) < 1001 ? 1 : 0);
}

// Buttons 1, 2 and 3 are left, right and middle: held, or released this step. Any other value asks whether
// no button is held.
void IfMouse(Result r, Args a) {
  int32_t button = a.Round(0);
  // Counting the release as well keeps the answer at yes in the step in which the button comes up.
  // Numbers such as 0 or 4 fall through to the no-button question.
  bool yes = button >= 1 && button <= 3 ? IO_MouseButtonDown(button, 0) || IO_MouseButtonReleased(button, 0)
                                        : IO_GetMouseButton(0) == 0;
  Give(r, yes ? 1 : 0);
}

void IfAligned(Result r, Self self, Self, Args a) {
  Give(r, Command_PlaceSnapped(self, a.Float(0), a.Float(1)) ? 1 : 0);
}

// Values of two kinds are not compared. Texts compare as unsigned bytes, reals without a tolerance.
void IfVariable(Result r, Args a) {
  // Past this point testing argument 0 for a string settles the kind of both. On the error path no
  // answer is written to the result.
  if (a.KindWord(0) != a.KindWord(1)) {
    Error_Runtime("Cannot compare arguments.", false);
    return;
  }
  double d;
  if (a.IsString(0)) {
    // Only the sign of strcmp means anything, so it is folded to -1, 0 or 1 and both kinds can
    // share the switch below. A null text compares as an empty one.
    int c = std::strcmp(a.Text(0) != nullptr ? a.Text(0) : "", a.Text(1) != nullptr ? a.Text(1) : "");
    d = c < 0 ? -1 : c > 0 ? 1 : 0;
  } else {
    // The sign of the difference carries the order. With no tolerance, 0.1 + 0.2 against 0.3
    // leaves a tiny positive rest and so counts as larger, not equal.
    d = a.Real(0) - a.Real(1);
  }
  bool yes;
  // Richer than Compare: 1 smaller, 2 larger, 3 smaller or equal, 4 larger or equal, and anything
  // else equal.
  switch (a.Round(2)) {
    case 1:
      yes = d < 0;
      break;
    case 2:
      yes = d > 0;
      break;
    case 3:
      yes = d <= 0;
      break;
    case 4:
      yes = d >= 0;
      break;
    default:
      yes = d == 0;
      break;
  }
  Give(r, yes ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------------------
// Code, score, lives and health

// Exactly five arguments; a missing one is the real 0.
void ExecuteScript(Result r, Self self, Self other, Args a) {
  // Argument 0 is the script and the script's own arguments start at 1, hence the i + 1 below. A
  // script that does not exist is passed over without an error, and the result stays as it was.
  int32_t index = a.Round(0);
  if (!Script_Exists(index)) return;
  constexpr int32_t kCount = 5;
  // The entries copied from the caller are plain struct copies that share its strings, so this
  // array must not be freed here; the caller still owns them.
  ScriptValue arguments[kCount];
  for (int32_t i = 0; i < kCount; ++i) {
    if (a.Has(i + 1))
      arguments[i] = a.Values()[i + 1];  // lent: Script_Execute copies them into the argument slots
    else
      ScriptValue_InitReal(&arguments[i], 0);
  }
  // Starts as 0, which is what the action yields when the script returns nothing.
  ScriptValue value;
  ScriptValue_InitReal(&value, 0);
  if (!Script_Execute(index, self, other, kCount, &value, arguments))
    Error_Runtime(g_ErrorText != nullptr ? g_ErrorText : "", false);
  // The old result is released before it is overwritten. The assignment after it hands ownership
  // of the value to r, so the local one must not be freed as well.
  ScriptValue_Free(r);
  *r = value;
}

void Inherited(Result r, Self self, Self other, Args a) { F_EventInherited(r, self, other, a); }

void DrawVariable(Result, Self self, Self, Args a) {
  if (!a.Has(0)) return;
  // Only a starting size: the append call gets the addresses of cursor, buffer and capacity so
  // that it can move to a larger block. After it, use buffer and cursor as they then are, never a
  // pointer saved earlier.
  int32_t capacity = 64;
  auto* buffer = static_cast<char*>(MEM_ALLOC(static_cast<uint32_t>(capacity), true));
  char* cursor = buffer;
  ScriptValue_AppendText(&cursor, &buffer, &capacity, &a.Values()[0]);
  *cursor = '\0';
  GR_Text_Draw(X(self, a, 1), Y(self, a, 2), buffer, -1, -1);
  // Frees whichever block buffer points to by now, with the memory manager's own release to match
  // MEM_ALLOC.
  MemoryManager_Free(buffer);
}

// The caption, then the number ("%s%d").
void DrawCaptioned(Self self, Args a, int32_t value) {
  // The position comes before the caption in the arguments. "Score: " with 120 draws "Score: 120";
  // a caption that is not a text leaves the number alone.
  const char* caption = a.Text(2);
  std::string text = std::string(caption != nullptr ? caption : "") + std::to_string(value);
  GR_Text_Draw(X(self, a, 0), Y(self, a, 1), text.c_str(), -1, -1);
}

// The sum is rounded, not the argument: a score of 10 with a relative 2.6 becomes 13. The
// assignment goes through the variable so that its side effects run.
void SetScore(Result, Args a) { SetVariable("score", Real_RoundInt32(Plus(a, 0, g_GameState.score))); }
void IfScore(Result r, Args a) { Give(r, Compare(g_GameState.score, a.Real(0), a.Round(1)) ? 1 : 0); }
void DrawScore(Result, Self self, Self, Args a) { DrawCaptioned(self, a, g_GameState.score); }

// Through the variable: lives falling to 0 or below raises the no-more-lives event once.
void SetLife(Result, Args a) { SetVariable("lives", Real_RoundInt32(Plus(a, 0, g_GameState.lives))); }
void IfLife(Result r, Args a) { Give(r, Compare(g_GameState.lives, a.Real(0), a.Round(1)) ? 1 : 0); }
void DrawLife(Result, Self self, Self, Args a) { DrawCaptioned(self, a, g_GameState.lives); }

// A missing sprite is skipped quietly here, whereas DrawSprite reports an error for one.
void DrawLifeImages(Result, Self self, Self, Args a) {
  CSprite* sprite = Sprite_Get(a.Round(2));
  if (sprite == nullptr) return;
  float x = X(self, a, 0), y = Y(self, a, 1);
  // Images stand one sprite width apart: width 32 from x 10 with 3 lives puts them at 10, 42 and
  // 74. Zero or negative lives draw none.
  for (int32_t i = 0; i < g_GameState.lives; ++i)
    sprite->DrawExt(0, x + static_cast<float>(i * sprite->width), y, 1, 1, 0, kWhite, 1);
}

// Not rounded, unlike score and lives, so fractions such as 33.3 are passed on.
void SetHealth(Result, Args a) { SetVariable("health", Plus(a, 0, g_GameState.health)); }
void IfHealth(Result r, Args a) { Give(r, Compare(g_GameState.health, a.Real(0), a.Round(1)) ? 1 : 0); }

// The health bar's colours by the index the action offers: the back colour, and the bar's colours at 0,
// 50 and 100 (from index 2 on one colour for all three). Script colours, 0xBBGGRR.
constexpr uint32_t kBackColours[17] = {0x000000, 0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000080,
                                       0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x0000FF,
                                       0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00};
// Entries 0 and 1 are never read, because DrawHealth handles those two bars itself. From 2 on this
// is kBackColours moved up by one place: back colour 5 and bar colour 6 are both 0x000080.
constexpr uint32_t kBarColours[18] = {0,        0,        0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF,
                                      0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000,
                                      0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00};

void DrawHealth(Result, Self self, Self, Args a) {
  // The two indices are checked separately against their own tables, since one has 17 entries and
  // the other 18. Anything out of range falls back to black.
  int32_t back = a.Round(4), bar = a.Round(5);
  uint32_t backColour = back >= 0 && back < 17 ? kBackColours[back] : 0x000000;
  uint32_t low, middle, high;
  // Bar 0 runs from red through yellow to green, and bar 1 from black through grey to white.
  if (bar == 0) {
    low = 0x0000FF, middle = 0x00FFFF, high = 0x00FF00;
  } else if (bar == 1) {
    low = 0x000000, middle = 0x808080, high = 0xFFFFFF;
  } else {
    low = middle = high = bar >= 2 && bar < 18 ? kBarColours[bar] : 0x000000;
  }
  // The back argument also serves as a switch: from 0.5 up it passes true, while 0 passes false,
  // so index 0 of the back colours does not ask for a back. Both corners go through X and Y, so a
  // relative bar keeps its size.
  GR_Draw_Healthbar(X(self, a, 0), Y(self, a, 1), X(self, a, 2), Y(self, a, 3), static_cast<float>(g_GameState.health),
                    backColour, low, middle, high, 0, a.Real(4) >= 0.5, true);
}

// Each show value is on when it rounds to 1; a caption that is not a text empties it.
void SetCaption(Result, Args a) {
  // The arguments come in pairs of switch and caption, for score, lives and health in turn. A
  // switch of 2 is off, because only 1 turns it on.
  SetVariable("show_score", a.Round(0) == 1 ? 1 : 0);
  SetVariableText("caption_score", a.Text(1));
  SetVariable("show_lives", a.Round(2) == 1 ? 1 : 0);
  SetVariableText("caption_lives", a.Text(3));
  SetVariable("show_health", a.Round(4) == 1 ? 1 : 0);
  SetVariableText("caption_health", a.Text(5));
}

// The table in a 200-pixel box about the room's centre; the arguments are not used.
void HighscoreShow(Result, Args) {
  // A room of 640 by 480 gives a box from (220, 140) to (420, 340). Without a room the centre is
  // taken as (0, 0).
  int32_t cx = g_RunRoom != nullptr ? g_RunRoom->m_width / 2 : 0;
  int32_t cy = g_RunRoom != nullptr ? g_RunRoom->m_height / 2 : 0;
  Score_Draw(cx - 100, cy - 100, cx + 100, cy + 100);
}

void HighscoreClear(Result, Args) { Score_Clear(); }

// ---------------------------------------------------------------------------------------------------------
// Particles: the actions' own system and its 16 type and 16 emitter slots. A slot outside 0..15 does
// nothing.

bool IsSlot(int32_t slot) { return slot >= 0 && slot < kActionParticleSlots; }

// Creates the system on first use, so other particle actions work without an earlier create
// action. The same number is returned until PartSystemDestroy resets it to -1.
int32_t EnsureSystem() {
  if (g_ActionParticles.system == -1) g_ActionParticles.system = PartSystem_Create();
  return g_ActionParticles.system;
}

// The slot must already have passed IsSlot, as it indexes the array directly. Taking the entry by
// reference stores the new number in the slot, so the next call finds it.
int32_t EnsureType(int32_t slot) {
  EnsureSystem();
  int32_t& type = g_ActionParticles.types[slot];
  if (type == -1) type = PartType_Create();
  return type;
}

// Writes -1 into each slot and does nothing else, so the next action that needs a type or emitter
// makes a new one.
void ForgetSlots() {
  std::fill(std::begin(g_ActionParticles.types), std::end(g_ActionParticles.types), -1);
  std::fill(std::begin(g_ActionParticles.emitters), std::end(g_ActionParticles.emitters), -1);
}

// A system that already exists is reused: it is emptied, given the new depth and its slots are
// forgotten, so two calls in a row do not leave two systems.
void PartSystemCreate(Result, Args a) {
  int32_t system = EnsureSystem();
  PartSystem_Clear(system);
  PartSystem_Depth(system, a.Float(0));
  ForgetSlots();
}

void PartSystemDestroy(Result, Args) {
  if (g_ActionParticles.system == -1) return;
  PartSystem_Destroy(g_ActionParticles.system);
  // Lets EnsureSystem make a new system when one is next needed, and turns a second destroy into a
  // no-op.
  g_ActionParticles.system = -1;
}

// Does not create a system merely to empty it. The type and emitter slots are kept, unlike in
// PartSystemCreate.
void PartSystemClear(Result, Args) {
  if (g_ActionParticles.system != -1) PartParticles_Clear(g_ActionParticles.system);
}

// The type actions: argument 0 names the type slot, made sure of (with the system) before the change.
template <void (*change)(int32_t type, Args a)>
void TypeAction(Result, Args a) {
  // The range test comes before EnsureType, which would otherwise index outside the array, and
  // before any system is created.
  int32_t slot = a.Round(0);
  if (IsSlot(slot)) change(EnsureType(slot), a);
}

// The change functions receive the whole argument list, so argument 0 is still the slot and the
// settings begin at 1.
void TypeCreateOld(int32_t type, Args a) {
  PartType_Shape(type, a.Round(1));
  PartType_Size(type, a.Float(2), a.Float(3), 0, 0);
  PartType_Colour2(type, a.Round(4), a.Round(5));
}

// Sets shape, sprite and size only; colour, life and speed keep what other type actions gave them.
// The sprite's three switches are fixed.
void TypeCreate(int32_t type, Args a) {
  PartType_Shape(type, a.Round(1));
  PartType_Sprite(type, a.Round(2), true, false, false);
  PartType_Size(type, a.Float(3), a.Float(4), a.Float(5), 0);
}

// Colour mode 0 mixes the two colours at random; any other fades from one to the other.
void TypeColour(int32_t type, Args a) {
  if (a.Round(1) == 0)
    PartType_ColourMix(type, a.Round(2), a.Round(3));
  else
    PartType_Colour2(type, a.Round(2), a.Round(3));
  // Applied in both colour modes, so the alpha goes from argument 4 to argument 5 even when the
  // colour is a random mix.
  PartType_Alpha2(type, a.Float(4), a.Float(5));
}

void TypeLife(int32_t type, Args a) { PartType_Life(type, a.Round(1), a.Round(2)); }

// Friction slows the particles down: a negative speed increment.
void TypeSpeed(int32_t type, Args a) {
  // Friction is the last argument, after the two directions, yet belongs to this call: 0.1 becomes
  // an increment of -0.1 in each step.
  PartType_Speed(type, a.Float(1), a.Float(2), -a.Float(5), 0);
  PartType_Direction(type, a.Float(3), a.Float(4), 0, 0);
}

void TypeGravity(int32_t type, Args a) { PartType_Gravity(type, a.Float(1), a.Float(2)); }

void TypeSecondary(Result, Args a) {
  // All three slots are checked before anything changes, so one bad number cancels the whole
  // action. Only the first slot's type is created on demand; the other two pass on the number they
  // hold, which is -1 if they are empty.
  int32_t slot = a.Round(0), stepSlot = a.Round(1), deathSlot = a.Round(3);
  if (!IsSlot(slot) || !IsSlot(stepSlot) || !IsSlot(deathSlot)) return;
  int32_t type = EnsureType(slot);
  PartType_Step(type, a.Round(2), g_ActionParticles.types[stepSlot]);
  PartType_Death(type, a.Round(4), g_ActionParticles.types[deathSlot]);
}

void EmitterCreate(Result, Args a) {
  int32_t slot = a.Round(0);
  if (!IsSlot(slot)) return;
  int32_t system = EnsureSystem();
  int32_t& emitter = g_ActionParticles.emitters[slot];
  // An emitter already in the slot is kept and merely gets the new region, so repeating the action
  // moves or reshapes it. The shape is argument 1 but is passed after the four bounds.
  if (emitter == -1) emitter = PartEmitter_Create(system);
  PartEmitter_Region(system, emitter, a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Round(1), 0);
}

// The slot keeps the destroyed emitter's number.
void EmitterDestroy(Result, Args a) {
  int32_t slot = a.Round(0);
  if (!IsSlot(slot)) return;
  int32_t system = EnsureSystem();
  if (g_ActionParticles.emitters[slot] != -1) PartEmitter_Destroy(system, g_ActionParticles.emitters[slot]);
}

template <void (*emit)(int32_t system, int32_t index, int32_t type, int32_t number)>
void EmitterEmit(Result, Args a) {
  // Burst and stream share this body and differ only in the function given as the template
  // argument. Both slots must be in range before anything is done.
  int32_t slot = a.Round(0), typeSlot = a.Round(1);
  if (!IsSlot(slot) || !IsSlot(typeSlot)) return;
  int32_t system = EnsureSystem();
  // Emitters are not created on demand here, since this action has no region to give them. The
  // particle type is passed as its slot holds it.
  if (g_ActionParticles.emitters[slot] == -1) {
    Error_Runtime("The particle emitter must first be created.", false);
    return;
  }
  emit(system, g_ActionParticles.emitters[slot], g_ActionParticles.types[typeSlot], a.Round(2));
}

// ---------------------------------------------------------------------------------------------------------
// Drawing: unscaled, unrotated, white and opaque where the action gives no setting.

void DrawSprite(Result, Self self, Self, Args a) {
  CSprite* sprite = Sprite_Get(a.Round(0));
  if (sprite == nullptr) {
    Error_Runtime("Trying to draw a non-existing sprite.", false);
    return;
  }
  // A negative subimage means the instance's current one: -1 with an image index of 2.7 draws
  // frame 2. Without an instance the negative number itself is used.
  double subImage = a.Real(3) < 0 && self != nullptr ? self->i_imageindex : a.Real(3);
  // Floor comes before the cut, which alone would round towards zero and turn -0.5 into 0 instead
  // of -1.
  sprite->DrawExt(Real_TruncInt32(std::floor(subImage)), X(self, a, 1), Y(self, a, 2), 1, 1, 0, kWhite, 1);
}

void DrawBackground(Result, Self self, Self, Args a) {
  CBackground* background = Background_Get(a.Round(0));
  if (background == nullptr) {
    Error_Runtime("Trying to draw a non-existing background.", false);
    return;
  }
  float x = X(self, a, 1), y = Y(self, a, 2);
  if (!a.Flag(3)) {
    background->DrawExt(x, y, 1, 1, 0, kWhite, 1);
    return;
  }
  // A tiled background is given the room's size as the area to fill, starting at 0, 0, while x and
  // y only shift the pattern. Without a room the area is empty.
  float width = g_RunRoom != nullptr ? static_cast<float>(g_RunRoom->m_width) : 0;
  float height = g_RunRoom != nullptr ? static_cast<float>(g_RunRoom->m_height) : 0;
  background->DrawTiled(x, y, 1, 1, true, true, 0, 0, width, height, kWhite, 1);
}

void DrawText(Result, Self self, Self, Args a) {
  // Held in a local object for the length of the draw call, because get() only lends the text.
  BuiltInText text(a, 0);
  GR_Text_Draw(X(self, a, 1), Y(self, a, 2), text.get(), -1, -1);
}

void DrawTextTransformed(Result, Self self, Self, Args a) {
  BuiltInText text(a, 0);
  // Scales and angle are taken as given; the relative flag moves the position only.
  GR_Text_DrawTransformed(X(self, a, 1), Y(self, a, 2), text.get(), -1, -1, a.Float(3), a.Float(4), a.Float(5));
}

// Both corners shift together, so a relative shape keeps its size: 0, 0, 32, 16 for an instance at
// (100, 50) covers (100, 50) to (132, 66).
void DrawRectangle(Result, Self self, Self, Args a) {
  GR_Draw_Rectangle(X(self, a, 0), Y(self, a, 1), X(self, a, 2), Y(self, a, 3), a.Flag(4) ? 1 : 0);
}

// The four colours go clockwise from the top left, so the order 4, 5, 5, 4 gives the left side
// argument 4 and the right side argument 5. The vertical version uses 4, 4, 5, 5 for top and
// bottom.
void DrawGradientHorizontal(Result, Self self, Self, Args a) {
  GR_Draw_RectangleColour(X(self, a, 0), Y(self, a, 1), X(self, a, 2), Y(self, a, 3), a.Colour(4), a.Colour(5),
                          a.Colour(5), a.Colour(4), 0);
}

void DrawGradientVertical(Result, Self self, Self, Args a) {
  GR_Draw_RectangleColour(X(self, a, 0), Y(self, a, 1), X(self, a, 2), Y(self, a, 3), a.Colour(4), a.Colour(4),
                          a.Colour(5), a.Colour(5), 0);
}

void DrawEllipse(Result, Self self, Self, Args a) {
  GR_Draw_Ellipse(X(self, a, 0), Y(self, a, 1), X(self, a, 2), Y(self, a, 3), a.Flag(4) ? 1 : 0);
}

void DrawEllipseGradient(Result, Self self, Self, Args a) {
  GR_Draw_EllipseColour(X(self, a, 0), Y(self, a, 1), X(self, a, 2), Y(self, a, 3), a.Colour(4), a.Colour(5), 0);
}

void DrawLine(Result, Self self, Self, Args a) {
  GR_Draw_Line(X(self, a, 0), Y(self, a, 1), X(self, a, 2), Y(self, a, 3));
}

// Both ends follow the relative flag, but the size in argument 4 does not.
void DrawArrow(Result, Self self, Self, Args a) {
  GR_Draw_Arrow(X(self, a, 0), Y(self, a, 1), X(self, a, 2), Y(self, a, 3), a.Float(4));
}

void SetColour(Result, Args a) { GR_Draw_SetColour(a.Colour(0)); }

// Sets two lasting text settings, the font and the horizontal alignment, which later text actions
// draw with.
void SetFont(Result, Args a) {
  GR_Text_SetFont(a.Round(0));
  GR_Text_SetHalign(a.Round(1));
}

void Effect(Result, Self self, Self, Args a) {
  // The last argument is passed first and inverted: below 0.5 it becomes true. Only the position
  // follows the relative flag.
  Effect_Create(a.Real(5) < 0.5, a.Round(0), X(self, a, 1), Y(self, a, 2), a.Round(3), a.Round(4));
}

// ---------------------------------------------------------------------------------------------------------

template <BuiltInBody body>
constexpr BuiltInHandler B = Function_Bind<body>;
// Passes the instance on even when it is null. Suitable only for bodies that use self through X
// and Y, test it, or hand it on, as kOnSelf is for the rest.
template <BuiltInInstanceBody body>
constexpr BuiltInHandler I = Function_BindInstance<body>;

// Each row gives the script name, the handler and the number of arguments. The names are what
// games call, so they must stay as they are even where a handler ignores its arguments. Both
// spellings of colour names share one handler, so a change to one row needs the same change in its
// twin.
const BuiltInRegistration kActions[] = {
    // Obsolete actions.
    {"action_path_old", B<Nothing>, 3},
    {"action_draw_font", B<Nothing>, 1},
    {"action_draw_font_old", B<Nothing>, 6},
    {"action_fill_color", B<Nothing>, 1},
    {"action_fill_colour", B<Nothing>, 1},
    {"action_line_color", B<Nothing>, 1},
    {"action_line_colour", B<Nothing>, 1},
    {"action_highscore", B<Nothing>, 0},
    // Motion.
    {"action_set_relative", B<SetRelative>, 1},
    {"action_move", kOnSelf<Move>, 2},
    {"action_set_motion", kOnSelf<SetMotion>, 2},
    {"action_set_hspeed", kOnSelf<SetHSpeed>, 1},
    {"action_set_vspeed", kOnSelf<SetVSpeed>, 1},
    {"action_set_gravity", kOnSelf<SetGravity>, 2},
    {"action_set_friction", kOnSelf<SetFriction>, 1},
    {"action_move_point", kOnSelf<MovePoint>, 3},
    {"action_move_to", kOnSelf<MoveTo>, 2},
    {"action_move_start", kOnSelf<MoveStart>, 0},
    {"action_move_random", kOnSelf<MoveRandom>, 2},
    {"action_snap", kOnSelf<Snap>, 2},
    {"action_wrap", kOnSelf<Wrap>, 1},
    {"action_reverse_xdir", kOnSelf<ReverseX>, 0},
    {"action_reverse_ydir", kOnSelf<ReverseY>, 0},
    {"action_move_contact", kOnSelf<MoveContact>, 3},
    {"action_bounce", kOnSelf<Bounce>, 2},
    {"action_path", kOnSelf<Path>, 4},
    {"action_path_end", kOnSelf<PathEnd>, 0},
    {"action_path_position", kOnSelf<PathPosition>, 1},
    {"action_path_speed", kOnSelf<PathSpeed>, 1},
    {"action_linear_step", kOnSelf<LinearStep>, 4},
    {"action_potential_step", kOnSelf<PotentialStep>, 4},
    // Instances and sprites.
    {"action_kill_object", kOnSelf<KillObject>, 0},
    {"action_create_object", I<CreateObject>, 3},
    {"action_create_object_motion", I<CreateObjectMotion>, 5},
    {"action_create_object_random", I<CreateObjectRandom>, 6},
    {"action_change_object", kOnSelf<ChangeObject>, 2},
    {"action_kill_position", I<KillPosition>, 2},
    {"action_set_sprite", kOnSelf<SetSprite>, 2},
    {"action_sprite_set", kOnSelf<SpriteSet>, 3},
    {"action_sprite_transform", kOnSelf<SpriteTransform>, 4},
    {"action_sprite_color", kOnSelf<SpriteColour>, 2},
    {"action_sprite_colour", kOnSelf<SpriteColour>, 2},
    // Sound, rooms and time.
    {"action_sound", B<PlaySound>, 2},
    {"action_end_sound", B<EndSound>, 1},
    {"action_if_sound", B<IfSound>, 1},
    {"action_another_room", B<AnotherRoom>, 2},
    {"action_current_room", B<CurrentRoom>, 1},
    {"action_previous_room", B<PreviousRoom>, 1},
    {"action_next_room", B<NextRoom>, 1},
    {"action_if_previous_room", B<IfPreviousRoom>, 0},
    {"action_if_next_room", B<IfNextRoom>, 0},
    {"action_set_alarm", kOnSelf<SetAlarm>, 2},
    {"action_sleep", B<Sleep>, 2},
    {"action_set_timeline", kOnSelf<SetTimeLine>, 2},
    {"action_set_timeline_position", kOnSelf<SetTimeLinePosition>, 1},
    {"action_set_timeline_speed", kOnSelf<SetTimeLineSpeed>, 1},
    {"action_timeline_set", kOnSelf<TimeLineSet>, 4},
    {"action_timeline_start", kOnSelf<TimeLineStart>, 0},
    {"action_timeline_pause", kOnSelf<TimeLinePause>, 0},
    {"action_timeline_stop", kOnSelf<TimeLineStop>, 0},
    // Game, information and resources.
    {"action_message", B<Message>, 1},
    {"action_show_info", B<ShowInfo>, 0},
    {"action_show_video", B<ShowVideo>, 3},
    {"action_end_game", B<EndGame>, 0},
    {"action_restart_game", B<RestartGame>, 0},
    {"action_save_game", B<SaveGame>, 1},
    {"action_load_game", B<LoadGame>, 1},
    {"action_replace_sprite", B<ReplaceSprite>, 3},
    {"action_replace_sound", B<ReplaceSound>, 2},
    {"action_replace_background", B<ReplaceBackground>, 2},
    {"action_webpage", B<Webpage>, 1},
    {"action_set_cursor", B<SetCursor>, 2},
    {"action_fullscreen", B<Fullscreen>, 1},
    {"action_snapshot", B<Snapshot>, 1},
    {"action_cd_play", B<CdPlay>, 2},
    {"action_cd_stop", B<CdStop>, 0},
    {"action_cd_pause", B<CdPause>, 0},
    {"action_cd_resume", B<CdResume>, 0},
    {"action_cd_present", B<CdPresent>, 0},
    {"action_cd_playing", B<CdPlaying>, 0},
    // Questions.
    {"action_if_empty", kOnSelf<IfEmpty>, 3},
    {"action_if_collision", kOnSelf<IfCollision>, 3},
    {"action_if", B<If>, 1},
    {"action_if_number", B<IfNumber>, 3},
    {"action_if_object", kOnSelf<IfObject>, 3},
    {"action_if_question", B<IfQuestion>, 1},
    {"action_if_dice", B<IfDice>, 1},
    {"action_if_mouse", B<IfMouse>, 1},
    {"action_if_aligned", kOnSelf<IfAligned>, 2},
    {"action_if_variable", B<IfVariable>, 3},
    // Code, score, lives and health.
    {"action_execute_script", I<ExecuteScript>, 6},
    {"action_inherited", I<Inherited>, 0},
    {"action_draw_variable", I<DrawVariable>, 3},
    {"action_set_score", B<SetScore>, 1},
    {"action_if_score", B<IfScore>, 2},
    {"action_draw_score", I<DrawScore>, 3},
    {"action_set_life", B<SetLife>, 1},
    {"action_if_life", B<IfLife>, 2},
    {"action_draw_life", I<DrawLife>, 3},
    {"action_draw_life_images", I<DrawLifeImages>, 3},
    {"action_set_health", B<SetHealth>, 1},
    {"action_if_health", B<IfHealth>, 2},
    {"action_draw_health", I<DrawHealth>, 6},
    {"action_set_caption", B<SetCaption>, 6},
    {"action_highscore_show", B<HighscoreShow>, 11},
    {"action_highscore_clear", B<HighscoreClear>, 0},
    // Particles.
    {"action_partsyst_create", B<PartSystemCreate>, 1},
    {"action_partsyst_destroy", B<PartSystemDestroy>, 0},
    {"action_partsyst_clear", B<PartSystemClear>, 0},
    {"action_parttype_create_old", B<TypeAction<TypeCreateOld>>, 6},
    {"action_parttype_create", B<TypeAction<TypeCreate>>, 6},
    {"action_parttype_color", B<TypeAction<TypeColour>>, 6},
    {"action_parttype_colour", B<TypeAction<TypeColour>>, 6},
    {"action_parttype_life", B<TypeAction<TypeLife>>, 3},
    {"action_parttype_speed", B<TypeAction<TypeSpeed>>, 6},
    {"action_parttype_gravity", B<TypeAction<TypeGravity>>, 3},
    {"action_parttype_secondary", B<TypeSecondary>, 5},
    {"action_partemit_create", B<EmitterCreate>, 6},
    {"action_partemit_destroy", B<EmitterDestroy>, 1},
    {"action_partemit_burst", B<EmitterEmit<PartEmitter_Burst>>, 3},
    {"action_partemit_stream", B<EmitterEmit<PartEmitter_Stream>>, 3},
    // Drawing.
    {"action_draw_sprite", I<DrawSprite>, 4},
    {"action_draw_background", I<DrawBackground>, 4},
    {"action_draw_text", I<DrawText>, 3},
    {"action_draw_text_transformed", I<DrawTextTransformed>, 6},
    {"action_draw_rectangle", I<DrawRectangle>, 5},
    {"action_draw_gradient_hor", I<DrawGradientHorizontal>, 6},
    {"action_draw_gradient_vert", I<DrawGradientVertical>, 6},
    {"action_draw_ellipse", I<DrawEllipse>, 5},
    {"action_draw_ellipse_gradient", I<DrawEllipseGradient>, 6},
    {"action_draw_line", I<DrawLine>, 4},
    {"action_draw_arrow", I<DrawArrow>, 5},
    {"action_color", B<SetColour>, 1},
    {"action_colour", B<SetColour>, 1},
    {"action_font", B<SetFont>, 2},
    {"action_effect", I<Effect>, 6},
};

}  // namespace

// The particle state is set to empty before the names are registered, so the first particle action
// already finds -1 and creates what it needs. Nothing is destroyed here: numbers held from an
// earlier run are simply dropped.
void Function_Action_Init() {
  g_ActionParticles.system = -1;
  ForgetSlots();
  Function_RegisterTable(kActions);
}
