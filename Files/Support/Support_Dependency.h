// Installed libraries the runner opens itself on first use rather than at start-up, so that a game that
// never needs one never loads it (nor what it brings in).
#pragma once

#include <span>
#include <string>

// One function of such a library and the slot its address goes into.
struct DependencyFunction {
  template <typename Function>
  DependencyFunction(const char* functionName, Function** functionSlot)
      : name(functionName), slot(reinterpret_cast<void**>(functionSlot)) {}
  const char* name;
  void** slot;
};

// Opens the library by its versioned name, searched for as the system's loader searches, and fills every
// slot; false, with the reason in *failure, when the library or one of the functions is missing. The library
// stays open for the rest of the run. Any thread.
bool Dependency_Load(const char* name, std::span<const DependencyFunction> functions, std::string* failure);
