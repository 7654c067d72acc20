// The Linux half of native library calls, in place of the Windows library loader: shared objects opened
// with dlopen by their full path (never searched for), symbols found with dlsym.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include "Files/Support/Support_DLL.h"

void* DLLM_Load(const char* path) {
  // A library's start-up code may change the current folder; the game's file names are relative to it.
  int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (folder >= 0) {
    // Fails only when the folder has gone meanwhile: then there is nothing to go back to.
    [[maybe_unused]] int restored = fchdir(folder);
    close(folder);
  }
  return module;
}

void* DLLM_Find(void* module, const char* name) { return module != nullptr ? dlsym(module, name) : nullptr; }

void DLLM_Free(void* module) {
  if (module != nullptr) dlclose(module);
}
