// The platform-services family of built-ins: so far its platform constants.
#pragma once

// Defines the platform constants (os_*, device_*, browser_*, achievement_*, asset_*, ds_type_* and
// others), all reals, at the end of the built-in constants.
void Kest_Functions_DefineConstants();
