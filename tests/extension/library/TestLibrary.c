/* A native library as a game ships one, for the extension tests. Every exported function writes its name
 * as a line to the file named by EXTENSION_TEST_LOG (when set), so a test sees what was called, in which
 * order, and that nothing was. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Files/Extension/extension_api.h"

#define EXPORT __attribute__((visibility("default")))

static void Log(const char* what) {
  const char* path = getenv("EXTENSION_TEST_LOG");
  if (path == NULL) return;
  FILE* file = fopen(path, "a");
  if (file == NULL) return;
  fprintf(file, "%s\n", what);
  fclose(file);
}

EXPORT double add(double a, double b) {
  Log("add");
  return a + b;
}

EXPORT const char* echo(const char* text) {
  static char buffer[256];
  Log("echo");
  snprintf(buffer, sizeof buffer, "<%s>", text);
  return buffer;
}

EXPORT const char* nothing(void) {
  Log("nothing");
  return NULL;
}

/* A real and a text: the real times 100 plus the text's length. */
EXPORT double mixed(double a, const char* text) {
  Log("mixed");
  return a * 100 + (double)strlen(text);
}

/* Each argument times its position: any other order of the arguments gives a smaller sum. */
EXPORT double sum16(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9,
                    double a10, double a11, double a12, double a13, double a14, double a15, double a16) {
  Log("sum16");
  return a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9 + 10 * a10 + 11 * a11 + 12 * a12 +
         13 * a13 + 14 * a14 + 15 * a15 + 16 * a16;
}

/* The arguments as the digits of one number, the first the highest: 1, 2, 3 gives 123. */
EXPORT double digits0(void) {
  Log("digits0");
  return 0;
}
EXPORT double digits1(double a) {
  Log("digits1");
  return a;
}
EXPORT double digits2(double a, double b) {
  Log("digits2");
  return a * 10 + b;
}
EXPORT double digits3(double a, double b, double c) {
  Log("digits3");
  return (a * 10 + b) * 10 + c;
}
EXPORT double digits4(double a, double b, double c, double d) {
  Log("digits4");
  return ((a * 10 + b) * 10 + c) * 10 + d;
}
EXPORT double digits5(double a, double b, double c, double d, double e) {
  Log("digits5");
  return (((a * 10 + b) * 10 + c) * 10 + d) * 10 + e;
}
EXPORT double digits6(double a, double b, double c, double d, double e, double f) {
  Log("digits6");
  return ((((a * 10 + b) * 10 + c) * 10 + d) * 10 + e) * 10 + f;
}
EXPORT double digits7(double a, double b, double c, double d, double e, double f, double g) {
  Log("digits7");
  return (((((a * 10 + b) * 10 + c) * 10 + d) * 10 + e) * 10 + f) * 10 + g;
}
EXPORT double digits8(double a, double b, double c, double d, double e, double f, double g, double h) {
  Log("digits8");
  return ((((((a * 10 + b) * 10 + c) * 10 + d) * 10 + e) * 10 + f) * 10 + g) * 10 + h;
}

/* Initialisation and finalisation functions of extension packages. */
EXPORT double first_init(void) {
  Log("first_init");
  return 0;
}
EXPORT double first_final(void) {
  Log("first_final");
  return 0;
}
EXPORT double second_init(void) {
  Log("second_init");
  return 0;
}
EXPORT double second_final(void) {
  Log("second_final");
  return 0;
}

static ExtensionPostEvent g_post;
static ExtensionCreateMap g_create;
static ExtensionAddReal g_addReal;
static ExtensionAddString g_addString;

EXPORT double Test_RegisterCallbacks_v1(ExtensionPostEvent post, ExtensionCreateMap create, ExtensionAddReal addReal,
                                        ExtensionAddString addString) {
  Log("register");
  g_post = post;
  g_create = create;
  g_addReal = addReal;
  g_addString = addString;
  return 0;
}

/* Posts a map of four keys as a social event (70); returns the map's id. */
EXPORT double post_map(double value) {
  Log("post_map");
  if (g_create == NULL) return -2;
  int map = g_create(2, "kind", 0.0, "extension", "value", value, (const char*)NULL);
  g_addReal(map, "extra", 7.0);
  g_addString(map, "note", "from the library");
  g_post(map, 70);
  return map;
}

static void* FromThread(void* out) {
  int map = g_create(1, "key", 1.0, (const char*)NULL);
  int added = g_addReal(0, "key", 2.0);
  g_post(0, 70);
  *(double*)out = map * 10 + added; /* -10 when both were refused */
  return NULL;
}

/* Calls the engine functions from a thread of its own; returns what they gave. */
EXPORT double post_from_thread(void) {
  Log("post_from_thread");
  double result = 99;
  pthread_t thread;
  if (g_create == NULL || pthread_create(&thread, NULL, FromThread, &result) != 0) return 99;
  pthread_join(thread, NULL);
  return result;
}

/* Adds to and posts a map id that names no map; returns what the additions gave (0 each when refused). */
EXPORT double use_missing_map(double map) {
  Log("use_missing_map");
  if (g_create == NULL) return -2;
  int added = g_addReal((int)map, "k", 1.0) + g_addString((int)map, "s", "t");
  g_post((int)map, 70);
  return added;
}
