// The runner's wire protocol: the packet headers, the greeting and refusal a server sends, and the hello and
// reply by which two peers of this runner know each other. Peers written for tests include this header.
#pragma once

#include <cstdint>

// A packet: three 32-bit little-endian words, then the payload.
constexpr uint32_t kPacketMagic = 0xDEADC0DE;
constexpr uint32_t kPacketHeaderSize = 12;  // second word; the third is the payload's length
// The debugger's packets: the third word is the whole packet's length, header included.
constexpr uint32_t kDebugPacketMagic = 0xBE11C0DE;
constexpr uint32_t kDebugPacketHeaderWord = 44;

// Server to client right after the accept, sent with its zero byte.
constexpr char kGreeting[] = "VN:Bretta-Connect";
constexpr int32_t kGreetingSize = sizeof kGreeting;  // 18
// Server to client when it is full, without a zero byte; the connection is then closed.
constexpr char kRefusal[] = "VN:BYE";
constexpr int32_t kRefusalSize = sizeof kRefusal - 1;  // 6

// Client to server after the greeting: the two hello words, 16 (the hello's length) and 0.
constexpr uint32_t kHelloWord1 = 0x6B6B4E01;
constexpr uint32_t kHelloWord2 = 0x48454C4F;
constexpr int32_t kHelloSize = 16;
// Server to client when the hello is accepted: the two reply words and 12 (the reply's length).
constexpr uint32_t kReplyWord1 = 0x6B6B4E02;
constexpr uint32_t kReplyWord2 = 0x52504C59;
constexpr int32_t kReplySize = 12;

// A header announcing more payload than this ends the connection: no game packet is that large, and the
// receive block would grow towards the announced size as its bytes came.
constexpr int32_t kMaxPacketPayload = 64 * 1024 * 1024;
// What one socket reads in one service step at most, so that a peer sending without pause cannot hold a
// frame.
constexpr int32_t kMaxReadPerStep = 8 * 1024 * 1024;

inline void Protocol_PutU32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t Protocol_GetU32(const uint8_t* in) {
  return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
         static_cast<uint32_t>(in[3]) << 24;
}
