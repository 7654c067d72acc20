// Feeds arbitrary bytes to the memory stream's readers: typed values, strings, blocks, zlib blocks and the
// hexadecimal text form. An empty corpus folder is seeded with streams the stream's own writers made and a
// hexadecimal text.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"
#include "fuzz/FuzzSupport.h"

namespace {
// The decompressor's two log lines would drown the fuzzer's own output.
struct QuietConsole final : tagIConsole {
  void OutputV(const char*, va_list) override {}
};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Silence();
  auto written = [](const std::function<void(CStream&)>& write) {
    CStream stream(0);
    write(stream);
    return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetPosition());
  };
  fuzz::SeedEmptyCorpus(*argc, *argv,
                        {written([](CStream& s) {
                           s.WriteString("first");
                           s.WriteString("second");
                         }),
                         written([](CStream& s) {
                           s.WriteInteger(-7);
                           s.WriteReal(2.5);
                           s.WriteBoolean(true);
                         }),
                         written([](CStream& s) {
                           CStream inner(0);
                           inner.WriteString("inside a compressed block");
                           s.ZCompressStream(&inner);
                         }),
                         std::vector<uint8_t>{'0', '1', 'A', 'b', 'F', 'F'}});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QuietConsole quiet;
  g_Console = &quiet;

  CStream stream(0);
  stream.WriteBytes(data, static_cast<int32_t>(size));
  stream.SetPosition(0);
  // The first byte picks the order of reads, so every reader meets every kind of damage.
  uint8_t plan = size > 0 ? data[0] : 0;
  for (int step = 0; step < 8 && stream.GetPosition() < stream.GetSize(); ++step) {
    switch ((plan >> (step % 4 * 2)) & 3) {
      case 0: {
        char* text = stream.ReadNewString();
        MemoryManager_Free(text);
        break;
      }
      case 1: delete stream.ReadBlock(); break;
      case 2: delete stream.ZDecompressStream(); break;
      default: stream.ReadInteger(); stream.ReadReal(); stream.ReadBoolean(); break;
    }
  }

  CStream hex(0);
  hex.FromHex(std::string(reinterpret_cast<const char*>(data), size).c_str());
  char* text = nullptr;
  hex.Seek(0, 2);
  hex.ToHex(&text);
  MemoryManager_Free(text);
  return 0;
}
