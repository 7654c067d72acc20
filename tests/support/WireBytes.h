// The wire protocol's byte strings as a peer of the runner writes them: little-endian words, framed
// packets, the hello and the reply. Header-only, for the tests and the fuzz targets.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "Files/Networking/Networking_Protocol.h"

namespace test {

inline std::string Words(std::initializer_list<uint32_t> words) {
  std::string out;
  for (uint32_t w : words) {
    uint8_t b[4];
    Protocol_PutU32(b, w);
    out.append(reinterpret_cast<const char*>(b), 4);
  }
  return out;
}

inline std::string Packet(const std::string& payload) {
  return Words({kPacketMagic, kPacketHeaderSize, static_cast<uint32_t>(payload.size())}) + payload;
}
inline std::string Hello() { return Words({kHelloWord1, kHelloWord2, kHelloSize, 0}); }
inline std::string Reply() { return Words({kReplyWord1, kReplyWord2, kReplySize}); }

}  // namespace test
