/* What the runner hands a native extension library. A library function whose exported name contains
 * "RegisterCallbacks" is called once, when the game defines it, with the addresses of these four engine
 * functions in this order:
 *
 *   double MyLib_RegisterCallbacks(ExtensionPostEvent post, ExtensionCreateMap create,
 *                                  ExtensionAddReal add_real, ExtensionAddString add_string);
 *
 * They may be called only on the game's own thread, from inside a call the game made into the library:
 * a call from any other thread is refused (nothing happens; -1 or 0 comes back). A map id that names no
 * ds_map is refused the same way. */
#ifndef EXTENSION_API_H
#define EXTENSION_API_H

#ifdef __cplusplus
extern "C" {
#endif

/* Queues an asynchronous event of that sub-type (60 to 75) that hands the map to the game as async_load;
 * the runner destroys the map after the event. */
typedef void (*ExtensionPostEvent)(int map_id, int event_type);

/* A new ds_map filled from pair_count triples (const char* key, double real, const char* text): the text
 * when it is not NULL, else the real (pass a double: 1.0, not 1); returns its id, or -1. */
typedef int (*ExtensionCreateMap)(int pair_count, ...);

/* Add a real or a text under a key to an existing map; 1 when added, 0 when the key was present or the
 * call was refused. */
typedef int (*ExtensionAddReal)(int map_id, const char* key, double value);
typedef int (*ExtensionAddString)(int map_id, const char* key, const char* value);

#ifdef __cplusplus
}
#endif

#endif
