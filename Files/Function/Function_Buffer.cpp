// The buffer_* built-ins. Unless a built-in says otherwise, the argument count must be the registered one,
// the arguments named file or text must be strings and the others reals ("Illegal argument count",
// "Illegal argument type"), and the id must name a buffer ("Illegal Buffer Index"); these are ordinary
// run-time errors and the result keeps its default. The asynchronous built-ins read their arguments through
// the shared readers, whose wrong kinds are fatal.
#include "Files/Function/Function_Buffer.h"

#include <algorithm>
#include <string>

#include "Files/Buffer/Buffer_Async.h"
#include "Files/Buffer/Buffer_Block.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Args.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_VertexBuffer.h"
#include "Files/Run/Run_Main.h"

namespace {

// Turns script calls on buffers into calls on IBuffer objects and the asynchronous buffer
// functions. A typical body sets its failure result first, checks the arguments, looks the id up
// among the stored buffers, then passes rounded numbers to the buffer's method and returns its
// answer. Bodies that make a buffer from a file or from base64 text share one helper, which stores
// the buffer only after it is filled; those that take vertices share one selection step. The
// bodies keep no state between calls: buffers live behind Buffer_Get and Buffer_Store, and scripts
// hold only ids. A registration table at the end connects the script names to the bodies.
constexpr int32_t kMaxAlignment = 1024;

void Report(const char* prefix, const char* message) {
  std::string text = std::string(prefix) + message;
  Error_Runtime(text.c_str(), false);
}

// The count and the kinds, one letter an argument: 'r' a real, 's' a string, 'v' any value (the operation
// checks it against the data type).
bool CheckArgs(const BuiltInArgs& a, const char* kinds, const char* prefix = "") {
  // The length of the kinds string is the required count, so "rrv" asks for three arguments.
  // Checking it first also keeps the direct reads of a.Values()[i] in the bodies within the
  // arguments passed.
  if (a.Count() != static_cast<int32_t>(std::char_traits<char>::length(kinds))) {
    Report(prefix, "Illegal argument count");
    return false;
  }
  for (int32_t i = 0; kinds[i] != '\0'; ++i) {
    // IsReal and IsString compare the whole kind word, so an integer kind fails 'r' even though
    // Round could read it. A 'v' matches neither test and passes with any kind.
    if ((kinds[i] == 'r' && !a.IsReal(i)) || (kinds[i] == 's' && !a.IsString(i))) {
      Report(prefix, "Illegal argument type");
      return false;
    }
  }
  return true;
}

IBuffer* BufferArg(const BuiltInArgs& a, int32_t i, const char* prefix = "") {
  // The id is rounded to the nearest, ties to even, so 2.5 looks up buffer 2. The returned pointer
  // is borrowed; the buffer stays owned by its slot.
  IBuffer* buffer = Buffer_Get(a.Round(i));
  if (buffer == nullptr) Report(prefix, "Illegal Buffer Index");
  return buffer;
}

// The count check of the built-ins that read through the shared readers: they must not read past the
// arguments given.
bool CheckCount(const BuiltInArgs& a, int32_t count) {
  // Only the count is tested here, because the shared readers check the kinds themselves. It has
  // to run before them: they are given the argument array without its length.
  if (a.Count() == count) return true;
  Report("", "Illegal argument count");
  return false;
}

void BufferCreate(ScriptValue* result, const BuiltInArgs& a) {
  // The -1 is set before any check, so every early return below already carries the failure
  // answer.
  Function_ReturnReal(result, -1);
  const char* prefix = "buffer_create: ";
  if (!CheckArgs(a, "rrr", prefix)) return;
  int32_t size = a.Round(0);
  int32_t alignment = a.Round(2);
  // One message at most is reported, the size being tested before the alignment. Alignments 1 to
  // 1024 pass; 0 and 1025 are refused.
  if (size < 1) {
    Report(prefix, "Illegal size");
  } else if (alignment < 1 || alignment > kMaxAlignment) {
    Report(prefix, "Illegal alignment size");
  } else {
    Function_ReturnReal(result, Buffer_Create(size, a.Round(1), alignment));
  }
}

void BufferDelete(ScriptValue*, const BuiltInArgs& a) {
  if (!CheckArgs(a, "r")) return;
  IBuffer* buffer = Buffer_Get(a.Round(0));
  // Unlike most bodies here, an id that names no buffer is ignored without an error, so deleting
  // the same id twice is harmless to the script's run.
  if (buffer == nullptr) return;
  // A buffer with a use count above zero is kept, since whoever counted itself in still relies on
  // it; the script gets an error and the id stays valid.
  if (buffer->m_inUse > 0)
    Error_Runtime("Cannot delete buffer, it's in use", false);
  else
    Buffer_Delete(a.Round(0));
}

void BufferWrite(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  // BufferArg runs only when CheckArgs passed, so a bad call reports one error, and a null buffer
  // stands for both failures. The same pattern opens most of the bodies below.
  IBuffer* buffer = CheckArgs(a, "rrv") ? BufferArg(a, 0) : nullptr;
  if (buffer == nullptr) return;
  int32_t written = buffer->Write(a.Round(1), &a.Values()[2]);
  // The wrong-value code is turned into an error here and does not reach the script, which sees -1
  // instead. Any other answer of Write is returned as it is.
  if (written == kBufferWrongValue)
    Error_Runtime("Wrong vnl type for buffer type", false);
  else
    Function_ReturnReal(result, written);
}

void BufferRead(ScriptValue* result, const BuiltInArgs& a) {
  IBuffer* buffer = CheckArgs(a, "rr") ? BufferArg(a, 0) : nullptr;
  // Read fills the result itself, as the value may be a number or a text. No -1 is set beforehand,
  // so a failed check leaves the real 0.
  if (buffer != nullptr) buffer->Read(a.Round(1), result);
}

void BufferPoke(ScriptValue*, const BuiltInArgs& a) {
  IBuffer* buffer = CheckArgs(a, "rrrv") ? BufferArg(a, 0) : nullptr;
  // The value goes in by address with its kind intact, so that Poke can compare it with the data
  // type asked for. Success returns nothing beyond the default 0.
  if (buffer != nullptr && buffer->Poke(a.Round(1), a.Round(2), &a.Values()[3]) == kBufferWrongValue)
    Error_Runtime("Wrong vnl type for buffer type", false);
}

void BufferPeek(ScriptValue* result, const BuiltInArgs& a) {
  IBuffer* buffer = CheckArgs(a, "rrr") ? BufferArg(a, 0) : nullptr;
  if (buffer != nullptr) buffer->Peek(a.Round(1), a.Round(2), result);
}

void BufferSeek(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  IBuffer* buffer = CheckArgs(a, "rrr") ? BufferArg(a, 0) : nullptr;
  if (buffer != nullptr) Function_ReturnReal(result, buffer->Seek(a.Round(1), a.Round(2)));
}

void BufferSave(ScriptValue*, const BuiltInArgs& a) {
  IBuffer* buffer = CheckArgs(a, "rs") ? BufferArg(a, 0) : nullptr;
  // The same call as buffer_save_ext, with the offset fixed at 0 and the size at -1.
  if (buffer != nullptr) buffer->Save(a.Text(1), 0, -1);
}

void BufferSaveExt(ScriptValue*, const BuiltInArgs& a) {
  IBuffer* buffer = CheckArgs(a, "rsrr") ? BufferArg(a, 0) : nullptr;
  if (buffer != nullptr) buffer->Save(a.Text(1), a.Round(2), a.Round(3));
}

// A new empty grow buffer filled by the operation; it takes a slot only when that succeeded. A fill the
// shut-down signal cut short is no error: the run is ending.
template <typename Fill>
void NewBufferFrom(ScriptValue* result, Fill fill) {
  // The new buffer belongs to this function until Buffer_Store takes it. It has no id before that,
  // so a failed fill is undone with a plain delete rather than Buffer_Delete.
  auto* buffer = new Buffer_Standard();
  // The count is taken before the fill so that a change can be noticed afterwards. With 3 before
  // and 3 after, a failure is reported; with 3 before and 4 after, it was cut short and stays
  // silent.
  uint32_t cuts = Run_Cuts();
  if (fill(buffer)) {
    Function_ReturnReal(result, Buffer_Store(buffer));
  } else {
    delete buffer;
    if (Run_Cuts() == cuts) Error_Runtime("Cannot load buffer file", false);
  }
}

void BufferLoad(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  if (!CheckArgs(a, "s")) return;
  // The lambda holds the arguments by reference, which is valid because the fill runs before
  // NewBufferFrom returns.
  NewBufferFrom(result, [&a](IBuffer* buffer) { return buffer->Load(a.Text(0), 0, -1, 0); });
}

void BufferLoadExt(ScriptValue*, const BuiltInArgs& a) {
  IBuffer* buffer = CheckArgs(a, "rsr") ? BufferArg(a, 0) : nullptr;
  // Loads into a buffer the script already has, so no id is returned. The third argument goes in
  // as Load's last parameter, where buffer_load passes 0.
  if (buffer != nullptr) buffer->Load(a.Text(1), 0, -1, a.Round(2));
}

void BufferLoadPartial(ScriptValue*, const BuiltInArgs& a) {
  IBuffer* buffer = CheckArgs(a, "rsrrr") ? BufferArg(a, 0) : nullptr;
  if (buffer != nullptr) buffer->Load(a.Text(1), a.Round(2), a.Round(3), a.Round(4));
}

// (id, file, offset, size) through the shared readers; false, after the report, for an id naming no buffer.
bool AsyncArgs(const BuiltInArgs& a, int32_t* id, const char** file, int32_t* offset, int32_t* size) {
  // The count comes first, then all four reads, then the id. A wrong kind is therefore fatal even
  // when the id is bad too. The outputs are to be used only when this returns true.
  if (!CheckCount(a, 4)) return false;
  const ScriptValue* args = a.Values();
  *id = Code_Function_GetInt(args, 0);
  *file = Code_Function_GetString(args, 1);
  *offset = Code_Function_GetInt(args, 2);
  *size = Code_Function_GetInt(args, 3);
  if (Buffer_Get(*id) != nullptr) return true;
  Error_Runtime("Illegal Buffer Index", false);
  return false;
}

void BufferSaveAsync(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  int32_t id, offset, size;
  const char* file;
  // The id is handed on instead of the buffer pointer; AsyncArgs looked the buffer up only to
  // prove that it exists.
  if (AsyncArgs(a, &id, &file, &offset, &size)) Function_ReturnReal(result, Buffer_SaveAsync(id, file, offset, size));
}

void BufferLoadAsync(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  int32_t id, offset, size;
  const char* file;
  if (AsyncArgs(a, &id, &file, &offset, &size)) Function_ReturnReal(result, Buffer_LoadAsync(id, file, offset, size));
}

void BufferAsyncGroupBegin(ScriptValue*, const BuiltInArgs& a) {
  if (CheckCount(a, 1)) Buffer_AsyncGroupBegin(Code_Function_GetString(a.Values(), 0));
}

void BufferAsyncGroupEnd(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  // A wrong count leaves the -1 and does not end the group.
  if (CheckCount(a, 0)) Function_ReturnReal(result, Buffer_AsyncGroupEnd());
}

void BufferAsyncGroupOption(ScriptValue* result, const BuiltInArgs& a) {
  if (!CheckCount(a, 2)) return;
  const char* option = Code_Function_GetString(a.Values(), 0);
  // The whole argument array is passed with the index 1, leaving the option's code to read the
  // value in the kind it needs.
  Function_ReturnReal(result, Buffer_AsyncGroupOption(option, a.Values(), 1));
}

void BufferCopy(ScriptValue*, const BuiltInArgs& a) {
  if (!CheckArgs(a, "rrrrr")) return;
  IBuffer* source = Buffer_Get(a.Round(0));
  IBuffer* destination = Buffer_Get(a.Round(3));
  // The null test must come before the comparison: two unknown ids both give null and would
  // otherwise be reported as the same buffer.
  if (source == nullptr || destination == nullptr)
    Error_Runtime("Illegal Source Buffer Index", false);
  else if (source == destination)
    Error_Runtime("Source and Destination buffers can't be the same", false);
  else
    source->Copy(a.Round(1), a.Round(2), destination, a.Round(4));
}

void BufferFill(ScriptValue*, const BuiltInArgs& a) {
  IBuffer* buffer = CheckArgs(a, "rrrvr") ? BufferArg(a, 0) : nullptr;
  // The script's order differs from Fill's: the last argument moves to second place. A call with
  // (id, 0, 5, value, 64) becomes Fill(0, 64, 5, value).
  if (buffer != nullptr && buffer->Fill(a.Round(1), a.Round(4), a.Round(2), &a.Values()[3]) == kBufferWrongValue)
    Error_Runtime("Wrong vnl type for buffer type", false);
}

void BufferGetSize(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  IBuffer* buffer = CheckArgs(a, "r") ? BufferArg(a, 0) : nullptr;
  if (buffer != nullptr) Function_ReturnReal(result, buffer->m_size);
}

void BufferTell(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  IBuffer* buffer = CheckArgs(a, "r") ? BufferArg(a, 0) : nullptr;
  if (buffer != nullptr) Function_ReturnReal(result, buffer->m_position);
}

void BufferResize(ScriptValue*, const BuiltInArgs& a) {
  IBuffer* buffer = CheckArgs(a, "rr") ? BufferArg(a, 0) : nullptr;
  if (buffer != nullptr) buffer->Resize(a.Round(1));
}

void BufferMd5(ScriptValue* result, const BuiltInArgs& a) {
  // The default is an empty text instead of -1, so a script that joins or compares the hash as
  // text still gets a text after a failed check.
  Function_ReturnText(result, ScriptText_Create(""));
  IBuffer* buffer = CheckArgs(a, "rrr") ? BufferArg(a, 0) : nullptr;
  if (buffer != nullptr) buffer->MD5(result, a.Round(1), a.Round(2));
}

void BufferSha1(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnText(result, ScriptText_Create(""));
  IBuffer* buffer = CheckArgs(a, "rrr") ? BufferArg(a, 0) : nullptr;
  if (buffer != nullptr) buffer->SHA1(result, a.Round(1), a.Round(2));
}

void BufferBase64Encode(ScriptValue* result, const BuiltInArgs& a) {
  // Here a failed check answers the number -1, unlike the hash built-ins, so a script can tell
  // failure from an empty encoding by the kind.
  Function_ReturnReal(result, -1);
  IBuffer* buffer = CheckArgs(a, "rrr") ? BufferArg(a, 0) : nullptr;
  if (buffer != nullptr) buffer->Base64Encode(result, a.Round(1), a.Round(2));
}

void BufferBase64Decode(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  if (!CheckArgs(a, "s")) return;
  // Shares the helper with buffer_load, so a text that fails to decode gives the same load error
  // and -1, and no slot is used.
  NewBufferFrom(result, [&a](IBuffer* buffer) { return buffer->Base64Decode(a.Text(0), 0, -1); });
}

void BufferBase64DecodeExt(ScriptValue*, const BuiltInArgs& a) {
  IBuffer* buffer = CheckArgs(a, "rsr") ? BufferArg(a, 0) : nullptr;
  if (buffer != nullptr) buffer->Base64Decode(a.Text(1), a.Round(2), -1);
}

// The width of a data type, 0 for text and unknown codes; no buffer involved.
void BufferSizeof(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  // A script can tell the cases apart: -1 means the arguments were refused, 0 that the type has no
  // fixed width.
  if (CheckArgs(a, "r")) Function_ReturnReal(result, Buffer_TypeSize(a.Round(0)));
}

void BufferGetAddress(ScriptValue* result, const BuiltInArgs& a) {
  const char* prefix = "buffer_get_address: ";
  IBuffer* buffer = CheckArgs(a, "r", prefix) ? BufferArg(a, 0, prefix) : nullptr;
  // Returns the address of the buffer's own storage, not of a copy, as a pointer value rather than
  // a real. After a failed check the result is still the real 0.
  if (buffer != nullptr) ScriptValue_InitPointer(result, buffer->m_data);
}

void BufferGetSurface(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);  // also when the pixels were copied
  const char* prefix = "Error in buffer_get_surface(): ";
  IBuffer* buffer = CheckArgs(a, "rrrrr", prefix) ? BufferArg(a, 0, prefix) : nullptr;
  if (buffer == nullptr) return;
  // The surface is tested only once the buffer is known to exist, so when both are wrong the
  // buffer is the one reported.
  if (!GR_Surface_Exists(a.Round(1))) {
    Report(prefix, "surface does not exist");
    return;
  }
  buffer->GetSurface(a.Round(1), a.Round(2), a.Round(3), a.Round(4));
}

void BufferSetSurface(ScriptValue* result, const BuiltInArgs&) {
  Function_ReturnReal(result, -1);
  Error_Runtime("Error in buffer_set_surface(): Not yet implemented.", false);
}

// The vertices a vertex-buffer built-in takes, after its checks: the whole buffer, or count vertices from
// first (clipped to those left) when ranged.
struct VertexSelection {
  // Put before the shared checks' messages, so the error names the built-in that the script
  // called.
  const char* prefix;
  const char* missing;  // the message for an index that names no vertex buffer
  const char* verb;     // "create buffer from" or "copy from"
};

// On success bytes points into the vertex buffer's own memory, so it must be used before that
// buffer changes. On failure the error has been reported and neither output is written.
bool SelectVertices(const VertexSelection& s, int32_t index, bool ranged, int32_t first, int32_t count,
                    const uint8_t** bytes, int64_t* length) {
  VertexBufferContents vb;
  if (!VertexBuffer_GetContents(index, &vb)) {
    Report(s.prefix, s.missing);
    return false;
  }
  if (vb.frozen) {
    // With the verb "copy from" this reads "Can't copy from frozen vertex buffer."
    Report(s.prefix, (std::string("Can't ") + s.verb + " frozen vertex buffer.").c_str());
    return false;
  }
  // Past this test there is at least one vertex of at least one byte, so the selected length
  // cannot be zero.
  if (vb.data == nullptr || vb.vertexCount <= 0 || vb.stride <= 0) {
    Report(s.prefix, (std::string("Can't ") + s.verb + " empty vertex buffer.").c_str());
    return false;
  }
  // The whole-buffer form overwrites first and count, so its caller may pass anything for them.
  if (!ranged) {
    first = 0;
    count = vb.vertexCount;
  } else if (count <= 0) {
    Report(s.prefix, "Specified number of verts invalid.");
    return false;
  } else if (first < 0 || first >= vb.vertexCount) {
    Report(s.prefix, "Specified start vertex out of range.");
    return false;
  }
  // Since first is below vertexCount, at least one vertex is left. With 10 vertices, first 8 and
  // count 5, the count becomes 2; at a stride of 24 the bytes start at 192 and the length is 48.
  // Both products are formed in 64 bits, where two 32-bit factors cannot overflow.
  count = std::min(count, vb.vertexCount - first);
  *bytes = vb.data + static_cast<int64_t>(first) * vb.stride;
  *length = static_cast<int64_t>(count) * vb.stride;
  return true;
}

void CreateFromVertices(ScriptValue* result, const BuiltInArgs& a, bool ranged) {
  Function_ReturnReal(result, -1);
  VertexSelection s{ranged ? "buffer_create_from_vertex_buffer_ext: " : "buffer_create_from_vertex_buffer: ",
                    "Specified vertex buffer doesn't exist.", "create buffer from"};
  // The ranged form appends its first vertex and count as arguments 3 and 4, leaving the buffer's
  // type and alignment at 1 and 2 in both forms.
  if (!CheckArgs(a, ranged ? "rrrrr" : "rrr", s.prefix)) return;
  const uint8_t* bytes = nullptr;
  int64_t length = 0;
  if (!SelectVertices(s, a.Round(0), ranged, ranged ? a.Round(3) : 0, ranged ? a.Round(4) : 0, &bytes, &length)) return;
  int32_t alignment = a.Round(2);
  if (alignment < 1 || alignment > kMaxAlignment) {
    Report(s.prefix, "Illegal alignment size");
    return;
  }
  // The limit has to be tested while the length is still 64 bits wide; the casts below would cut a
  // larger value to a wrong size.
  if (length > kBufferMaxSize) {  // both forms report with the same words
    Error_Runtime("buffer_create_from_vertex_buffer: Error occurred created buffer", false);
    return;
  }
  // The buffer is created only after every check has passed, so a refused call leaves no slot
  // taken. Its size is exactly the length of the selected vertices.
  int32_t id = Buffer_Create(static_cast<int32_t>(length), a.Round(1), alignment);
  Buffer_CopyFromMemory(Buffer_Get(id), bytes, static_cast<int32_t>(length), 0, -1, 0, false, false, false);
  Function_ReturnReal(result, id);
}

void BufferCreateFromVertexBuffer(ScriptValue* result, const BuiltInArgs& a) { CreateFromVertices(result, a, false); }

void BufferCreateFromVertexBufferExt(ScriptValue* result, const BuiltInArgs& a) { CreateFromVertices(result, a, true); }

void BufferCopyFromVertexBuffer(ScriptValue*, const BuiltInArgs& a) {
  VertexSelection s{"buffer_copy_from_vertex_buffer: ", "Illegal Vertex Buffer Index", "copy from"};
  if (!CheckArgs(a, "rrrrr", s.prefix)) return;
  const uint8_t* bytes = nullptr;
  int64_t length = 0;
  // This built-in has only a ranged form, so a count of 0 or less is an error and does not mean
  // the whole buffer. The range sits at arguments 1 and 2 here, not 3 and 4.
  if (!SelectVertices(s, a.Round(0), true, a.Round(1), a.Round(2), &bytes, &length)) return;
  IBuffer* destination = Buffer_Get(a.Round(3));
  if (destination == nullptr) {
    Report(s.prefix, "Illegal Destination Buffer Index");
    return;
  }
  if (length > kBufferMaxSize) return;
  // The first flag is on for a grow buffer or one of size 0, the second for a wrap buffer. Other
  // destinations get both off, as a newly created buffer does above.
  Buffer_CopyFromMemory(destination, bytes, static_cast<int32_t>(length), 0, -1, a.Round(4),
                        destination->m_kind == kBufferGrow || destination->m_size == 0,
                        destination->m_kind == kBufferWrap, false);
}

// The count in each row must agree with the check in its body, since the machine does not enforce
// it: buffer_fill is registered with 5 and checks "rrrvr". Change both together.
const BuiltInRegistration kBufferBuiltIns[] = {
    {"buffer_create", Function_Bind<BufferCreate>, 3},
    {"buffer_delete", Function_Bind<BufferDelete>, 1},
    {"buffer_write", Function_Bind<BufferWrite>, 3},
    {"buffer_read", Function_Bind<BufferRead>, 2},
    {"buffer_poke", Function_Bind<BufferPoke>, 4},
    {"buffer_peek", Function_Bind<BufferPeek>, 3},
    {"buffer_seek", Function_Bind<BufferSeek>, 3},
    {"buffer_save", Function_Bind<BufferSave>, 2},
    {"buffer_save_ext", Function_Bind<BufferSaveExt>, 4},
    {"buffer_load", Function_Bind<BufferLoad>, 1},
    {"buffer_load_ext", Function_Bind<BufferLoadExt>, 3},
    {"buffer_load_partial", Function_Bind<BufferLoadPartial>, 5},
    {"buffer_save_async", Function_Bind<BufferSaveAsync>, 4},
    {"buffer_load_async", Function_Bind<BufferLoadAsync>, 4},
    {"buffer_async_group_begin", Function_Bind<BufferAsyncGroupBegin>, 1},
    {"buffer_async_group_end", Function_Bind<BufferAsyncGroupEnd>, 0},
    {"buffer_async_group_option", Function_Bind<BufferAsyncGroupOption>, 2},
    {"buffer_copy", Function_Bind<BufferCopy>, 5},
    {"buffer_fill", Function_Bind<BufferFill>, 5},
    {"buffer_get_size", Function_Bind<BufferGetSize>, 1},
    {"buffer_tell", Function_Bind<BufferTell>, 1},
    {"buffer_resize", Function_Bind<BufferResize>, 2},
    {"buffer_md5", Function_Bind<BufferMd5>, 3},
    {"buffer_sha1", Function_Bind<BufferSha1>, 3},
    {"buffer_base64_encode", Function_Bind<BufferBase64Encode>, 3},
    {"buffer_base64_decode", Function_Bind<BufferBase64Decode>, 1},
    {"buffer_base64_decode_ext", Function_Bind<BufferBase64DecodeExt>, 3},
    {"buffer_sizeof", Function_Bind<BufferSizeof>, 1},
    {"buffer_get_address", Function_Bind<BufferGetAddress>, 1},
    {"buffer_get_surface", Function_Bind<BufferGetSurface>, 5},
    {"buffer_set_surface", Function_Bind<BufferSetSurface>, 5},
    {"buffer_create_from_vertex_buffer", Function_Bind<BufferCreateFromVertexBuffer>, 3},
    {"buffer_create_from_vertex_buffer_ext", Function_Bind<BufferCreateFromVertexBufferExt>, 5},
    {"buffer_copy_from_vertex_buffer", Function_Bind<BufferCopyFromVertexBuffer>, 5},
};

}  // namespace

// Makes the names known to scripts, in table order; it creates no buffers.
void Buffer_Init() { Function_RegisterTable(kBufferBuiltIns); }
