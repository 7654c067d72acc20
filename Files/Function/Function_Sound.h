// The audio_* built-ins of the new audio engine, registered with the legacy sound built-ins.
#pragma once

void Function_Sound_Init();
// The legacy sound, CD and media command built-ins (Function_SoundLegacy.cpp), after the audio_* names.
void Function_SoundLegacy_Init();
