/* A name resolver preloaded into the runner, standing for a machine whose name server never answers, and for
 * one that answers at once, without asking any real one:
 *   - a name ending in ".unanswered.test" is never answered: the call creates the file that
 *     UNANSWERED_LOOKUP_MARK names (so a test knows a lookup is under way) and then waits for ever;
 *   - "answered.test" is 127.0.0.2 at once; any other name ending in ".test" does not exist;
 *   - other names go to the C library's own resolver. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

typedef int (*LookupFunction)(const char*, const char*, const struct addrinfo*, struct addrinfo**);

static int EndsWith(const char* name, const char* suffix) {
  size_t n = strlen(name), s = strlen(suffix);
  return n >= s && strcmp(name + n - s, suffix) == 0;
}

static void NeverAnswer(void) {
  const char* mark = getenv("UNANSWERED_LOOKUP_MARK");
  if (mark != NULL) {
    int fd = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
  }
  for (;;) pause(); /* a signal handled on this thread returns here, and the wait goes on */
}

/* One IPv4 stream answer for the address, in one block as the C library makes its own (its freeaddrinfo
 * frees the record alone, the address with it). */
static int Answer(const char* dotted, const char* service, struct addrinfo** result) {
  struct Answer {
    struct addrinfo info;
    struct sockaddr_in address;
  }* answer = calloc(1, sizeof *answer);
  if (answer == NULL) return EAI_MEMORY;
  answer->address.sin_family = AF_INET;
  answer->address.sin_port = htons((unsigned short)(service != NULL ? atoi(service) : 0));
  inet_pton(AF_INET, dotted, &answer->address.sin_addr);
  answer->info.ai_family = AF_INET;
  answer->info.ai_socktype = SOCK_STREAM;
  answer->info.ai_protocol = IPPROTO_TCP;
  answer->info.ai_addrlen = sizeof answer->address;
  answer->info.ai_addr = (struct sockaddr*)&answer->address;
  *result = &answer->info;
  return 0;
}

int getaddrinfo(const char* name, const char* service, const struct addrinfo* hints, struct addrinfo** result) {
  if (name != NULL && EndsWith(name, ".unanswered.test")) NeverAnswer();
  if (name != NULL && strcmp(name, "answered.test") == 0) return Answer("127.0.0.2", service, result);
  if (name != NULL && EndsWith(name, ".test")) return EAI_NONAME;
  LookupFunction next = (LookupFunction)dlsym(RTLD_NEXT, "getaddrinfo");
  return next != NULL ? next(name, service, hints, result) : EAI_FAIL;
}
