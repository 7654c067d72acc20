// The signal state every program the runner starts is given, whichever part of the runner starts it.
#pragma once

#include <spawn.h>

// Sets the flags on the attributes, together with what makes the program start with the signals a shell
// would give it: none blocked, and the default action for those the runner ignores. The runner's own
// state is no guide: it ignores SIGPIPE, an ignored signal stays ignored across exec, and a library may
// have blocked signals in the starting thread (the sound library blocks SIGPIPE while it looks for a
// server); a blocked set is kept across exec too.
void Shell_SetSpawnSignals(posix_spawnattr_t* attributes, short flags);
