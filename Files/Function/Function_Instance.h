// The instance built-ins of the game registrar that create, copy, change and destroy instances and find
// and count them, deactivate and activate them: instance_create, instance_copy, instance_change,
// instance_destroy, instance_find, instance_exists, instance_number, instance_nearest, instance_furthest,
// instance_deactivate_all / _object / _region, instance_activate_all / _object / _region.
#pragma once

#include <cstdint>

#include "Files/Code/Code_Value.h"

struct CInstance;

void Function_Instance_Init();

void F_InstanceCreate(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_InstanceCopy(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_InstanceChange(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_InstanceDestroy(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_InstanceFind(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_InstanceExists(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_InstanceNumber(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_InstanceNearest(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_InstanceFurthest(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_InstanceDeactivateAll(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_InstanceDeactivateObject(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_InstanceDeactivateRegion(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_InstanceActivateAll(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_InstanceActivateObject(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_InstanceActivateRegion(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
