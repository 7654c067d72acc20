// Runs random sequences of the buffers' whole-block operations (copies between buffers and plain blocks,
// fills, resizes, loads, Base64 both ways, digests) on buffers of random kinds, sizes and alignments, size 0
// and wrapping included, and checks each result against a plain byte-by-byte walk of the same rules. An
// empty corpus folder is seeded with runs that make two buffers of each kind and step through every
// operation.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Block.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Value.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_Digest.h"
#include "fuzz/FuzzSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The contents written to ten.bin at start-up. LoadStep uses the same array as the source in
// NaiveCopy, so the file and the model cannot drift apart.
const Bytes kTen = {0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9};
std::string g_SaveArea;

// Prints the failing check and traps, so the fuzzer sees a mismatch as a crash and keeps the
// input. Unlike assert, it still works when NDEBUG is defined.
void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "mismatch: %s\n", what);
  __builtin_trap();
}

class Input {
 public:
  Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool More() const { return m_at < m_size; }
  // Past the end of the input this returns 0, so a step that has begun can always read all its
  // parameters. More is tested only between steps.
  uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  // A small signed number, mostly near the sizes used.
  int32_t Small() { return static_cast<int8_t>(Byte()); }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

// The remainder in 0..n-1 for negative x too: Modulo(-1, 10) takes -1 % 10 = -1, adds 10 and gives
// 9. n must be above zero, so callers rule out empty buffers first.
int64_t Modulo(int64_t x, int64_t n) { return ((x % n) + n) % n; }

Bytes Contents(const IBuffer& b) { return Bytes(b.m_data, b.m_data + b.m_size); }

// The copy engine's rules, one byte at a time.
int32_t NaiveCopy(Bytes* destination, bool grow, const Bytes& source, int64_t a, int64_t count, int64_t c,
                  bool wrapDestination, bool wrapSource) {
  auto length = static_cast<int64_t>(source.size());
  // An empty source gives -1 before the destination is touched, even one that could grow. It also
  // keeps the modulo and clamp below from working with a length of 0.
  if (length <= 0) return -1;
  int64_t n = count < 0 ? length : count;
  if (wrapSource) {
    a = Modulo(a, length);
  } else {
    // An offset past the end is pulled back to the last byte, not refused: with a source of 10, a
    // = 20 becomes 9 and at most one byte is copied.
    a = std::clamp<int64_t>(a, 0, length - 1);
    n = std::min(n, length - a);
  }
  auto size = static_cast<int64_t>(destination->size());
  if (grow) {
    c = std::max<int64_t>(c, 0);
    // Growing fills any gap before c with zeros: a destination of 3 with c = 5 and n = 2 becomes 7
    // bytes long, with bytes 3 and 4 zero. From here the whole range fits, so wrapping is switched
    // off.
    if (c + n > size) destination->resize(static_cast<size_t>(c + n), 0);
    size = static_cast<int64_t>(destination->size());
    wrapDestination = false;
  } else {
    if (size <= 0) return -1;
    if (wrapDestination) {
      c = Modulo(c, size);
    } else {
      // The two ends differ: a negative offset is raised to 0, but one at or past the end fails
      // with -1 and copies nothing.
      c = std::max<int64_t>(c, 0);
      if (c >= size) return -1;
      n = std::min(n, size - c);
    }
  }
  // Bytes go in ascending order, which matters when n exceeds a wrapping destination: with size 4,
  // c = 0 and n = 6, the fifth and sixth bytes replace the first two.
  for (int64_t i = 0; i < n; ++i)
    (*destination)[static_cast<size_t>(wrapDestination ? (c + i) % size : c + i)] =
        source[static_cast<size_t>(wrapSource ? (a + i) % length : a + i)];
  // The position after the last byte written, reduced only when it passes the end. For a wrapping
  // destination of 8, c = 6 and n = 5 give 3, but c = 3 and n = 5 give 8, not 0.
  return static_cast<int32_t>(wrapDestination && c + n > size ? (c + n) % size : c + n);
}

// The fill's walk: value steps on aligned offsets, padding steps of zeros between them.
void NaiveFill(Bytes* data, int32_t kind, int64_t alignment, int32_t offset, int32_t length, const Bytes& value) {
  auto size = static_cast<int64_t>(data->size());
  if (size == 0 || value.empty()) return;
  bool wrap = kind == kBufferWrap;
  int64_t n = length < 0 ? size : length;
  int64_t start = offset;
  if (wrap) {
    start = Modulo(offset, size);
  } else {
    if (offset < 0 || offset >= size) return;
    n = std::min(n, size - offset);
  }
  // r itself is never reduced, so alignment is counted along the unwrapped walk: in a wrap buffer
  // of 6 aligned to 4, the value step at r = 8 lands on byte 2.
  auto put = [&](int64_t r, uint8_t byte) { (*data)[static_cast<size_t>(wrap ? r % size : r)] = byte; };
  auto width = static_cast<int64_t>(value.size());
  int64_t r = start;
  int64_t done = 0;
  // An unaligned start, or a value wider than the range, begins with a padding step. With
  // alignment 4, width 2, offset 1 and length 8, bytes 1 to 3 become zero, 4 and 5 hold the value,
  // 6 and 7 become zero, and byte 8 stays as it was because no whole value fits.
  bool valueStep = start % alignment == 0 && width <= n;
  while (done < n) {
    if (valueStep) {
      for (int64_t i = 0; i < width; ++i) put(r + i, value[static_cast<size_t>(i)]);
      r += width;
      done += width;
    } else {
      int64_t pad = std::min((r + alignment - 1) / alignment * alignment - r, n - done);
      for (int64_t i = 0; i < pad; ++i) put(r + i, 0);
      r += pad;
      done += pad;
      // A value is never cut short. This test also guarantees room for the value step that comes
      // next, so done cannot pass n.
      if (done + width > n) break;
    }
    valueStep = !valueStep;
  }
}

// The clamped range's bytes: the offset clamped into the buffer, the size clipped at its end.
Bytes ClampedBytes(const IBuffer& b, int32_t offset, int32_t size) {
  if (b.m_size <= 0) return {};
  int32_t start = std::clamp(offset, 0, b.m_size - 1);
  int32_t n = size < 0 ? b.m_size - start : std::min(size, b.m_size - start);
  return Bytes(b.m_data + start, b.m_data + start + n);
}

// The bytes a digest covers: the clamped range, or round a wrap buffer as often as the size asks.
Bytes DigestBytes(const IBuffer& b, int32_t offset, int32_t size) {
  if (b.m_size <= 0 || b.m_kind != kBufferWrap) return ClampedBytes(b, offset, size);
  Bytes out;
  int64_t n = size < 0 ? b.m_size : size;
  // With 4 bytes, offset -1 and size 6, the walk starts at 3 and takes bytes 3, 0, 1, 2, 3, 0.
  int64_t at = Modulo(offset, b.m_size);
  for (int64_t i = 0; i < n; ++i) out.push_back(b.m_data[(at + i) % b.m_size]);
  return out;
}

// Uses three input bytes for kind, size (0 to 47) and alignment (1, 2, 4 or 8), then one for each
// byte of contents. Once the input is used up, the rest are zeros.
std::unique_ptr<IBuffer> NewBuffer(Input& in) {
  static const int32_t kKinds[] = {kBufferFixed, kBufferGrow, kBufferWrap, kBufferFast, kBufferNetwork};
  int32_t kind = kKinds[in.Byte() % 5];
  int32_t size = in.Byte() % 48;
  int32_t alignment = 1 << (in.Byte() % 4);
  std::unique_ptr<IBuffer> b(Buffer_New(std::max(size, 1), kind, alignment));
  // An empty buffer is made with one byte and then shrunk, so Buffer_New is never asked for size 0
  // here.
  if (size == 0) b->Resize(0);
  for (int32_t i = 0; i < b->m_size; ++i) b->m_data[i] = in.Byte();
  return b;
}

void CopyStep(Input& in, IBuffer* source, IBuffer* destination) {
  int32_t a = in.Small(), count = in.Small(), c = in.Small();
  Bytes expected = Contents(*destination);
  // An empty destination grows whatever its kind; LoadStep applies the same rule.
  bool grow = destination->m_kind == kBufferGrow || destination->m_size == 0;
  NaiveCopy(&expected, grow, Contents(*source), a, count, c, destination->m_kind == kBufferWrap,
            source->m_kind == kBufferWrap);
  source->Copy(a, count, destination, c);
  Check(Contents(*destination) == expected, "copy");
}

void BlocksStep(Input& in) {
  Bytes source(in.Byte() % 24), destination(in.Byte() % 24);
  for (uint8_t& x : source) x = in.Byte();
  int32_t a = in.Small(), count = in.Small(), c = in.Small();
  bool wrapDestination = in.Byte() & 1, wrapSource = in.Byte() & 1;
  Bytes expected = destination;
  int32_t result = NaiveCopy(&expected, false, source, a, count, c, wrapDestination, wrapSource);
  // data() of an empty vector need not be null, so an empty destination is passed as an explicit
  // null pointer, for which the result must be -1.
  int32_t got = Buffer_CopyBetweenBlocks(destination.empty() ? nullptr : destination.data(),
                                         static_cast<int32_t>(destination.size()), source.data(),
                                         static_cast<int32_t>(source.size()), a, count, c, wrapDestination, wrapSource);
  Check(destination.empty() ? got == -1 : got == result, "block copy result");
  Check(destination == expected, "block copy bytes");
}

void FillStep(Input& in, IBuffer* b) {
  static const int32_t kTypes[] = {kBufferU8, kBufferS8,  kBufferU16, kBufferS16, kBufferU32, kBufferS32, kBufferF16,
                                   kBufferF32, kBufferF64, kBufferBool, kBufferText, kBufferU64, 99};
  int32_t type = kTypes[in.Byte() % 13];
  int32_t offset = in.Small(), length = in.Small();
  ScriptValue value;
  std::string text(in.Byte() % 5, 'a');
  if (type == kBufferText)
    ScriptValue_InitString(&value, text.c_str());
  else
    ScriptValue_InitReal(&value, static_cast<double>(in.Small()) * 257.5);
  Bytes encoded;
  if (type == kBufferText) {
    encoded.assign(text.begin(), text.end());
    encoded.push_back(0);
  } else if (type != kBufferU64) {
    // The model borrows the encoder for the value's bytes; its own work is where they land, the
    // padding and the wrapping. If there is no width, encoded stays empty and the fill must change
    // nothing, as for kBufferU64.
    uint8_t bytes[8];
    int32_t width = Buffer_EncodeNumber(type, BufferOperand::Number(value.real), b->m_kind == kBufferNetwork, bytes);
    if (width > 0) encoded.assign(bytes, bytes + width);
  }
  Bytes expected = Contents(*b);
  NaiveFill(&expected, b->m_kind, b->m_alignment, offset, length, encoded);
  b->Fill(offset, length, type, &value);
  ScriptValue_Free(&value);
  Check(Contents(*b) == expected, "fill");
}

void LoadStep(Input& in, IBuffer* b) {
  static const char* kFiles[] = {"ten.bin", "empty.bin", "missing.bin"};
  int32_t file = in.Byte() % 3;
  int32_t a = in.Small(), count = in.Small(), c = in.Small();
  Bytes expected = Contents(*b);
  if (file == 0)
    NaiveCopy(&expected, b->m_kind == kBufferGrow || b->m_size == 0, kTen, a, count, c, b->m_kind == kBufferWrap,
              false);
  // The result tells only whether the file exists: an empty file, or an offset that leaves nothing
  // to copy, still counts as loaded. Only ten.bin may change the buffer.
  Check(b->Load(kFiles[file], a, count, c) == (file != 2), "load result");
  Check(Contents(*b) == expected, "load");
}

void Base64Step(Input& in, IBuffer* b) {
  int32_t offset = in.Small(), size = in.Small();
  ScriptValue text;
  ScriptValue_InitReal(&text, -1);
  if (!b->Base64Encode(&text, offset, size)) {
    Check(b->m_size == 0, "encode of a buffer");
    return;
  }
  Bytes range = ClampedBytes(*b, offset, size);  // never round a wrap buffer
  Buffer_Standard decoded;
  Check(decoded.Base64Decode(text.text, 0, -1), "decode");
  // Four characters stand for three bytes, and four more bytes are expected on top: a range of 10
  // encodes to 16 characters and decodes to 12 + 4 = 16 bytes, of which the last 6 must be zero.
  Check(decoded.m_size == static_cast<int32_t>(3 * std::strlen(text.text) / 4 + 4), "decoded size");
  Check(std::equal(range.begin(), range.end(), decoded.m_data), "decoded bytes");
  Check(std::all_of(decoded.m_data + range.size(), decoded.m_data + decoded.m_size, [](uint8_t x) { return x == 0; }),
        "decoded tail");
  ScriptValue_Free(&text);
}

void DigestStep(Input& in, IBuffer* b) {
  int32_t offset = in.Small(), size = in.Small();
  ScriptValue md5;
  ScriptValue_InitReal(&md5, 0);
  if (!b->MD5(&md5, offset, size)) {
    Check(b->m_size == 0, "digest of a buffer");
    return;
  }
  Bytes range = DigestBytes(*b, offset, size);
  MD5Context context;
  MD5_Init(&context);
  MD5_Update(&context, range.data(), static_cast<uint32_t>(range.size()));
  MD5_Final(&context);
  char hex[33];
  // Each call writes two digits and a NUL that the next call overwrites; the last NUL falls on
  // hex[32].
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", context.digest[i]);
  Check(std::strcmp(md5.text, hex) == 0, "md5");
  ScriptValue_Free(&md5);
  ScriptValue sha1;
  ScriptValue_InitReal(&sha1, 0);
  b->SHA1(&sha1, offset, size);
  // SHA-1 is checked only for its form, a string of 40 characters; the digest is not recomputed.
  Check(ScriptValue_Kind(&sha1) == kValueString && std::strlen(sha1.text) == 40, "sha1");
  ScriptValue_Free(&sha1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Silence();
  // A writable array, because mkdtemp replaces the X characters in place.
  char pattern[] = "/tmp/buffer_blocks_XXXXXX";
  if (mkdtemp(pattern) == nullptr) __builtin_trap();
  g_SaveArea = pattern;
  Run_ReplaceSaveDirectory(g_SaveArea);
  FILE* ten = std::fopen((g_SaveArea + "/ten.bin").c_str(), "wb");
  FILE* empty = std::fopen((g_SaveArea + "/empty.bin").c_str(), "wb");
  if (ten == nullptr || empty == nullptr) __builtin_trap();
  std::fwrite(kTen.data(), 1, kTen.size(), ten);
  std::fclose(ten);
  std::fclose(empty);
  // g_SaveArea was constructed before this registration, so the handler runs before its destructor
  // and can still read the path.
  std::atexit([] {
    std::error_code error;
    std::filesystem::remove_all(g_SaveArea, error);
  });
  // Each seed: two buffers (kind, size, alignment, contents), then every operation in turn, each followed
  // by bytes for its parameters that vary from seed to seed.
  std::vector<Bytes> seeds;
  for (uint8_t kind = 0; kind < 5; ++kind) {
    Bytes seed = {kind, 6, kind, 1, 2, 3, 4, 5, 6, static_cast<uint8_t>((kind + 1) % 5), 3, 0, 7, 8, 9};
    for (uint8_t op = 1; op < 16; ++op) {
      // Bit 7 picks the buffer and the low three bits the operation, as LLVMFuzzerTestOneInput
      // reads them: op 9 gives 0x81, a copy from the second buffer into the first.
      seed.push_back(static_cast<uint8_t>(op % 8 | (op & 1) << 7));
      for (uint8_t k = 0; k < 6; ++k) seed.push_back(static_cast<uint8_t>(kind * 37 + op * 11 + k * 5));
    }
    seeds.push_back(seed);
  }
  fuzz::SeedEmptyCorpus(*argc, *argv, seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  // A braced list is evaluated left to right, so the first buffer always takes the first bytes. As
  // function arguments the order would be open and a saved input might not replay alike.
  std::unique_ptr<IBuffer> buffers[2] = {NewBuffer(in), NewBuffer(in)};
  for (int step = 0; step < 32 && in.More(); ++step) {
    uint8_t op = in.Byte();
    IBuffer* b = buffers[op >> 7].get();
    switch (op % 8) {
      // The old buffer is freed here and b is left dangling, so nothing after this assignment may
      // use b.
      case 0: buffers[op >> 7] = NewBuffer(in); break;
      case 1: CopyStep(in, b, buffers[1 - (op >> 7)].get()); break;
      case 2: FillStep(in, b); break;
      // Sizes from 0 to 63 let later steps meet emptied buffers of any kind. The resized contents
      // are not compared; the next step takes a fresh copy as its starting point.
      case 3: b->Resize(in.Byte() % 64); break;
      case 4: LoadStep(in, b); break;
      case 5: Base64Step(in, b); break;
      case 6: DigestStep(in, b); break;
      default: BlocksStep(in); break;
    }
  }
  return 0;
}
