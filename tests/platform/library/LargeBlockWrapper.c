/* A malloc wrapper preloaded into a program as allocation profilers and debugging allocators are: each
 * large block gets a 48-byte header in front of it, and a record of the wrapper's own taken from the C
 * library's heap just after the block, kept past the block's end and checked when the block is freed and
 * when the program ends. A record overwritten by the program ends it with a line on standard error. Blocks of
 * the C library's other entry points (aligned ones) and blocks grown by realloc from small ones are its
 * alone. */
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);

enum { kHeader = 48, kLarge = 1 << 20, kRecords = 4096 };
static const uint64_t kMark = 0x4C41524745424C4BULL;

typedef struct {
  uint64_t mark;
  void* block; /* what the program was given; null once freed */
  size_t size;
} Record;

static Record* g_records[kRecords];
static int g_recordCount;
static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;

static void Overwritten(void) {
  static const char kText[] = "large block wrapper: a record was overwritten\n";
  (void)!write(STDERR_FILENO, kText, sizeof kText - 1);
  abort();
}

static void CheckRecords(void) {
  for (int i = 0; i < g_recordCount; ++i)
    if (g_records[i]->mark != kMark) Overwritten();
}

/* The record of a block the program holds, or null. Called with the lock held. */
static Record* Find(const void* block) {
  for (int i = 0; i < g_recordCount; ++i)
    if (g_records[i]->mark == kMark && g_records[i]->block == block) return g_records[i];
  return NULL;
}

/* A large block with its header and record; without them once the records are all taken. */
static void* Wrap(char* raw, size_t size) {
  if (raw == NULL) return NULL;
  pthread_mutex_lock(&g_lock);
  Record* record = g_recordCount < kRecords ? __libc_malloc(sizeof(Record)) : NULL;
  if (record != NULL) {
    record->mark = kMark;
    record->block = raw + kHeader;
    record->size = size;
    g_records[g_recordCount++] = record;
    memset(raw, 0xA5, kHeader);
    memcpy(raw, &record, sizeof record);
  }
  pthread_mutex_unlock(&g_lock);
  return record != NULL ? raw + kHeader : raw;
}

void* malloc(size_t size) {
  if (size < kLarge) return __libc_malloc(size);
  return Wrap(__libc_malloc(size + kHeader), size);
}

void* calloc(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return NULL;
  if (count * size < kLarge) return __libc_calloc(count, size);
  return Wrap(__libc_calloc(1, count * size + kHeader), count * size);
}

void free(void* block) {
  if (block == NULL) return;
  pthread_mutex_lock(&g_lock);
  Record* record = Find(block);
  if (record != NULL) {
    CheckRecords();
    Record* stored;
    memcpy(&stored, (char*)block - kHeader, sizeof stored);
    if (stored != record) Overwritten();
    record->block = NULL;
  }
  pthread_mutex_unlock(&g_lock);
  __libc_free(record != NULL ? (char*)block - kHeader : block);
}

void* realloc(void* block, size_t size) {
  if (block == NULL) return malloc(size);
  pthread_mutex_lock(&g_lock);
  Record* record = Find(block);
  size_t old = record != NULL ? record->size : 0;
  pthread_mutex_unlock(&g_lock);
  if (record == NULL) return __libc_realloc(block, size);
  void* moved = malloc(size);
  if (moved == NULL) return NULL;
  memcpy(moved, block, old < size ? old : size);
  free(block);
  return moved;
}

__attribute__((destructor)) static void CheckAtEnd(void) {
  pthread_mutex_lock(&g_lock);
  CheckRecords();
  pthread_mutex_unlock(&g_lock);
}
