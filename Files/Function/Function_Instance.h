// The instance built-ins of the game registrar that create, copy, change and destroy instances and find
// and count them, deactivate and activate them: instance_create, instance_copy, instance_change,
// instance_destroy, instance_find, instance_exists, instance_number, instance_nearest, instance_furthest,
// instance_deactivate_all / _object / _region, instance_activate_all / _object / _region.
#pragma once

void Function_Instance_Init();
