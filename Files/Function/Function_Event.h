// The built-ins that raise events by hand (event_perform, event_user, event_perform_object,
// event_inherited) and reach global and instance variables by name (variable_global_* and
// variable_local_*), registered by the miscellaneous registrar in their places in its order.
#pragma once

#include "Files/Function/Function_Args.h"

// The four event built-ins; the miscellaneous registrar calls it first.
void Function_Event_Init();
// The fourteen variable built-ins, global ones first; registered after the window and debug built-ins.
void Function_Variable_Init();

// event_inherited: the parent's version of the running event (also the action that calls it).
void F_EventInherited(ScriptValue* result, CInstance* self, CInstance* other, const BuiltInArgs& a);
