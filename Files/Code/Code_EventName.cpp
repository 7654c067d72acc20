// The texts that name events: in code names and the debugger (Event_GetName) and in run-time error
// reports (Event_GetDescription).
#include <cstdio>

#include "Files/Code/Code_Event.h"
#include "Files/Object/Object_Main.h"

namespace {

// Turns an event's type and subtype numbers into text. Event_GetName and Event_GetDescription both
// switch on the type and hand the subtype to the helper for that family of events, then wrap the
// helper's answer in their own wording. Fixed texts come back as string literals, while texts
// holding a number or another name are printed into the static buffers below. Such a pointer keeps
// its text only until the next call that prints into the same buffer, so a caller that needs it
// longer must copy it.
char g_NameText[512];
char g_DescriptionText[512];
// The helpers print into buffers of their own because the two entry points pass a helper's text to
// snprintf as input. "press F5" reads g_KeyText while g_NameText is being written; with one shared
// buffer, source and target would overlap, which snprintf does not allow.
char g_KeyText[64];
char g_MouseText[64];
char g_OtherText[64];

}  // namespace

// Subtypes other than 1 and 2 give the empty text, so the caller's "Step" then stands alone.
const char* Event_GetStepPrefix(int32_t subType) {
  switch (subType) {
    case 1:
      return "Begin";
    case 2:
      return "End";
    default:
      return "";
  }
}

// The special keys are settled by the switch; the regular runs of keys are computed after it. Only
// those computed names use g_KeyText, so two of them cannot be held at once.
const char* Event_GetKeyName(int32_t key) {
  switch (key) {
    case 0: return "<no key>";
    case 1: return "<any key>";
    case 8: return "<Backspace>";
    case 9: return "<Tab>";
    case 13: return "<Enter>";
    case 16: return "<Shift>";
    case 17: return "<Ctrl>";
    case 18: return "<Alt>";
    case 27: return "<Escape>";
    case 32: return "<Space>";
    case 33: return "<Page Up>";
    case 34: return "<Page Down>";
    case 35: return "<End>";
    case 36: return "<Home>";
    case 37: return "<Left>";
    case 38: return "<Up>";
    case 39: return "<Right>";
    case 40: return "<Down>";
    case 45: return "<Insert>";
    case 46: return "<Delete>";
    case 106: return "Keypad *";
    case 107: return "Keypad +";
    case 109: return "Keypad -";
    case 110: return "Keypad .";
    case 111: return "Keypad /";
    default:
      break;
  }
  // Digits and capital letters have key codes equal to their ASCII codes, so the code prints as
  // its own character: 65 gives "A-key". The other runs subtract their start: 98 gives "Keypad-2",
  // 112 gives "F1" and 123 gives "F12".
  if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90))
    std::snprintf(g_KeyText, sizeof g_KeyText, "%c-key", static_cast<char>(key));
  else if (key >= 96 && key <= 105)
    std::snprintf(g_KeyText, sizeof g_KeyText, "Keypad-%d", key - 96);
  else if (key >= 112 && key <= 123)
    std::snprintf(g_KeyText, sizeof g_KeyText, "F%d", key - 111);
  else
    return "<unknown>";
  return g_KeyText;
}

// The order of the entries in the three tables is the order of the subtype numbers, so an entry
// can't be moved or inserted without changing the range checks below.
const char* Event_GetMouseName(int32_t subType) {
  static const char* const kNames[] = {
      "Left Button",   "Right Button",   "Middle Button",   "No Button",     "Left Pressed",  "Right Pressed",
      "Middle Pressed", "Left Released", "Right Released", "Middle Released", "Mouse Enter", "Mouse Leave",
  };
  static const char* const kJoystick[] = {"Left", "Right", "Up", "Down"};
  static const char* const kGlobal[] = {
      "Glob Left Button",   "Glob Right Button",   "Glob Middle Button",  "Glob Left Pressed",   "Glob Right Pressed",
      "Glob Middle Pressed", "Glob Left Released", "Glob Right Released", "Glob Middle Released",
  };
  // The upper bounds follow the table sizes: 12 entries here and 9 in kGlobal, whose first entry
  // belongs to subtype 50.
  if (subType >= 0 && subType <= 11) return kNames[subType];
  if (subType >= 50 && subType <= 58) return kGlobal[subType - 50];
  if (subType == 60) return "Mouse Wheel Up";
  if (subType == 61) return "Mouse Wheel Down";
  // Each joystick has its four directions at base to base + 3 and buttons 1 to 8 at base + 5 to
  // base + 12. For joystick 2, 31 gives "Joystick 2 Left" and 36 gives "Joystick 2 Button 1" (36 -
  // 31 - 4). The number between the two runs, 20 or 35, matches neither test and ends as
  // "<unknown>".
  for (int32_t pad = 0; pad < 2; ++pad) {
    int32_t base = 16 + 15 * pad;  // joystick 1 from 16, joystick 2 from 31
    if (subType >= base && subType <= base + 3) {
      std::snprintf(g_MouseText, sizeof g_MouseText, "Joystick %d %s", pad + 1, kJoystick[subType - base]);
      return g_MouseText;
    }
    if (subType >= base + 5 && subType <= base + 12) {
      std::snprintf(g_MouseText, sizeof g_MouseText, "Joystick %d Button %d", pad + 1, subType - base - 4);
      return g_MouseText;
    }
  }
  return "<unknown>";
}

const char* Event_GetOtherName(int32_t subType) {
  static const char* const kNames[] = {"Outside Room", "Intersect Boundary", "Game Start",    "Game End",
                                       "Room Start",   "Room End",           "No More Lives", "Animation End",
                                       "End Of Path",  "No More Health"};
  if (subType >= 0 && subType <= 9) return kNames[subType];
  // The numbered families count from 0: subtype 10 is "User Defined 0", 25 is "User Defined 15",
  // and 41 is "Outside View 1".
  if (subType >= 10 && subType <= 25)
    std::snprintf(g_OtherText, sizeof g_OtherText, "User Defined %d", subType - 10);
  else if (subType == 30)
    return "Close Button";
  else if (subType >= 40 && subType <= 47)
    std::snprintf(g_OtherText, sizeof g_OtherText, "Outside View %d", subType - 40);
  else if (subType >= 50 && subType <= 57)
    std::snprintf(g_OtherText, sizeof g_OtherText, "Boundary View %d", subType - 50);
  else if (subType == 58)
    return "Animation Update";
  else
    return "<unknown>";
  return g_OtherText;
}

const char* Event_GetAsyncName(int32_t subType) {
  switch (subType) {
    case 60: return "Image Loaded";
    case 61: return "Sound Loaded";
    case 62: return "HTTP";
    case 63: return "Dialog";
    case 66: return "IAP";
    case 67: return "Cloud";
    case 68: return "Networking";
    case 69: return "Steam";
    case 70: return "Social";
    case 71: return "Push";
    case 72: return "Save-Load";
    case 73: return "Audio Recording";
    case 74: return "Audio Playback";
    case 75: return "System Event";
    default: return "<unknown>";
  }
}

// How long the result lasts depends on the branch: a literal, g_NameText, a helper's buffer, or
// whatever Object_GetName returns for a collision, where the subtype is an object index.
const char* Event_GetName(int32_t type, int32_t subType) {
  switch (type) {
    case kEventCreate:
      return "Create";
    case kEventDestroy:
      return "Destroy";
    case kEventAlarm:
      std::snprintf(g_NameText, sizeof g_NameText, "Alarm %d", subType);
      return g_NameText;
    case kEventStep:
      std::snprintf(g_NameText, sizeof g_NameText, "%s%s", Event_GetStepPrefix(subType), "Step");
      return g_NameText;
    case kEventCollision:
      return Object_GetName(subType);
    case kEventKeyboard:
      return Event_GetKeyName(subType);
    case kEventMouse:
      return Event_GetMouseName(subType);
    case kEventOtherType:
      // Two helpers share this one event type. Subtypes from 60 up are asynchronous events; 59
      // still goes to Event_GetOtherName, which answers "<unknown>". Event_GetDescription splits
      // at the same place.
      return subType > 59 ? Event_GetAsyncName(subType) : Event_GetOtherName(subType);
    case kEventDraw:
      return "Draw";
    case kEventKeyPress:
      std::snprintf(g_NameText, sizeof g_NameText, "press %s", Event_GetKeyName(subType));
      return g_NameText;
    case kEventKeyRelease:
      std::snprintf(g_NameText, sizeof g_NameText, "release %s", Event_GetKeyName(subType));
      return g_NameText;
    default:
      return "<Unknown Event>";
  }
}

const char* Event_GetDescription(int32_t type, int32_t subType) {
  // All printed descriptions share this buffer, so a second call overwrites the first one's text.
  // Cases that print leave the switch with break and meet at the final return; the fixed texts
  // return directly.
  char* out = g_DescriptionText;
  size_t size = sizeof g_DescriptionText;
  switch (type) {
    case kEventCreate:
      return "Create Event";
    case kEventDestroy:
      return "Destroy Event";
    case kEventAlarm:
      std::snprintf(out, size, "Alarm Event for alarm %d", subType);
      break;
    case kEventStep:
      std::snprintf(out, size, " Step Event%d", subType);
      break;
    case kEventCollision:
      // Collisions keep the step wording, with the other object's name.
      std::snprintf(out, size, " Step Event%s", Object_GetName(subType));
      break;
    case kEventKeyboard:
      std::snprintf(out, size, "Keyboard Event for %s Key", Event_GetKeyName(subType));
      break;
    case kEventMouse:
      std::snprintf(out, size, "Mouse Event for %s", Event_GetMouseName(subType));
      break;
    case kEventOtherType:
      if (subType >= 60)
        std::snprintf(out, size, "Async Event: %s", Event_GetAsyncName(subType));
      else
        std::snprintf(out, size, "Other Event: %s", Event_GetOtherName(subType));
      break;
    case kEventDraw:
      return "Draw Event";
    case kEventKeyPress:
      std::snprintf(out, size, "Key Press Event for %s Key", Event_GetKeyName(subType));
      break;
    case kEventKeyRelease:
      std::snprintf(out, size, "Key Release Event for %s Key", Event_GetKeyName(subType));
      break;
    default:
      return "<Unknown Event>";
  }
  return out;
}
