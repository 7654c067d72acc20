// The built-ins that define, call and free functions of native libraries the game names at run time.
#pragma once

// Registers the 21 built-ins in their order (external_define, define0 to 8, external_call, call0 to 8,
// external_free).
void Function_External_Init();
