// cARRAY_MEMORY: an array of owned pointers to tracked blocks, sized with SetLength.
#pragma once

#include <cstdint>

struct cARRAY_MEMORY {
  int32_t length = 0;
  void** array = nullptr;

  cARRAY_MEMORY() = default;
  ~cARRAY_MEMORY() { SetLength(0); }
  cARRAY_MEMORY(const cARRAY_MEMORY&) = delete;
  cARRAY_MEMORY& operator=(const cARRAY_MEMORY&) = delete;

  // 0 frees every element that is a tracked block and the array; a larger length grows it with null slots;
  // a smaller non-zero length keeps the block and the elements past it.
  void SetLength(int32_t n);
};
