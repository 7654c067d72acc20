/* A native library as a game ships one, whose start-up code never returns: the game's external_define of it
   holds the run while the system's loader, and the lock it keeps, are in the library's hands. */
#include <unistd.h>

__attribute__((constructor)) static void start_for_ever(void) {
  for (;;) pause(); /* a signal handled on this thread returns here, and the wait goes on */
}

__attribute__((visibility("default"))) double never_reached(void) { return 0; }
