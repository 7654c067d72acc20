/* A native library as a game ships one, whose one function never returns: a call the runner cannot cut. */
#include <unistd.h>

__attribute__((visibility("default"))) double wait_for_ever(void) {
  for (;;) pause(); /* a signal handled on this thread returns here, and the wait goes on */
}
