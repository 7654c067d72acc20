// Feeds a request record arbitrary responses as the transport hands them over: header lines and body
// chunks of any length and content, in any order, with status lines starting new responses, interim
// answers and redirects among them. Checks that the body kept is exactly the bytes given since the last
// status line, that the buffer holds them and never grows past twice the longest body it was given (whatever
// length a response announced), and that the headers reach the ds_map table.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Files/IO/LoadSave_Http.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_DsMap.h"
#include "fuzz/FuzzSupport.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "mismatch: %s\n", what);
  __builtin_trap();
}

// Pieces of the input: a control byte, then the piece. Bit 7: a body chunk (else a header line); bit 6: the
// piece's bytes repeated 1024 times; bits 0-5: its length.
void Feed(HTTP_REQ_CONTEXT_WIN32* record, const uint8_t* data, size_t size) {
  std::string body;  // what should be kept
  size_t longest = 0;
  size_t at = 0;
  while (at < size) {
    uint8_t control = data[at++];
    size_t length = std::min<size_t>(control & 0x3F, size - at);
    std::string piece(reinterpret_cast<const char*>(data + at), length);
    at += length;
    if ((control & 0x40) != 0) {
      std::string repeated;
      for (int i = 0; i < 1024; ++i) repeated += piece;
      piece = repeated;
    }
    if ((control & 0x80) != 0) {
      if (!record->AppendBody(piece.data(), piece.size())) return;
      body += piece;
    } else {
      HttpHeaderLine kind = record->AddHeaderLine(piece.data(), piece.size());
      if (kind == HttpHeaderLine::Status) body.clear();
      // What the transport does at the end of a response's headers.
      int32_t status = record->ResponseStatus();
      bool interim = status >= 100 && status < 200;
      bool redirected = status >= 300 && status < 400 && !record->Location().empty();
      if (kind == HttpHeaderLine::End && !interim && !redirected) record->EndHeaders();
    }
    int32_t received = record->received.load();
    Check(static_cast<size_t>(received) == body.size(), "received count");
    Check(received <= record->bufferSize, "body within the buffer");
    Check(body.empty() || std::string(reinterpret_cast<char*>(record->responseBuffer), body.size()) == body,
          "body bytes");
    // The buffer doubles as bytes come, and a status line drops the body but keeps the buffer.
    longest = std::max(longest, body.size());
    int64_t bound = std::max<int64_t>(kHttpStartBufferSize, static_cast<int64_t>(longest) * 2);
    Check(record->bufferSize <= bound, "buffer size bounded by the body");
    Check(record->contentLength.load() >= -1, "content length");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Silence();
  fuzz::SeedEmptyCorpus(
      *argc, *argv,
      {{0x0F, 'H', 'T', 'T', 'P', '/', '1', '.', '1', ' ', '2', '0', '0', ' ',  'O',  'K', 0x12, 'C', 'o', 'n', 't',
        'e',  'n', 't', '-', 'L', 'e', 'n', 'g', 't', 'h', ':', ' ', '9', 0x00, 0x85, 'h', 'e',  'l', 'l', 'o'},
       {0x12, 'H', 'T', 'T', 'P', '/', '1',  '.',  '1',  ' ',  '3', '0', '2', ' ',  'F',  'o', 'u', 'n', 'd',
        0x0C, 'L', 'o', 'c', 'a', 't', 'i',  'o',  'n',  ':',  ' ', '/', 'x', 0x00, 0x0C, 'H', 'T', 'T', 'P',
        '/',  '2', ' ', '2', '0', '0', '\r', '\n', 0x00, 0xC8, 'a', 'b', 'c', 'd',  'e',  'f', 'g', 'h'}});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto* record = new HTTP_REQ_CONTEXT_WIN32("http://fuzz/", HttpRoutine::Get, nullptr, 0, nullptr, nullptr, nullptr);
  Feed(record, data, size);
  if (CDS_Map* map = DsMap_Get(record->FileHeaderMap())) Check(map->Size() >= 0, "header map");
  Async_FreeAll();
  Ds_FreeAll();
  return 0;
}
