// Map keys chosen to share one CRC-32 key hash, as anyone can make them (four chosen bytes give any CRC),
// for the tests and the benchmarks of the maps and of the texts that fill them. Header-only.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace test {

// The ds_map key hash's CRC-32 (start value 0xFFFFFFFF, no final inversion), and the four bytes that take
// its register from any state to the wanted one: after four bytes the register holds only table entries,
// so the entries are found from the wanted value's top byte down, then the bytes that pick them.
class CrcForger {
 public:
  CrcForger() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      m_table[i] = c;
      m_byTop[c >> 24] = static_cast<uint8_t>(i);  // the top bytes of the 256 entries are all different
    }
  }
  uint32_t Update(uint32_t c, const void* bytes, size_t length) const {
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < length; ++i) c = m_table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c;
  }
  static constexpr uint32_t kStart = 0xFFFFFFFFu;
  // The four bytes that follow bytes giving register state to make it wanted.
  std::array<uint8_t, 4> Tail(uint32_t state, uint32_t wanted) const {
    std::array<uint8_t, 4> picks{};
    uint32_t t = wanted;
    for (int k = 3; k >= 0; --k) {
      picks[static_cast<size_t>(k)] = m_byTop[t >> 24];
      t = (t ^ m_table[picks[static_cast<size_t>(k)]]) << 8;
    }
    std::array<uint8_t, 4> bytes{};
    uint32_t c = state;
    for (size_t k = 0; k < 4; ++k) {
      bytes[k] = static_cast<uint8_t>((c ^ picks[k]) & 0xFF);
      c = m_table[picks[k]] ^ (c >> 8);
    }
    return bytes;
  }

 private:
  std::array<uint32_t, 256> m_table{};
  std::array<uint8_t, 256> m_byTop{};
};

// count distinct text keys, each "k", a number and four chosen bytes, whose CRC-32 is crc. The chosen bytes
// are none of the control characters, '"' and '\\', so the keys stand in a JSON text as they are (bytes
// from 0x80 up included: a JSON reader takes them without asking for UTF-8).
inline std::vector<std::string> TextKeysOfOneCrc(size_t count, uint32_t crc) {
  CrcForger forger;
  std::vector<std::string> keys;
  for (uint64_t n = 0; keys.size() < count; ++n) {
    std::string key = "k";
    key += std::to_string(n);
    auto tail = forger.Tail(forger.Update(CrcForger::kStart, key.data(), key.size()), crc);
    bool fits = true;
    for (uint8_t b : tail) fits = fits && b >= 0x20 && b != 0x7F && b != '"' && b != '\\';
    if (!fits) continue;
    key.append(reinterpret_cast<const char*>(tail.data()), tail.size());
    keys.push_back(key);
  }
  return keys;
}

// count distinct real keys whose 8 payload bytes (the low four a number, the high four chosen) have the
// CRC-32 crc. All are finite and at least 2^52 in size, so that any two differ by 1 or more: none is equal
// to another within the precision of comparisons.
inline std::vector<double> RealKeysOfOneCrc(size_t count, uint32_t crc) {
  CrcForger forger;
  std::vector<double> keys;
  for (uint32_t n = 0; keys.size() < count; ++n) {
    uint8_t bytes[8];
    std::memcpy(bytes, &n, 4);  // the host is little-endian, as the key hash reads payloads
    auto tail = forger.Tail(forger.Update(CrcForger::kStart, bytes, 4), crc);
    std::memcpy(bytes + 4, tail.data(), 4);
    double x;
    std::memcpy(&x, bytes, 8);
    if (std::isfinite(x) && std::fabs(x) >= 0x1p52) keys.push_back(x);
  }
  return keys;
}

}  // namespace test
