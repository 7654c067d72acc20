// The audio_* built-ins of the new audio engine, registered with the legacy sound built-ins.
#pragma once

void Function_Sound_Init();
