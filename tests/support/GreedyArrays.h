// Hostile value forms (the saves' and the containers' texts lay arrays out alike): arrays nested in one
// another whose every count claims all the bytes left. Header-only, for the tests and the fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Files/Code/Code_Value.h"

namespace test {

inline void AppendWord(std::vector<uint8_t>* form, uint32_t word) {
  for (int i = 0; i < 4; ++i) form->push_back(static_cast<uint8_t>(word >> (8 * i)));
}

// Appends a count claiming all the bytes left after it, as 4-byte rows or values, in a form of size bytes.
inline void AppendClaimOfAllLeft(std::vector<uint8_t>* form, size_t size) {
  AppendWord(form, static_cast<uint32_t>((size - form->size() - 4) / 4));
}

// Appends arrays, each the first element of the one before, whose row count and first row's length each
// claim all the bytes left, until the form is size bytes long (zero bytes fill the last few). No form of
// that size holds what they claim; read with each claim made at once, every array of the chain would claim
// the same bytes again.
inline void AppendGreedyArrays(std::vector<uint8_t>* form, size_t size) {
  while (form->size() + 12 <= size) {
    AppendWord(form, kValueArray);
    AppendClaimOfAllLeft(form, size);
    AppendClaimOfAllLeft(form, size);
  }
  form->resize(size, 0);
}

// A list's form of size bytes (the bytes its text spells) whose value count and arrays each claim every byte
// left.
inline std::vector<uint8_t> GreedyListForm(size_t size) {
  std::vector<uint8_t> form;
  AppendWord(&form, 301);
  AppendClaimOfAllLeft(&form, size);
  AppendGreedyArrays(&form, size);
  return form;
}

// A grid's form of size bytes: as many columns of one cell as the bytes could hold, the first cell such
// arrays.
inline std::vector<uint8_t> GreedyGridForm(size_t size) {
  std::vector<uint8_t> form;
  AppendWord(&form, 601);
  AppendWord(&form, static_cast<uint32_t>((size - 12) / 4));
  AppendWord(&form, 1);
  AppendGreedyArrays(&form, size);
  return form;
}

}  // namespace test
