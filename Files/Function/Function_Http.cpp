// The HTTP built-ins and their result callbacks. A request's result arrives as text, as a file in the save
// area or as bytes copied into a buffer; each callback builds event 62's map from the completed record.
#include "Files/Function/Function_Http.h"

#include <algorithm>
#include <cstring>

#include "Files/Base/Base_Strings.h"
#include "Files/Buffer/Buffer_Block.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_String.h"
#include "Files/Code/Code_Text.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_File.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/IO/LoadSave_Http.h"
#include "Files/Run/Run_Async.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_File.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kPathSize = 2048;

enum class HttpResult : uint8_t { Text, File, Buffer };

// The user data of a request started here.
struct HttpResultData {
  HttpResult kind;
  char* path = nullptr;   // file results: the save-area path, empty when the name was refused
  int32_t bufferId = -1;  // buffer results: the buffer, while it is the one of that serial
  uint64_t bufferSerial = 0;
};

void AddValue(CDS_Map* map, const char* key, const ScriptValue& value) {
  ScriptValue k;
  ScriptValue_InitString(&k, key);
  map->Add(&k, &value);
  ScriptValue_Free(&k);
}

// The map's first entries, common to every result: "id", "url", then "result" (adopted).
CDS_Map* StartEventMap(const HTTP_REQ_CONTEXT* record, const char* resultText, double resultReal, bool isText) {
  auto* map = new CDS_Map();
  map->AddPair("id", record->id, nullptr);
  map->AddPair("url", 0, record->url != nullptr ? record->url : "");
  ScriptValue result;
  if (isText)
    ScriptValue_InitText(&result, resultText);
  else
    ScriptValue_InitReal(&result, resultReal);
  AddValue(map, "result", result);
  ScriptValue_Free(&result);
  map->AddPair("http_status", record->httpStatus.load(), nullptr);
  map->AddPair("response_headers", record->headerMap, nullptr);
  return map;
}

int32_t ProcessResult(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId) {
  auto* request = static_cast<HTTP_REQ_CONTEXT_WIN32*>(record);
  auto* data = static_cast<HttpResultData*>(userData);
  int32_t received = record->received.load();
  const auto* bytes = reinterpret_cast<const char*>(record->responseBuffer);
  // A transfer that ended in an error (cut short, reset, past the limit) failed, whatever arrived.
  bool whole = request->errorText == nullptr;
  int32_t status = whole && received > 0 ? 0 : -1;
  CDS_Map* map = nullptr;
  switch (data->kind) {
    case HttpResult::Text:
      map = StartEventMap(record, ScriptText_CreateN(bytes != nullptr ? bytes : "", static_cast<uint32_t>(received)), 0,
                          true);
      break;
    case HttpResult::File: {
      // Only a response that came whole replaces the file: a failed download leaves a good file as it was.
      status = request->FinishBodyFile(whole && record->httpStatus.load() > 0) ? 0 : -1;
      map = StartEventMap(record, ScriptText_Create(data->path), 0, true);
      break;
    }
    case HttpResult::Buffer: {
      IBuffer* buffer = Buffer_GetIfSame(data->bufferId, data->bufferSerial);
      double position = -1;
      if (buffer == nullptr) {
        status = -1;  // deleted while the transfer ran: the bytes have nowhere to go
      } else {
        if (received > 0) {
          int32_t end =
              Buffer_CopyFromMemory(buffer, bytes, received, 0, received, buffer->m_position, true, false, false);
          if (end >= 0) buffer->Seek(0, end);
        }
        position = buffer->m_position;
      }
      map = StartEventMap(record, nullptr, position, false);
      map->AddPair("contentLength", received, nullptr);
      map->AddPair("sizeDownloaded", received, nullptr);
      break;
    }
  }
  map->AddPair("status", status, nullptr);
  *mapId = DsMap_NewSlot();
  Ds_Store(kDsMap, *mapId, map);
  return kAsyncHttp;
}

void FreeResult(HTTP_REQ_CONTEXT* record) {
  auto* data = static_cast<HttpResultData*>(record->userData);
  if (data == nullptr) return;
  MemoryManager_Free(data->path);
  delete data;
  record->userData = nullptr;
}

// The id a request started by `start` took, or -1 when no request could be made.
template <typename Start>
double StartRequest(HttpResultData* data, Start start) {
  int32_t id = Async_NextRequestId();
  start(data);
  if (Async_NextRequestId() != id) return id;
  MemoryManager_Free(data->path);
  delete data;
  return -1;
}

void F_HttpGet(ScriptValue* r, const BuiltInArgs& a) {
  const char* url = a.Text(0);
  if (!LoadSave_IsHttpUrl(url)) return Function_ReturnReal(r, -1);
  Function_ReturnReal(r, StartRequest(new HttpResultData{HttpResult::Text},
                                      [&](HttpResultData* d) { LoadSave_HttpGet(url, ProcessResult, FreeResult, d); }));
}

void F_HttpPostString(ScriptValue* r, const BuiltInArgs& a) {
  const char* url = a.Text(0);
  if (!LoadSave_IsHttpUrl(url)) return Function_ReturnReal(r, -1);
  const char* body = a.Text(1);
  Function_ReturnReal(r, StartRequest(new HttpResultData{HttpResult::Text}, [&](HttpResultData* d) {
                        LoadSave_HttpPost(url, body, static_cast<int32_t>(ScriptText_Length(body)), ProcessResult,
                                          FreeResult, d);
                      }));
}

void F_HttpGetFile(ScriptValue* r, const BuiltInArgs& a) {
  const char* url = a.Text(0);
  if (!LoadSave_IsHttpUrl(url)) return Function_ReturnReal(r, -1);
  char path[kPathSize];
  if (LoadSave_GetSavePath(path, kPathSize, a.Text(1))) File_CreateDirectoriesFor(path);
  auto* data = new HttpResultData{HttpResult::File};
  data->path = StringDuplicate(path);
  // The body goes to its file as it arrives (a refused name: nowhere, and the request fails).
  Function_ReturnReal(
      r, StartRequest(data, [&](HttpResultData* d) { LoadSave_HttpGetFile(url, path, ProcessResult, FreeResult, d); }));
}

void F_HttpRequest(ScriptValue* r, const BuiltInArgs& a) {
  Function_ReturnReal(r, -1);
  std::string headers = Http_HeaderTextFromMap(a.Round(2));
  const char* url = a.Text(0);
  const char* method = a.Text(1);
  uint32_t kind = a.Has(3) ? ScriptValue_Kind(&a.Values()[3]) : kValueUndefined;
  const void* body = nullptr;
  int32_t bodyLength = 0;
  auto* data = new HttpResultData{HttpResult::Text};
  if (kind == kValueString) {
    body = a.Text(3);
    bodyLength = static_cast<int32_t>(ScriptText_Length(a.Text(3)));
  } else if (kind == kValueReal || kind == kValueInt32 || kind == kValueInt64) {
    // A buffer with bytes before its position sends them; one at position 0 receives the response; no
    // buffer, no body.
    int32_t id = a.Round(3);
    if (IBuffer* buffer = Buffer_Get(id); buffer != nullptr && buffer->m_position != 0) {
      int32_t length = std::min(buffer->m_position, buffer->m_size);
      // Bytes that are one text (a zero byte only at their end) go without that zero byte.
      if (length > 0 && std::memchr(buffer->m_data, 0, static_cast<size_t>(length)) == buffer->m_data + length - 1)
        --length;
      body = buffer->m_data;
      bodyLength = length;
    } else if (buffer != nullptr) {
      data->kind = HttpResult::Buffer;
      data->bufferId = id;
      data->bufferSerial = buffer->m_serial;
    }
  } else {
    delete data;
    return;
  }
  if (!LoadSave_IsHttpUrl(url)) {
    delete data;
    return;
  }
  Function_ReturnReal(r, StartRequest(data, [&](HttpResultData* d) {
                        LoadSave_HttpRequest(url, method, headers.empty() ? nullptr : headers.c_str(), body, bodyLength,
                                             ProcessResult, FreeResult, d);
                      }));
}

// The text of a key or value: its own for a string, else what string() makes of it.
std::string TextOf(const ScriptValue* value) {
  if (ScriptValue_Kind(value) == kValueString) return value->text != nullptr ? value->text : "";
  const char* text = Code_String_FromValue(value);
  std::string result = text != nullptr ? text : "";
  ScriptText_Release(text);
  return result;
}

const BuiltInRegistration kHttpBuiltIns[] = {
    {"http_get", Function_Bind<F_HttpGet>, 1},
    {"http_post_string", Function_Bind<F_HttpPostString>, 2},
    {"http_get_file", Function_Bind<F_HttpGetFile>, 2},
    {"http_request", Function_Bind<F_HttpRequest>, 4},
};

}  // namespace

std::string Http_HeaderTextFromMap(int32_t mapId) {
  std::string text;
  CDS_Map* map = DsMap_Get(mapId);
  if (map == nullptr) return text;
  MapHashIterator entries(map);
  while (MapEntry* entry = entries.Next()) {
    std::string key = TextOf(&entry->key);
    std::string value = TextOf(&entry->value);
    // A line end inside either would make lines of its own in the request.
    if (key.find_first_of("\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos) continue;
    text += key + ": " + value + "\r\n";
  }
  return text;
}

void Function_Http_Register() { Function_RegisterTable(kHttpBuiltIns); }
