// The Linux half of the libraries opened on first use: dlopen by versioned name, functions found with dlsym.
#include <dlfcn.h>

#include "Files/Support/Support_Dependency.h"

bool Dependency_Load(const char* name, std::span<const DependencyFunction> functions, std::string* failure) {
  void* module = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* reason = dlerror();
    *failure = std::string(name) + " could not be loaded: " + (reason != nullptr ? reason : "");
    return false;
  }
  for (const DependencyFunction& f : functions) {
    *f.slot = dlsym(module, f.name);
    if (*f.slot == nullptr) {
      *failure = std::string(name) + " lacks " + f.name;
      dlclose(module);
      return false;
    }
  }
  return true;
}
